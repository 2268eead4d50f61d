#include "srcs/robots/robotcom.h"

#include "api2/veldoexception.h"
#include "srcs/robots/connectionaddress.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/robots/mycom.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/veldosmartlog.h"
#include "srcs/robots/veldosmartnavigationplanner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <cmath>
#include <cstring>

using namespace zel::veldo::api2;

namespace {

const int EventInterval = 50;
const int ReconnectDelay = 1000;
const double Pi = 3.141592653589793;
// Bytes per pixel of the robot's raw camera rows (8-bit red, green, blue).
const unsigned int RawPixelBytes = 3;

// A component that exists only while its switch is on: it subscribes its topics when made and
// unsubscribes them when deleted.
template <typename Component, typename Make>
void switchComponent(Component *&component, bool enabled, Make make)
{
    if (!enabled) {
        delete component;
        component = nullptr;
    } else if (!component) {
        component = make();
    }
}

// One timer drives the event processing of every open robot connection. A timer per robot
// woke the GUI thread once per robot and interval (about 5000 times a second with 253
// robots); the shared one wakes it once per interval and serves every robot in that turn.
class EventTicker : public QObject
{
public:
    // Made on first use; owned by the application object, so it ends with the GUI thread's
    // event loop. Null when not made (or gone) and make is false.
    static EventTicker *instance(bool make)
    {
        static QPointer<EventTicker> ticker;
        if (!ticker && make)
            ticker = new EventTicker(QCoreApplication::instance());
        return ticker;
    }

    void add(RobotCom *com)
    {
        m_coms.append(com);
        if (!m_timer.isActive())
            m_timer.start();
    }

    void remove(RobotCom *com)
    {
        const int index = m_coms.indexOf(com);
        if (index < 0)
            return;
        // Inside a tick the list is being walked: the slot is emptied and swept afterwards.
        if (m_ticking) {
            m_coms[index] = nullptr;
            return;
        }
        m_coms.remove(index);
        if (m_coms.isEmpty())
            m_timer.stop();
    }

private:
    explicit EventTicker(QObject *parent)
        : QObject(parent)
    {
        m_timer.setInterval(EventInterval);
        connect(&m_timer, &QTimer::timeout, this, &EventTicker::tick);
    }

    void tick()
    {
        // A robot's callbacks may open or close other robots' connections: one closed now
        // leaves an empty slot, one opened now is appended and served in this turn too.
        struct Ticking
        {
            EventTicker *self;
            ~Ticking()
            {
                self->m_ticking = false;
                self->m_coms.removeAll(nullptr);
                if (self->m_coms.isEmpty())
                    self->m_timer.stop();
            }
        } ticking{this};
        m_ticking = true;
        for (int i = 0; i < m_coms.size(); ++i) {
            if (RobotCom *com = m_coms.at(i))
                com->on_comtimer_timeout();
        }
    }

    QTimer m_timer;
    QVector<RobotCom *> m_coms; // in the order they were opened
    bool m_ticking = false;
};

} // namespace

// --- Components ---------------------------------------------------------------------------

RobotCom::VeldoCom::VeldoCom(RobotCom *owner)
    : Com("veldoCom", true, false)
    , owner(owner)
{
}

void RobotCom::VeldoCom::connectedEvent()
{
    owner->setConnected();
}

void RobotCom::VeldoCom::connectionClosedEvent()
{
    owner->setDisconnected();
}

void RobotCom::VeldoCom::errorEvent(const char *errorString)
{
    owner->m_connectionLog.takeError(QString::fromLatin1(errorString));
}

void RobotCom::VeldoCom::logEvent(const char *message, int level)
{
    owner->m_connectionLog.take(QString::fromLatin1(message), level);
}

RobotCom::VeldoPose::VeldoPose(const ComId &id, RobotCom *owner)
    : Pose(id)
    , owner(owner)
{
}

void RobotCom::VeldoPose::poseEvent(double x, double y, double phi, double errx, double erry, double errphi,
                                    unsigned int sequence)
{
    emit owner->poseChanged(x, y, phi * 180.0 / Pi, errx, erry, errphi, sequence);
}

