#include "simfleet/simrobot.h"

#include "simfleet/logging.h"
#include "simfleet/robotassets.h"
#include "simfleet/simserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLineF>
#include <QTimer>

#include <cmath>
#include <limits>

namespace zel {
namespace simfleet {

namespace {

const int kTickHz = 20;
const int kScanBeams = 181;
const double kRangeMax = 8.0;
// The largest drive velocity taken, metres or radians per second.
const double kMaxSpeed = 10.0;
// How long a drive velocity is applied after it arrived.
const int kDriveHoldMs = 500;
// The largest log part the robot sends, whatever is asked.
const int kMaxLogPart = 1024 * 1024;

// The point `distance` metres along a closed loop, and the heading there (radians).
QPointF alongLoop(const QVector<QPointF> &loop, double distance, double *heading)
{
    if (loop.isEmpty())
        return QPointF();
    const double length = loopLength(loop);
    if (length <= 0)
        return loop.first();
    double rest = std::fmod(distance, length);
    if (rest < 0)
        rest += length;
    for (int i = 0; i < loop.size(); ++i) {
        const QLineF leg(loop[i], loop[(i + 1) % loop.size()]);
        const double l = leg.length();
        if (l <= 0)
            continue;
        if (rest <= l) {
            *heading = std::atan2(leg.dy(), leg.dx());
            return leg.pointAt(rest / l);
        }
        rest -= l;
    }
    return loop.first();
}

QJsonObject point(const QPointF &p)
{
    return QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

} // namespace

SimRobot::SimRobot(SimServer *server, const ScenarioRobot &robot, const RobotAssets *assets, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_robot(robot)
    , m_assets(assets)
    , m_documents(server)
    , m_travelled(robot.start)
    , m_state(robot.state)
{
    m_position = alongLoop(m_robot.loop, m_travelled, &m_phi);
    for (const QString &topic : {QStringLiteral("omnidrive"), QStringLiteral("set_shutdown"), SimServer::channelTopic(3)})
        server->listenTo(topic, [this](const ClientFrame &f) { handle(f); });
}

void SimRobot::handle(const ClientFrame &f)
{
    m_log.append(f);
    if (f.topic == QLatin1String("omnidrive")) {
        // A frame that does not parse, or is too long, reads as standing still.
        QJsonObject v;
        QString error;
        readRequest(f.json, &v, &error);
        const double vx = v.value(QLatin1String("vx")).toDouble();
        const double vy = v.value(QLatin1String("vy")).toDouble();
        const double omega = v.value(QLatin1String("omega")).toDouble();
        // A velocity no robot drives (or not a number) would carry the pose off the map.
        if (!(std::abs(vx) <= kMaxSpeed && std::abs(vy) <= kMaxSpeed && std::abs(omega) <= kMaxSpeed)) {
            qCWarning(lcSimFleet).noquote() << "robot" << m_robot.id << "drive velocity dropped:" << f.json;
            return;
        }
        m_vx = vx;
        m_vy = vy;
        m_omega = omega;
        m_driveUntil = m_driveKept ? std::numeric_limits<qint64>::max() : m_now + kDriveHoldMs;
    } else if (f.topic == SimServer::channelTopic(3)) {
        onLogRequest(f.json);
    }
}

SimRobot::~SimRobot() = default;

void SimRobot::step(double seconds, int tick)
{
    m_now += qint64(seconds * 1000);
    if (!m_held && !m_parked) {
        m_travelled += m_robot.speed * seconds;
        m_position = alongLoop(m_robot.loop, m_travelled, &m_phi);
    } else if (m_now < m_driveUntil) {
        // Driven by hand: velocities in the robot's frame.
        const double c = std::cos(m_phi), s = std::sin(m_phi);
        m_position += QPointF(c * m_vx - s * m_vy, s * m_vx + c * m_vy) * seconds;
        m_phi += m_omega * seconds;
    }
    publishPose();
    // The rest at lower rates, spread over the ticks so that 200 robots do not all publish
    // in the same one.
    if (tick >= 0)
        publishSlow(tick + m_robot.id);
}

void SimRobot::setHeld(bool held)
{
    m_held = held;
    m_driveUntil = 0; // a hold, and its end, stop driving by hand
    if (!held)
        m_parked = false;
}

void SimRobot::setPose(double x, double y, double phiDegrees)
{
    m_position = QPointF(x, y);
    m_phi = phiDegrees * M_PI / 180.0;
    m_parked = true;
    m_driveUntil = 0;
    publishPose();
}

void SimRobot::publishPose()
{
    m_server->set_pose(m_position.x(), m_position.y(), m_phi, 0.01, 0.01, 0.01, ++m_sequence);
}

void SimRobot::publishSlow(int tick)
{
    const bool driving = !m_held && !m_parked;
    double ahead = 0;
    const QPointF carrot = alongLoop(m_robot.loop, m_travelled + 1.0, &ahead);
    if (tick % 4 == 0) {
        // 5 Hz: carrot and corridor, laser scan, camera.
        m_documents.publish(Document{SimServer::channelTopic(1),
                                     compactJson({{QStringLiteral("carrotpoint"), point(carrot)},
                                              {QStringLiteral("corridorLine"),
                                               QJsonObject{{QStringLiteral("x0"), m_position.x()},
                                                           {QStringLiteral("y0"), m_position.y()},
                                                           {QStringLiteral("x1"), carrot.x()},
                                                           {QStringLiteral("y1"), carrot.y()}}}}),
                                     {},
                                     {}});
        // A ring of walls 4 m away, broken where the index is a multiple of 10.
        QVector<float> ranges(kScanBeams);
        QVector<float> intensities(kScanBeams);
        for (int i = 0; i < kScanBeams; ++i) {
            ranges[i] = i % 10 == 0 ? float(kRangeMax) : float(4.0 + 0.2 * std::sin((m_sequence + i) * 0.1));
            intensities[i] = float(i % 100);
        }
        m_server->set_scan0(ranges, intensities,
                            QVariantMap{{QStringLiteral("angle_min"), -M_PI / 2},
                                        {QStringLiteral("angle_increment"), M_PI / (kScanBeams - 1)},
                                        {QStringLiteral("range_min"), 0.05},
                                        {QStringLiteral("range_max"), kRangeMax}});
        const QByteArray &frame = m_assets->cameraFrames.at((tick / 4) % m_assets->cameraFrames.size());
        m_server->set_image0(frame, uint(m_assets->cameraWidth), uint(m_assets->cameraHeight), 0, QStringLiteral("jpg"));
    }
    if (tick % kTickHz != 0)
        return;
    // 1 Hz: battery, lamps, docking view, persons, plan, cost map, drawings.
    m_battery = std::max(22.0, m_battery - 0.001);
    m_server->set_battery(float(m_battery), 1.5f, false, 0, QStringLiteral("lead"), m_battery < 23.0, 0);
    const QString state = m_state.toLower();
    m_server->set_set_digital_output(2, state == QLatin1String("error"));
    m_server->set_set_digital_output(3, state == QLatin1String("busy") && driving);
    m_server->set_set_digital_output(4, state != QLatin1String("error"));
    m_documents.publish(Document{QStringLiteral("smartdockingvis"),
                                 compactJson({{QStringLiteral("state"), QStringLiteral("idle")},
                                          {QStringLiteral("station"), -1},
                                          {QStringLiteral("pose"), QJsonArray{m_position.x(), m_position.y(), m_phi}}}),
                                 {},
                                 {}});
    const QPointF person = m_position + QPointF(1.5 * std::cos(m_phi), 1.5 * std::sin(m_phi));
    m_documents.publish(Document{
        SimServer::channelTopic(2),
        compactJson({{QStringLiteral("persons"),
                  QJsonArray{QJsonObject{{QStringLiteral("id"), m_robot.id * 100 + 1},
                                         {QStringLiteral("followed"), false},
                                         {QStringLiteral("x"), person.x()},
                                         {QStringLiteral("y"), person.y()}}}}}),
        {},
        {}});
    QJsonArray plan;
    for (int i = 0; i <= 10; ++i) {
        double heading = 0;
        const QPointF p = alongLoop(m_robot.loop, m_travelled + 0.5 * i, &heading);
        plan << QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}, {QStringLiteral("c"), i}};
    }
    m_documents.publish(Document{SimServer::channelTopic(32), compactJson({{QStringLiteral("DATA"), plan}}), {}, {}});
    const double resolution = 0.05;
    const double half = m_assets->costMapSide * resolution / 2;
    const int costSize = m_assets->costMap.size();
    m_documents.publish(Document{
        SimServer::channelTopic(36),
        compactJson({{QStringLiteral("resolution"), resolution},
                 {QStringLiteral("offsetx"), m_position.x() - half},
                 {QStringLiteral("offsety"), m_position.y() - half},
                 {QStringLiteral("INFO"),
                  QJsonArray{QJsonObject{{QStringLiteral("dataOffset"), 0},
                                         {QStringLiteral("dataSize"), costSize},
                                         {QStringLiteral("type"), QStringLiteral("costMap")},
                                         {QStringLiteral("EOF"), false}},
                             QJsonObject{{QStringLiteral("dataOffset"), costSize},
                                         {QStringLiteral("dataSize"), m_assets->alphaMask.size()},
                                         {QStringLiteral("type"), QStringLiteral("alphaMask")},
                                         {QStringLiteral("EOF"), true}}}}}),
        m_assets->costMap + m_assets->alphaMask,
        {}});
    // On the master's own server the fleet's drawings are this robot's.
    if (!m_robot.onMaster) {
        m_documents.publish(Document{
            SimServer::channelTopic(34),
            // The heading line lies in the robot's own frame: 0.8 m straight ahead.
            compactJson({{QStringLiteral("lines"),
                      QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("heading")},
                                             {QStringLiteral("x0"), 0},
                                             {QStringLiteral("y0"), 0},
                                             {QStringLiteral("x1"), 0.8},
                                             {QStringLiteral("y1"), 0},
                                             {QStringLiteral("width"), 0.05},
                                             {QStringLiteral("color"), QStringLiteral("magenta")},
                                             {QStringLiteral("cs"), QStringLiteral("robot")}}}},
                     {QStringLiteral("circles"),
                      QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("halo")},
                                             {QStringLiteral("x"), m_position.x()},
                                             {QStringLiteral("y"), m_position.y()},
                                             {QStringLiteral("radius"), 0.6},
                                             {QStringLiteral("lineWidth"), 0.05},
                                             {QStringLiteral("color"), QStringLiteral("orange")},
                                             {QStringLiteral("fillColor"), QStringLiteral("transparent")},
                                             {QStringLiteral("cs"), QStringLiteral("map")}}}},
                     {QStringLiteral("texts"),
                      QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("label")},
                                             {QStringLiteral("text"), QStringLiteral("Robot %1").arg(m_robot.id)},
                                             {QStringLiteral("x"), m_position.x()},
                                             {QStringLiteral("y"), m_position.y() + 0.8}}}}}),
            {},
            {}});
    }
}

