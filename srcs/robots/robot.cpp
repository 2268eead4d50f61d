#include "srcs/robots/robot.h"

#include "api2/omnidrive.h"
#include "api2/shutdown.h"
#include "api2/veldoexception.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/base/noticeboard.h"
#include "srcs/robots/person.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/veldosmartlog.h"

#include <QJsonArray>
#include <QQmlEngine>

namespace {

// Sends one command to the robot. The robot's components live as long as its connection, so
// the robot API refuses only after it has been shut down; that is logged, not thrown on.
template <typename F>
void sendToRobot(int id, const char *what, F send)
{
    try {
        send();
    } catch (const zel::veldo::api2::VeldoException &e) {
        qCWarning(lcRobots).noquote() << "robot" << id << what << "not sent:" << e.what();
    }
}

} // namespace

Robot::Robot(int id, QObject *parent, Connection connection)
    : QObject(parent)
    , m_id(id)
    , m_pose(new Pose(this))
    , m_robotCom(new RobotCom(this, id))
    , m_longJobText(lcFleet, "Job text cut to its first 1024 characters:")
{
    // Persons reach the scene inside QVariants.
    qRegisterMetaType<Person *>();
    const auto queued = Qt::QueuedConnection;
    connect(m_robotCom, &RobotCom::poseChanged, this, &Robot::setApi2Pose, queued);
    connect(m_pose, &Pose::poseChanged, this, &Robot::poseChanged);
    connect(m_robotCom, &RobotCom::powerManagementReadingsChanged, this, &Robot::setPowerManagementReadings, queued);
    connect(m_robotCom, &RobotCom::scanChanged, this, &Robot::setScanPoints, queued);
    connect(m_robotCom, &RobotCom::image0Changed, this, &Robot::setImage0, queued);
    connect(m_robotCom, &RobotCom::smartDockingVisChanged, this, &Robot::setSmartDockingVis, queued);
    connect(m_robotCom, &RobotCom::navigationPlanChanged, this, &Robot::setNavigationPlan, queued);
    connect(m_robotCom, &RobotCom::carrotPointChanged, this, &Robot::setCarrotPoint, queued);
    connect(m_robotCom, &RobotCom::costMapChanged, this, &Robot::setCostMap, queued);
    connect(m_robotCom, &RobotCom::redLampChanged, this, &Robot::setRedLamp, queued);
    connect(m_robotCom, &RobotCom::yellowLampChanged, this, &Robot::setYellowLamp, queued);
    connect(m_robotCom, &RobotCom::greenLampChanged, this, &Robot::setGreenLamp, queued);
    connect(m_robotCom, &RobotCom::smartPersonTrackerDataChanged, this, &Robot::setSmartPersonTrackerData, queued);
    connect(m_robotCom, &RobotCom::logListChanged, this, &Robot::logListChanged, queued);
    connect(m_robotCom, &RobotCom::downloadLogStatusChanged, this, &Robot::downloadLogStatusChanged, queued);
    // At once: the overlay must not send the drag's next command to the new address.
    connect(m_robotCom, &RobotCom::dragInterrupted, this, &Robot::dragInterrupted);
    connect(m_robotCom, &RobotCom::downloadLogEnded, this, &Robot::downloadLogEnded, queued);
    if (connection == Connection::OpenNow)
        openConnection();
}

void Robot::openConnection()
{
    m_robotCom->open();
}

bool Robot::isConnectionOpen() const
{
    return m_robotCom->isOpen();
}

Robot::~Robot()
{
    qCDebug(lcRobots) << "Robot::~Robot()" << m_id;
    clearPersons();
    emit removed();
}

void Robot::setHasUIElement(bool hasUIElement)
{
    updateProperty(this, m_hasUIElement, hasUIElement, &Robot::hasUIElementChanged);
}

QString Robot::address() const
{
    const QString address = m_robotCom->address();
    return address.isEmpty() ? QStringLiteral("na") : address;
}

void Robot::setAddress(const QString &address)
{
    if (m_robotCom->setAddress(address))
        emit addressChanged(m_robotCom->address());
}

void Robot::setPoseObject(Pose *pose)
{
    if (pose)
        takePose(pose->x(), pose->y(), pose->phi());
}