RobotCom::VeldoPowerManagement::VeldoPowerManagement(const ComId &id, RobotCom *owner)
    : PowerManagement(id)
    , owner(owner)
{
}

void RobotCom::VeldoPowerManagement::readingsEvent(float battery_voltage, float system_current, bool ext_power,
                                                   int num_chargers, const char *batteryType, bool batteryLow,
                                                   int batteryLowShutdownCounter)
{
    emit owner->powerManagementReadingsChanged(battery_voltage, system_current, ext_power, num_chargers,
                                               QString::fromLatin1(batteryType), batteryLow,
                                               batteryLowShutdownCounter);
}

RobotCom::VeldoLaserrangeFinder::VeldoLaserrangeFinder(const ComId &id, RobotCom *owner)
    : LaserRangeFinder(id)
    , owner(owner)
{
}

void RobotCom::VeldoLaserrangeFinder::scanEvent(const LaserRangeFinderReadings &scan)
{
    if (scan.rangesSize > MaxScanRanges) {
        // What the robot showed before stays shown.
        owner->m_refusedScan.warn(QStringLiteral("robot %1: %2 ranges, at most %3")
                                      .arg(owner->m_robotId)
                                      .arg(scan.rangesSize)
                                      .arg(MaxScanRanges));
        return;
    }
    QVariantList points;
    QVariantList intensities;
    points.reserve(int(qMin<unsigned>(scan.rangesSize, MaxScanPoints)));
    // A point costs the model about fifteen times its bytes on the wire, and only the first
    // points are ever drawn: the rest are not kept.
    for (unsigned int i = 0; i < scan.rangesSize && points.size() < MaxScanPoints; ++i) {
        const float r = scan.ranges[i];
        // Written so that a NaN range counts as no hit too.
        if (!(double(r) + 0.05 < double(scan.range_max)))
            continue;
        const float a = float(i) * scan.angle_increment + scan.angle_min;
        points << QPointF(std::cos(double(a)) * double(r), std::sin(double(a)) * double(r));
        if (i < scan.intensitiesSize)
            intensities << QVariant::fromValue(scan.intensities[i]);
    }
    emit owner->scanChanged(points, intensities);
}

RobotCom::VeldoCamera::VeldoCamera(const ComId &id, RobotCom *owner)
    : Camera(id)
    , owner(owner)
{
}

void RobotCom::VeldoCamera::imageReceivedEvent(const unsigned char *data, unsigned int dataSize, unsigned int width,
                                               unsigned int height, unsigned int step)
{
    if (dataSize == 0 || !data)
        return;
    const QString shape = QStringLiteral("w: %1 h: %2 s: %3 dataSize: %4").arg(width).arg(height).arg(step).arg(dataSize);
    if (width == 0) {
        owner->m_cameraDecoder->decode(bytesOf(reinterpret_cast<const char *>(data), dataSize), QVariant(),
                                       owner->budget().room(PixelBudget::CameraSlot));
        return;
    }
    // Raw rows: each must lie inside the data before it is copied.
    const quint64 rowBytes = quint64(width) * RawPixelBytes;
    const quint64 needed = quint64(height - 1) * step + rowBytes;
    if (height == 0 || step < rowBytes || needed > dataSize
        || quint64(width) * height > quint64(PeerImageDecoder::MaxPixels)) {
        owner->m_badImage.warn(QStringLiteral("- %1").arg(shape));
        return;
    }
    // Checked before the pixels are made; the frame it replaces counts as freed.
    if (!owner->budget().hold(PixelBudget::CameraSlot, qint64(width) * height, QStringLiteral("camera frame")))
        return;
    QImage image(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull()) {
        owner->m_badImage.warn(QStringLiteral("- %1").arg(shape));
        return;
    }
    for (unsigned int row = 0; row < height; ++row)
        memcpy(image.scanLine(int(row)), data + quint64(row) * step, size_t(rowBytes));
    emit owner->image0Changed(image);
}

