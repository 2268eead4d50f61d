// Feeds arbitrary bytes to the path status as a layout document, twice, and then as a status
// document. The nodes must come out in ascending id order, one per id, each a child of the
// path status.

#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(const PathStatus &status)
{
    const QVariantList layout = status.layout();
    if (status.findChildren<PathStatusData *>().size() != layout.size())
        qFatal("%d nodes alive, %d in the layout", int(status.findChildren<PathStatusData *>().size()),
               int(layout.size()));
    for (int i = 1; i < layout.size(); ++i) {
        if (layout.at(i - 1).value<PathStatusData *>()->id() >= layout.at(i).value<PathStatusData *>()->id())
            qFatal("layout out of order at %d", i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    PathStatus status;
    status.setLayout(bytes);
    check(status);
    status.setLayout(bytes);
    check(status);
    status.setStatus(bytes);
    check(status);
    return 0;
}
