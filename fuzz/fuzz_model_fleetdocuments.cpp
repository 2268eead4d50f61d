// Feeds arbitrary bytes to the fleet controller as each fleet document it reads: the robot
// table, the map directory (the input as its text and as its payload), the localisation
// mode, the own robot id and a command response. Checks what each reader hands on: table
// keys equal to their robots' ids with known state words only, a default index inside the
// list, no more previews than the cap and none outside the payload. Robot tables are read,
// not applied: applying one would connect to whatever address the input names.

#include "fuzz/robotapi.h"
#include "srcs/maps/mapdirectory.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/robots/robotinfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void checkTable(const QMap<int, RobotInfo> &table)
{
    static const QList<int> states{0, 1, 6, 10, 32, 64, 128, 256};
    for (auto i = table.cbegin(); i != table.cend(); ++i) {
        if (i.key() != i->id)
            qFatal("robot %d filed under %d", i->id, i.key());
        if (!states.contains(i->state) || i->fleetType < 0 || i->fleetType > 1 || i->timeliness < 0
            || i->timeliness > 2)
            qFatal("robot %d: state %d, fleet type %d, timeliness %d", i->id, i->state, i->fleetType, i->timeliness);
    }
}

void checkDirectory(const MapDirectory &directory, const QByteArray &payload)
{
    if (directory.defaultIndex < -1 || directory.defaultIndex >= directory.names.size())
        qFatal("default index %d of %d maps", directory.defaultIndex, int(directory.names.size()));
    if (directory.previews.size() > MapDirectory::MaxPreviews || directory.previews.size() != directory.previewNames.size())
        qFatal("%d previews for %d names", int(directory.previews.size()), int(directory.previewNames.size()));
    for (const QByteArray &preview : directory.previews) {
        if (preview.isEmpty() || preview.size() > payload.size())
            qFatal("a preview of %d bytes from a payload of %d", int(preview.size()), int(payload.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_model_fleetdocuments";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet);
    // No connection exists: the component stays unbound and sends nothing.
    static RobotContainer robots;
    static MyAmbrix4 fleet;
    if (!robots.findRobot(8))
        robots.addRobot(new Robot(8));
    stopRobotApiAtExit();

    // A view of the input, as the fleet's component hands its documents over: the readers copy
    // what they keep.
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const char *bytes = whole.constData();
    const uint count = uint(whole.size());

    QMap<int, RobotInfo> table;
    if (RobotInfo::readTable(whole, QStringLiteral("127.0.0.9"), &table).isValid())
        checkTable(table);

    MapDirectory directory;
    const QByteArray payload = QByteArray::fromRawData(whole.constData(), whole.size() / 2);
    if (MapDirectory::read(whole, payload, &directory).isValid())
        checkDirectory(directory, payload);
    fleet.mapDirWithDataEvent(bytes, count, bytes, count);

    fleet.localizationModeEvent(bytes, count);
    fleet.smartmyrobotidEvent(bytes, count);
    fleet.fleetcom_responseEvent(bytes, count);
    // Decoded previews come back queued; a directory taken must keep its index in range.
    QCoreApplication::sendPostedEvents(&fleet, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const int defaultIndex = fleet.defaultMapIndex();
    if (defaultIndex < -1 || defaultIndex >= fleet.mapList().toStringList().size())
        qFatal("default map %d of %d", defaultIndex, int(fleet.mapList().toStringList().size()));
    return 0;
}