RobotCom::VeldoOmniDrive::VeldoOmniDrive(const ComId &id, RobotCom *)
    : OmniDrive(id)
{
}

RobotCom::VeldoSmartDockingVis::VeldoSmartDockingVis(const ComId &id, RobotCom *owner)
    : SmartDockingVis(id)
    , owner(owner)
{
}

void RobotCom::VeldoSmartDockingVis::smartdockingvisEvent(const char *jsonData, const unsigned int jsonDataSize)
{
    const QByteArray json = bytesOf(jsonData, jsonDataSize);
    qCDebug(lcRobots).noquote() << "docking view of robot" << owner->m_robotId << logExcerpt(json);
    emit owner->smartDockingVisChanged(json);
}

RobotCom::VeldoSmartCdl::VeldoSmartCdl(const ComId &id, RobotCom *owner)
    : SmartCdl(id)
    , owner(owner)
{
}

bool RobotCom::VeldoSmartCdl::read(const QByteArray &json)
{
    const JsonReader::Result read = JsonReader::parse(json, DocumentLimits::Carrot);
    if (read.refused([this](const QString &reason) {
            qCDebug(lcRobots).noquote() << "carrot document of robot" << owner->m_robotId << "dropped:" << reason;
        }))
        return false;
    const QJsonObject root = read.object();
    const QJsonObject carrot = root.value(QStringLiteral("carrotpoint")).toObject();
    last.carrot = QPointF(JsonReader::toDouble(carrot.value(QStringLiteral("x"))),
                          JsonReader::toDouble(carrot.value(QStringLiteral("y"))));
    last.hasCorridor = root.contains(owner->m_corridorKey);
    const QJsonObject line = root.value(owner->m_corridorKey).toObject();
    const auto number = [&](const char *key) { return JsonReader::toDouble(line.value(QLatin1String(key))); };
    last.x0 = number("x0");
    last.y0 = number("y0");
    last.x1 = number("x1");
    last.y1 = number("y1");
    lastJson = json;
    return true;
}

void RobotCom::VeldoSmartCdl::smartCdlEvent(const char *jsonData, const unsigned int jsonDataSize, const char *,
                                            const unsigned int)
{
    const bool unchanged = !lastJson.isNull() && jsonData && uint(lastJson.size()) == jsonDataSize
                           && std::memcmp(lastJson.constData(), jsonData, jsonDataSize) == 0;
    if (!unchanged && !read(bytesOf(jsonData, jsonDataSize)))
        return;
    emit owner->carrotPointChanged(last.carrot);
    DebugObjects *drawings = DebugObjects::instance();
    if (!drawings)
        return;
    if (!last.hasCorridor) {
        drawings->removeObject(owner->m_robotId, owner->m_corridorKey);
        return;
    }
    qCDebug(lcRobots) << "corridor of robot" << owner->m_robotId << "from x" << last.x0;
    drawings->setLine(owner->m_robotId, QString(), owner->m_corridorKey, last.x0, last.y0, last.x1, last.y1,
                      QStringLiteral("green"), 0.2);
}

RobotCom::VeldoCustomVis::VeldoCustomVis(const ComId &id, RobotCom *owner)
    : CustomVis(id)
    , owner(owner)
{
}

void RobotCom::VeldoCustomVis::customVisEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                              const unsigned int dataSize)
{
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->loadData(owner->m_robotId, bytesOf(jsonData, jsonDataSize), bytesOf(data, dataSize));
}

RobotCom::VeldoSmartPersonTracker::VeldoSmartPersonTracker(const ComId &id, RobotCom *owner)
    : SmartPersonTracker(id)
    , owner(owner)
{
}

void RobotCom::VeldoSmartPersonTracker::smartPersonTrackerEvent(const char *jsonData, const unsigned int jsonDataSize,
                                                                const char *data, const unsigned int dataSize)
{
    emit owner->smartPersonTrackerDataChanged(bytesOf(jsonData, jsonDataSize), bytesOf(data, dataSize));
}

