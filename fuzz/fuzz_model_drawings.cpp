// Feeds arbitrary bytes to the debug-drawing registry: the bytes up to the first zero byte are
// the document, the rest its payload. Each input is applied twice, with the first half of the
// document in between, so creation, update, class switches and removal all run. Afterwards no
// document may still wait, every drawing must be reachable under its key for its robot, and
// clearing must leave nothing.

#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void settle(DebugObjects &registry, int robotId)
{
    while (registry.isLoading(robotId))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_model_drawings";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet)

    // Views of the input, as the connections hand their documents over: the registry copies
    // what it keeps.
    const char *input = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(input, 0, size);
    const int split = nul ? int(static_cast<const char *>(nul) - input) : int(size);
    const QByteArray json = QByteArray::fromRawData(input, split);
    const QByteArray payload = nul ? QByteArray::fromRawData(input + split + 1, int(size) - split - 1) : QByteArray();
    const QByteArray half = QByteArray::fromRawData(json.constData(), json.size() / 2);

    const int robotId = 3;
    DebugObjects registry;
    QObject::connect(&registry, &DebugObjects::objectAdded, [&](int id, const QString &key) {
        auto *object = registry.getObject(id, key).value<DebugObject *>();
        if (id != robotId || !object || object->key() != key)
            qFatal("objectAdded for a drawing that is not there");
    });
    for (const QByteArray &document : {json, half, json}) {
        registry.loadData(robotId, document, payload);
        settle(registry, robotId);
    }
    registry.clear(robotId);
    if (registry.getObject(robotId, QString()).isValid())
        qFatal("robot entry left after clear");
    return 0;
}