bool Robot::scanEnabled() const
{
    return m_robotCom->isScanEnabled();
}

void Robot::setScanEnabled(bool enabled)
{
    if (enabled == scanEnabled())
        return;
    m_robotCom->setScanEnabled(enabled);
    emit scanEnabledChanged(scanEnabled());
}

bool Robot::showImage0() const
{
    return m_robotCom->isCameraEnabled();
}

void Robot::setShowImage0(bool show)
{
    if (show == showImage0())
        return;
    m_robotCom->setCameraEnabled(show);
    emit showImage0Changed(showImage0());
}

bool Robot::costMapEnabled() const
{
    return m_robotCom->costMapEnabled();
}

void Robot::setCostMapEnabled(bool enabled)
{
    if (enabled == costMapEnabled())
        return;
    m_robotCom->setCostMapEnabled(enabled);
    emit costMapEnabledChanged();
}

void Robot::setKioskMode(int mode)
{
    updateProperty(this, m_kioskMode, mode, &Robot::kioskModeChanged);
}

void Robot::setSmartRobotState(int state)
{
    updateProperty(this, m_smartRobotState, state, &Robot::smartRobotStateChanged);
}

void Robot::setSmartRobotTimeliness(int timeliness)
{
    updateProperty(this, m_smartRobotTimeliness, timeliness, &Robot::smartRobotTimelinessChanged);
}

void Robot::setSmartFleetType(int type)
{
    updateProperty(this, m_smartFleetType, type, &Robot::smartFleetTypeChanged);
}

void Robot::setCostMapRadius(double radius)
{
    updateProperty(this, m_costMapRadius, radius, &Robot::costMapRadiusChanged);
}

void Robot::setJobErrorMessage(const QString &text)
{
    m_jobErrorMessage = shownText(text, m_longJobText, QStringLiteral("robot %1, job error").arg(m_id));
    emit jobErrorMessageChanged();
}

void Robot::setJobStateMessage(const QString &text)
{
    m_jobStateMessage = shownText(text, m_longJobText, QStringLiteral("robot %1, job state").arg(m_id));
    emit jobStateMessageChanged();
}

void Robot::setCenterViewOnRobot(bool center)
{
    updateProperty(this, m_centerViewOnRobot, center, &Robot::centerViewOnRobotChanged);
}

void Robot::setPose(double x, double y, double phi)
{
    takePose(x, y, phi);
}

// A pose of (0, 0, 0) is a pose too: the flag, not the values, says whether one came.
void Robot::takePose(double x, double y, double phi)
{
    m_pose->setPose(x, y, phi);
    updateProperty(this, m_hasPose, true, &Robot::hasPoseChanged);
}

bool Robot::setVelocity(float vx, float vy, float omega)
{
    return m_robotCom->drive(vx, vy, omega);
}

bool Robot::stop()
{
    return m_robotCom->stopDrive();
}

// A request handed to a connection that is down would be dropped in the connection's thread
// without a word, and the operator would wait for a robot that never heard it. Asked of the
// connection itself, as the fleet master's sends are.
bool Robot::reachable(const char *what) const
{
    if (m_robotCom->isConnected())
        return true;
    qCWarning(lcRobots).noquote() << "robot" << m_id << what << "not sent, not connected";
    NoticeBoard::raiseOnBoard(tr("Not connected to robot %1: nothing was sent.").arg(m_id));
    return false;
}

void Robot::poweroff()
{
    if (!reachable("power-off request"))
        return;
    sendToRobot(m_id, "power-off request", [&] { m_robotCom->shutdown()->shutdown(); });
}

QVariantList Robot::navigationPlan() const
{
    QVariantList points;
    points.reserve(m_navigationPlan.size());
    for (const NavigationPlanPoint &p : m_navigationPlan)
        points << QVariantMap{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}, {QStringLiteral("cost"), p.cost()}};
    return points;
}

QVariantList Robot::smartPersonTrackerData() const
{
    QVariantList persons;
    for (Person *person : m_persons)
        persons << QVariant::fromValue(person);
    return persons;
}

void Robot::getLogList()
{
    if (!reachable("log list request"))
        return;
    m_robotCom->smartLog()->getLogList();
}