RobotCom::VeldoDigitalOutputReader::VeldoDigitalOutputReader(const ComId &id, RobotCom *owner)
    : DigitalOutputReader(id)
    , owner(owner)
{
}

void RobotCom::VeldoDigitalOutputReader::valuesChangedEvent(const bool *values, unsigned int size)
{
    if (size != 8 || !values)
        return;
    emit owner->redLampChanged(values[2]);
    emit owner->yellowLampChanged(values[3]);
    emit owner->greenLampChanged(values[4]);
}

// --- RobotCom -----------------------------------------------------------------------------

QByteArray RobotCom::bytesOf(const char *data, unsigned int size)
{
    return QByteArray(data, data ? int(size) : 0);
}

QByteArray RobotCom::viewOf(const char *data, unsigned int size)
{
    return QByteArray::fromRawData(data, data ? int(size) : 0);
}

RobotCom::RobotCom(Robot *robot, int robotId)
    : QObject(robot)
    , m_reconnectTimer(new QTimer(this))
    , m_robotId(robotId)
    , m_corridorKey(DebugObjects::CorridorKey)
    , m_connectionLog(lcRobots, QStringLiteral("robot %1").arg(robotId))
    , m_refusedAddress(lcRobots, "Robot address refused (a numeric IPv4 address with an optional port is needed):")
    , m_badImage(lcRobots, "Error decoding image")
    , m_cameraDecoder(new PeerImageDecoder(QStringLiteral("camera of robot %1").arg(robotId), this))
{
    // Plans cross queued connections to the robot.
    qRegisterMetaType<NavigationPlan>("NavigationPlan");
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(ReconnectDelay);
    connect(m_reconnectTimer, &QTimer::timeout, this, &RobotCom::on_reconnectTimer_timeout);

    // The components exist from the start, bound to no connection: the robot's commands and
    // its owner's wiring find them before the connection is open.
    const ComId none;
    m_pose = new VeldoPose(none, this);
    m_powerManagement = new VeldoPowerManagement(none, this);
    m_omniDrive = new VeldoOmniDrive(none, this);
    m_smartDockingVis = new VeldoSmartDockingVis(none, this);
    m_navigationPlanner = new VeldoSmartNavigationPlanner(none, this);
    m_smartCdl = new VeldoSmartCdl(none, this);
    m_customVis = new VeldoCustomVis(none, this);
    m_smartPersonTracker = new VeldoSmartPersonTracker(none, this);
    m_shutdown = new Shutdown(none);
    m_digitalOutputReader = new VeldoDigitalOutputReader(none, this);
    m_smartLog = new VeldoSmartLog(none, this);

    // Refused frames are logged by the decoder; the robot keeps its last good image.
    connect(m_cameraDecoder, &PeerImageDecoder::decoded, this, &RobotCom::takeCameraFrame);
}

void RobotCom::open()
{
    if (m_com)
        return;
    // Starts the connection's worker thread, which makes the bus client and its thread.
    m_com = new VeldoCom(this);
    const ComId id = m_com->id();
    m_pose->setComId(id);
    m_powerManagement->setComId(id);
    m_omniDrive->setComId(id);
    m_smartDockingVis->setComId(id);
    m_navigationPlanner->setComId(id);
    m_smartCdl->setComId(id);
    m_customVis->setComId(id);
    m_smartPersonTracker->setComId(id);
    // It names its connection once, when made.
    delete m_shutdown;
    m_shutdown = new Shutdown(id);
    m_digitalOutputReader->setComId(id);
    m_smartLog->setComId(id);
    if (m_laserRangeFinder)
        m_laserRangeFinder->setComId(id);
    if (m_camera)
        m_camera->setComId(id);
    EventTicker::instance(true)->add(this);
    if (m_address.isEmpty())
        return;
    m_com->setAddress(m_address.toLatin1().constData());
    m_com->connectToServer(false);
}