// --- The log protocol ------------------------------------------------------------------------

void SimRobot::setLogStepping(bool stepping)
{
    m_stepping = stepping;
    if (!stepping)
        releaseLogStep();
}

void SimRobot::releaseLogStep()
{
    m_waiting = false;
    sendNextStatus();
}

QString SimRobot::answeredName(const QString &asked) const
{
    switch (m_fault) {
    case LogFault::TraversalName: return QStringLiteral("../../../../tmp/simfleet-escaped");
    case LogFault::OtherName: return asked + QStringLiteral("-other");
    default: return asked;
    }
}

void SimRobot::answerLog(QJsonObject response, const QByteArray &payload)
{
    response.insert(QStringLiteral("RESPONSE"), response.value(QLatin1String("RESPONSE")).toString(QStringLiteral("getlog")));
    m_documents.publish(Document{SimServer::channelTopic(4), compactJson(response), payload, {}});
}

void SimRobot::sendNextStatus()
{
    if (m_waiting || m_pendingStatuses.isEmpty())
        return;
    const auto next = m_pendingStatuses.takeFirst();
    answerLog(next.first, next.second);
    if (m_stepping && !m_pendingStatuses.isEmpty())
        m_waiting = true;
    else
        QTimer::singleShot(0, this, [this] { sendNextStatus(); });
}

