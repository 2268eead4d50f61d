// Feeds arbitrary bytes to the path status as a status document over a layout of ten nodes.
// The layout must stay as it was: the same ten nodes, only their status and robot changed.

#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"

#include <QPointer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

const char Layout[] = R"({"DATA":[{"id":0,"x":0},{"id":1,"x":1},{"id":2,"x":2},{"id":3,"x":3},{"id":4,"x":4},
{"id":5,"x":5},{"id":6,"x":6},{"id":7,"x":7},{"id":8,"x":8},{"id":9,"x":9}]})";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    PathStatus status;
    status.setLayout(QByteArray::fromRawData(Layout, sizeof(Layout) - 1));
    QList<QPointer<PathStatusData>> nodes;
    for (const QVariant &node : status.layout())
        nodes << node.value<PathStatusData *>();
    status.setStatus(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    const QVariantList after = status.layout();
    if (after.size() != nodes.size())
        qFatal("a status document changed the layout");
    for (int i = 0; i < nodes.size(); ++i) {
        if (!nodes.at(i) || after.at(i).value<PathStatusData *>() != nodes.at(i) || nodes.at(i)->x() != i)
            qFatal("node %d replaced or moved by a status document", i);
    }
    return 0;
}