RobotCom::~RobotCom()
{
    qCDebug(lcRobots) << __FILE__ << "RobotCom::~RobotCom" << m_robotId;
    if (EventTicker *ticker = EventTicker::instance(false))
        ticker->remove(this);
    handBackMasterDrawings();
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->clear(m_robotId);
    // The budget outlives this connection while the drawings registry holds it: a robot made
    // again under this id starts without this one's frame and cost map.
    if (m_budget) {
        m_budget->release(PixelBudget::CameraSlot);
        m_budget->release(PixelBudget::CostMapSlot);
    }
    // A robot removed while driven by hand stops, and its connection writes the stop first;
    // any other connection just goes with its worker thread.
    if (m_com && (m_stopOwed || m_carriedDrive))
        closeConnection();
    delete m_laserRangeFinder;
    delete m_powerManagement;
    delete m_pose;
    delete m_camera;
    delete m_omniDrive;
    delete m_smartDockingVis;
    delete m_navigationPlanner;
    delete m_smartCdl;
    delete m_customVis;
    delete m_smartPersonTracker;
    delete m_shutdown;
    delete m_digitalOutputReader;
    delete m_smartLog;
    delete m_com;
}

bool RobotCom::setAddress(const QString &address)
{
    // The fleet's table repeats every robot's address about every second: the one held is
    // known to be good (or empty) and needs no second look.
    if (address == m_address)
        return false;
    QString accepted = address;
    if (!accepted.isEmpty() && !isConnectionAddress(accepted)) {
        m_refusedAddress.warn(QStringLiteral("robot %1: %2").arg(m_robotId).arg(logExcerpt(address.toUtf8())));
        accepted.clear();
    }
    if (accepted == m_address)
        return false;
    qCDebug(lcRobots) << __FILE__ << "Disconnected from " << m_address;
    // What the old address drew goes with it, the fleet master's drawings among them.
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->clear(m_robotId);
    handBackMasterDrawings();
    if (m_com)
        closeConnection();
    m_reconnectTimer->stop();
    m_address = accepted;
    // The old address had its stop; the new one has had nothing from here, and a drag under
    // way ends: it was aimed at the robot over there.
    m_stopOwed = false;
    if (std::exchange(m_dragging, false))
        emit dragInterrupted();
    if (m_address.isEmpty() || !m_com)
        return true;
    m_com->setAddress(m_address.toLatin1().constData());
    m_com->connectToServer(false);
    return true;
}

bool RobotCom::drive(float vx, float vy, float omega)
{
    m_dragging = true;
    return sendDrive(vx, vy, omega);
}

bool RobotCom::stopDrive()
{
    m_dragging = false;
    return sendStop();
}

bool RobotCom::sendStop()
{
    return sendDrive(0, 0, 0);
}

bool RobotCom::sendDrive(float vx, float vy, float omega)
{
    // A command the connection cannot take now would be dropped in its thread without a
    // word; kept for later it would drive the robot when nobody drives it any more.
    if (!m_omniDrive->canSend()) {
        m_refusedDrive.warn(QStringLiteral("robot %1").arg(m_robotId));
        return false;
    }
    try {
        m_omniDrive->setVelocity(vx, vy, omega);
    } catch (const VeldoException &e) {
        // Only after the robot API has been shut down.
        qCWarning(lcRobots).noquote() << "robot" << m_robotId << "drive command not sent:" << e.what();
        return false;
    }
    m_stopOwed = vx != 0 || vy != 0 || omega != 0;
    m_carriedDrive = true;
    return true;
}

void RobotCom::endDriving(const QDeadlineTimer &deadline)
{
    m_dragging = false;
    if (!m_com || !(m_stopOwed || m_carriedDrive))
        return;
    closeConnection(unsigned(qMax<qint64>(1, deadline.remainingTime())));
}