void SimRobot::onLogRequest(const QByteArray &json)
{
    QJsonObject request;
    QString error;
    if (!readRequest(json, &request, &error)) {
        qCWarning(lcSimFleet).noquote() << "robot" << m_robot.id << "log request dropped:" << error;
        return;
    }
    const QString command = request.value(QLatin1String("COMMAND")).toString();
    if (command == QLatin1String("getloglist")) {
        QJsonArray logs;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStringList names = m_logNames;
        for (int i = 0; names.isEmpty() && i < 3; ++i) // a day apart, named by their time
            names << QString::number(now - 86400 * i);
        for (int i = 0; i < names.size(); ++i) {
            QJsonArray crashes;
            for (int c = 0; c < i; ++c)
                crashes << QJsonObject{{QStringLiteral("TIME"), QString::number(now - 3600 * i + c)}};
            logs << QJsonObject{{QStringLiteral("NAME"), names.at(i)},
                                {QStringLiteral("TYPE"), QStringLiteral("robot")},
                                {QStringLiteral("ISCURRENT"), i == 0},
                                {QStringLiteral("CRASHES"), crashes}};
        }
        answerLog({{QStringLiteral("RESPONSE"), QStringLiteral("getloglist")}, {QStringLiteral("LOGS"), logs}}, {});
        return;
    }
    if (command == QLatin1String("stop")) {
        m_pendingStatuses.clear();
        m_waiting = false;
        m_logName.clear();
        return;
    }
    if (command != QLatin1String("getlog"))
        return;
    const QString action = request.value(QLatin1String("ACTION")).toString();
    const QString name = request.value(QLatin1String("NAME")).toString();
    if (action == QLatin1String("compress")) {
        if (m_rotateFaults)
            m_fault = LogFault((int(m_fault) + 1) % (int(LogFault::LongPart) + 1));
        m_logName = name;
        const QJsonObject head{{QStringLiteral("NAME"), answeredName(name)}, {QStringLiteral("ACTION"), action}};
        m_pendingStatuses.clear();
        m_waiting = false;
        QJsonObject compressing = head, stackwalk = head, finished = head;
        compressing.insert(QStringLiteral("STATUS"), QStringLiteral("compressing"));
        stackwalk.insert(QStringLiteral("STATUS"), QStringLiteral("stackwalk"));
        finished.insert(QStringLiteral("STATUS"), QStringLiteral("finished"));
        qint64 size = m_assets->logArchive.size();
        if (m_fault == LogFault::ZeroSize)
            size = 0;
        else if (m_fault == LogFault::HugeSize)
            size = qint64(1) << 31;
        finished.insert(QStringLiteral("FILESIZE"), size);
        m_pendingStatuses << qMakePair(compressing, QByteArray("packing adding robot-") + name.toUtf8() + ".log")
                          << qMakePair(stackwalk, QByteArray("thread 1: main loop"))
                          << qMakePair(finished, QByteArray());
        sendNextStatus();
    } else if (action == QLatin1String("part")) {
        const QJsonObject head{{QStringLiteral("NAME"), answeredName(name)}, {QStringLiteral("ACTION"), action}};
        const qint64 offset = request.value(QLatin1String("OFFSET")).toVariant().toLongLong();
        qint64 size = qBound<qint64>(0, request.value(QLatin1String("SIZE")).toVariant().toLongLong(), kMaxLogPart);
        QByteArray part;
        if (offset >= 0 && offset < m_assets->logArchive.size())
            part = m_assets->logArchive.mid(int(offset), int(size));
        if (m_fault == LogFault::EmptyPart)
            part.clear();
        else if (m_fault == LogFault::LongPart)
            part += QByteArray(1000, 'L');
        answerLog(head, part);
    }
}

} // namespace simfleet
} // namespace zel
