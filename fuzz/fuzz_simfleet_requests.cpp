// Feeds arbitrary bytes to the simulated fleet as what a client publishes: fleet commands,
// map commands, edited path networks and planner maps, drive velocities and log requests. The
// first byte picks the topic, the rest is the value. Each must be carried out or logged and
// dropped: no crash, no hang, no memory out of proportion to the bytes.

#include "simfleet/fleetmaster.h"
#include "simfleet/framelog.h"
#include "simfleet/robotassets.h"
#include "simfleet/scenario.h"
#include "simfleet/simrobot.h"
#include "simfleet/simserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace zel::simfleet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_simfleet_requests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the image readers are plugins found through it
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("simfleet=false"));
        return true;
    }();
    Q_UNUSED(quiet);
    // One server in both roles, as a robot on the master's address has it; never listening.
    static SimServer server;
    static const Scenario scenario = Scenario::builtIn();
    static FrameLog log;
    static FleetMaster master(&server, scenario, &log);
    static RobotAssets assets;
    static SimRobot robot(&server, scenario.robots.first(), &assets);
    if (size == 0)
        return 0;
    static const char *const topics[] = {"fleetcom_request", "mapDir_request", "pathnetwork_edited",
                                         "mapPlannerEdited", "omnidrive", "json_message_with_data_topic_3"};
    ClientFrame frame;
    frame.topic = QLatin1String(topics[data[0] % 6]);
    const QByteArray value(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    frame.text = QString::fromUtf8(value);
    frame.json = value;
    if (data[0] % 6 < 4)
        master.handle(frame);
    else
        robot.handle(frame);
    robot.step(0.05, int(size));
    log.clear();
    return 0;
}