void RobotCom::closeConnection(unsigned int writeLimitMs)
{
    if (m_stopOwed)
        sendStop();
    // Closing drops what the connection has not written yet: a stop handed over just now
    // (by the drive overlay as its mode ends, or here) would never reach the robot, which
    // would go on at the drag's last velocity.
    if (std::exchange(m_carriedDrive, false))
        m_com->disconnectWhenWritten(writeLimitMs);
    else
        m_com->disconnectFromServer();
}

bool RobotCom::isConnected() const
{
    return m_com && m_com->isConnected();
}

bool RobotCom::isReconnectPending() const
{
    return m_reconnectTimer->isActive();
}

bool RobotCom::isCameraIdle() const
{
    return m_cameraDecoder->isIdle();
}

bool RobotCom::isCostMapIdle() const
{
    return !m_navigationPlanner || m_navigationPlanner->isIdle();
}

ComId RobotCom::comId() const
{
    return m_com ? m_com->id() : ComId();
}

void RobotCom::setScanEnabled(bool enabled)
{
    switchComponent(m_laserRangeFinder, enabled, [this] { return new VeldoLaserrangeFinder(comId(), this); });
}

void RobotCom::setCameraEnabled(bool enabled)
{
    switchComponent(m_camera, enabled, [this] {
        // Frames arrive still encoded and go through the console's own image decoder.
        auto *camera = new VeldoCamera(ComId(), this);
        camera->setJPGDecodingEnabled(false);
        camera->setComId(comId());
        return camera;
    });
}

void RobotCom::setConnected()
{
    emit connected();
    qCDebug(lcRobots) << __FILE__ << "Connected to " << m_address;
    // Once up, no attempt is pending: a stale close of the previous address must not
    // start a new one over the connection that works.
    m_reconnectTimer->stop();
    // A drag that ended while the connection was down left the robot at the drag's last
    // velocity: its stop comes first. A drag under way sends its own commands.
    if (m_stopOwed && !m_dragging)
        sendStop();
    if (isFleetMasterAddress()) {
        m_holdsMasterDrawings = true;
        MyCom::instance()->setMasterRobotId(m_robotId);
    }
}

void RobotCom::setDisconnected()
{
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->clear(m_robotId);
    emit disconnected();
    qCDebug(lcRobots) << __FILE__ << "Disconnected" << m_robotId;
    // The robot answers a request on the connection it came on: a download under way gets no
    // further part from the next one.
    m_smartLog->connectionEnded();
    handBackMasterDrawings();
    if (m_address.isEmpty())
        return;
    qCDebug(lcRobots) << __FILE__ << "Start auto reconnect";
    m_reconnectTimer->start();
}

void RobotCom::on_comtimer_timeout()
{
    if (m_com)
        m_com->processEvents();
}

void RobotCom::on_reconnectTimer_timeout()
{
    if (m_address.isEmpty() || !m_com || m_com->isConnected())
        return;
    qCDebug(lcRobots) << __FILE__ << "Auto reconnect to " << m_address;
    m_com->connectToServer(false);
}

PixelBudget &RobotCom::budget()
{
    if (!m_budget)
        m_budget = PixelBudget::forOwner(m_robotId);
    return *m_budget;
}

void RobotCom::takeCameraFrame(const QImage &image)
{
    // The decoder was given the room the frame may take, but the robot's drawings or cost map
    // may have taken more of the budget since.
    if (budget().hold(PixelBudget::CameraSlot, qint64(image.width()) * image.height(), QStringLiteral("camera frame")))
        emit image0Changed(image);
}

void RobotCom::setCostMap(QImage image, QVariantMap parameters)
{
    emit costMapChanged(image, parameters);
}

void RobotCom::handBackMasterDrawings()
{
    if (!m_holdsMasterDrawings)
        return;
    m_holdsMasterDrawings = false;
    MyCom *fleet = MyCom::instance();
    if (fleet && fleet->masterRobotId() == m_robotId)
        fleet->setMasterRobotId(-1);
}

bool RobotCom::isFleetMasterAddress() const
{
    const MyCom *fleet = MyCom::instance();
    return fleet && !m_address.isEmpty() && m_address == fleet->serverAddress();
}