void Robot::downloadLog(const QString &type, const QString &logName)
{
    if (!reachable("log download"))
        return;
    m_robotCom->smartLog()->downloadLog(type, logName);
}

// Not told when the connection is down: the page that asks closes either way, and a download
// it ran ended, with a notice, when the connection did.
void Robot::stopLogAction()
{
    if (!m_robotCom->isConnected()) {
        qCDebug(lcRobots) << "robot" << m_id << "log stop not sent, not connected";
        return;
    }
    m_robotCom->smartLog()->stop();
}

void Robot::setApi2Pose(double x, double y, double phi, double, double, double, uint)
{
    takePose(x, y, phi);
}

void Robot::setPowerManagementReadings(float battery_voltage, float, bool, int, QString, bool, int)
{
    updateProperty(this, m_batteryVoltage, double(battery_voltage), &Robot::batteryVoltageChanged);
}

void Robot::setScanPoints(QVariantList scanPoints, QVariantList intensities)
{
    emit scanPointsChanged(scanPoints, intensities);
}

void Robot::setImage0(QImage image)
{
    m_image0 = image;
    emit image0Changed();
}

void Robot::setSmartDockingVis(QByteArray)
{
}

void Robot::setNavigationPlan(NavigationPlan data)
{
    m_navigationPlan = data;
    emit navigationPlanChanged();
}

void Robot::setCarrotPoint(QPointF point)
{
    m_carrotPoint = point;
    emit carrotPointChanged();
}

void Robot::setCostMap(QImage image, QVariantMap parameters)
{
    m_costMapImage = image;
    emit costMapChanged(JsonReader::toDouble(parameters.value(QStringLiteral("offsetx"))),
                        JsonReader::toDouble(parameters.value(QStringLiteral("offsety"))),
                        JsonReader::toDouble(parameters.value(QStringLiteral("resolution"))));
}

void Robot::setRedLamp(bool on)
{
    updateProperty(this, m_redLamp, on, &Robot::redLampChanged);
}

void Robot::setYellowLamp(bool on)
{
    updateProperty(this, m_yellowLamp, on, &Robot::yellowLampChanged);
}

void Robot::setGreenLamp(bool on)
{
    updateProperty(this, m_greenLamp, on, &Robot::greenLampChanged);
}

void Robot::setSmartPersonTrackerData(QByteArray jsonData, QByteArray)
{
    const JsonReader::Result read = JsonReader::parse(jsonData, DocumentLimits::Persons);
    // Whatever the reason a document is refused for, the robot sees none of the persons it
    // saw: it shows none.
    clearPersons();
    if (read.refused(lcRobots, QtDebugMsg, QStringLiteral("person tracker document dropped:"))) {
        emit smartPersonTrackerDataChanged();
        return;
    }
    const QJsonArray persons = read.object().value(QStringLiteral("persons")).toArray();
    for (const QJsonValue &value : persons) {
        const QJsonObject entry = value.toObject();
        auto *person = new Person;
        // The scene gets these through an invokable; the robot deletes them, never QML.
        QQmlEngine::setObjectOwnership(person, QQmlEngine::CppOwnership);
        person->setId(JsonReader::toInt(entry.value(QStringLiteral("id"))));
        person->setSelected(JsonReader::toBool(entry.value(QStringLiteral("followed"))));
        person->setPose(JsonReader::toDouble(entry.value(QStringLiteral("x"))),
                        JsonReader::toDouble(entry.value(QStringLiteral("y"))), 0);
        m_persons << person;
    }
    emit smartPersonTrackerDataChanged();
}

void Robot::clearPersons()
{
    qDeleteAll(m_persons);
    m_persons.clear();
}

QString smartRobotStateToString(Robot::SmartRobotState state)
{
    static const char *const names[] = {"Idle",  "Busy",    "FreeNavigation", "PathNavigation", "SafetyFieldEntered",
                                        "Error", "Docking", "Undocking",      "OutOfService"};
    QStringList set;
    for (int bit = 0; bit < 9; ++bit) {
        if (int(state) & (1 << bit))
            set << QLatin1String(names[bit]);
    }
    const QString text = set.join(QLatin1Char('|'));
    qCDebug(lcRobots).noquote() << int(state) << "" << text;
    return text;
}
