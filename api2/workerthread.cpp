#include "api2/workerthread.h"

#include "api2/client.h"
#include "api2/com.h"
#include "api2/comevent.h"
#include "api2/ambrix4.h"
#include "api2/camera.h"
#include "api2/laserrangefinder.h"
#include "api2/customvis.h"
#include "api2/digitaloutputreader.h"
#include "api2/smartcdl.h"
#include "api2/smartdockingvis.h"
#include "api2/smartlog.h"
#include "api2/smartnavigationplanner.h"
#include "api2/smartpersontracker.h"
#include "api2/omnidrive.h"
#include "api2/pose.h"
#include "api2/powermanagement.h"
#include "api2/veldoexception.h"

#include <QMap>
#include <QMutexLocker>
#include <QTime>

namespace zel {
namespace veldo {
namespace api2 {

namespace {

// The registry's mutex lives as long as the process: a lookup racing stopAll must never lock
// a mutex that is being deleted. The map itself comes and goes with the connections.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QMap<quint32, WorkerThread *> *registry = nullptr; // guarded by registryMutex()
quint32 nextNumber = 1;                            // guarded by registryMutex()

quint32 takeNumber()
{
    QMutexLocker locker(&registryMutex());
    return nextNumber++;
}

// The connection whose data callbacks are running in this thread: its data mutex is held.
thread_local const WorkerThread *applyingConnection = nullptr;

const int MaxQueuedEvents = 1000;

// Marks this thread as inside a connection's data callbacks.
struct Applying
{
    const WorkerThread *previous;
    explicit Applying(const WorkerThread *self) : previous(applyingConnection) { applyingConnection = self; }
    ~Applying() { applyingConnection = previous; }
};

} // namespace

WorkerThread::WorkerThread(Com *owner)
    : number(takeNumber()), owner(owner)
{
    QMutexLocker locker(&registryMutex());
    if (!registry)
        registry = new QMap<quint32, WorkerThread *>;
    registry->insert(number, this);
    QThread::start(QThread::InheritPriority);
    if (!isRunning()) {
        // The system gave no thread (the limit on threads or memory): the connection stays
        // without a client. Said in the log, and to the application as an error event; a
        // connect attempt then ends in a connection-closed event (or throws when blocking).
        qCritical("zel::veldo::api2: no worker thread could be made for connection %u", number);
        {
            QMutexLocker startLocker(&startMutex);
            startState = Start::Over;
        }
        queueEvent(new comevent::ErrorEvent(QStringLiteral("The connection's worker thread could not be started.")));
        return;
    }
    setName(QString());
}

WorkerThread::~WorkerThread()
{
    {
        QMutexLocker locker(&registryMutex());
        if (registry)
            registry->remove(number);
    }
    quit();
    wait();
    // Events nobody polled for are dropped, not leaked.
    qDeleteAll(events);
    events.clear();
}

WorkerThread *WorkerThread::instance(const ComId &id)
{
    QMutexLocker locker(&registryMutex());
    WorkerThread *thread = registry ? registry->value(id.number()) : nullptr;
    if (!thread)
        throw VeldoException("Invalid comID");
    return thread;
}

void WorkerThread::stopAll()
{
    // The registry goes first, under its mutex; the threads are joined after it is released.
    // A worker thread may be waiting for a data mutex held by a callback that is sending,
    // and a send looks its connection up: joining under the registry mutex would deadlock.
    QMap<quint32, WorkerThread *> *stopped = nullptr;
    {
        QMutexLocker locker(&registryMutex());
        std::swap(stopped, registry);
    }
    if (!stopped)
        return;
    for (WorkerThread *thread : qAsConst(*stopped)) {
        thread->quit();
        thread->wait();
    }
    delete stopped;
}

void WorkerThread::run()
{
    auto *c = new Client;
    client.storeRelease(c);

    connect(c, &Client::is_connected, this, &WorkerThread::on_is_connected, Qt::DirectConnection);
    connect(c, &Client::is_disconnected, this, &WorkerThread::on_is_disconnected, Qt::DirectConnection);
    connect(c, &zel::rpc::Client::error, this, &WorkerThread::on_error, Qt::DirectConnection);
    connect(c, &zel::rpc::Client::log, this, &WorkerThread::on_log, Qt::DirectConnection);
    connectClient(c);

    {
        // Under the start mutex, so that no request made meanwhile overtakes the kept ones.
        QMutexLocker locker(&startMutex);
        for (const auto &request : qAsConst(requestsBeforeStart))
            request(c);
        requestsBeforeStart.clear();
        client.storeRelease(c);
        startState = Start::Running;
        startChanged.wakeAll();
    }
    exec();

    {
        QMutexLocker locker(&startMutex);
        startState = Start::Over;
        client.storeRelease(nullptr);
    }
    delete c;
}

void WorkerThread::withClient(const std::function<void(Client *)> &request)
{
    QMutexLocker locker(&startMutex);
    if (startState == Start::Pending) {
        requestsBeforeStart.append(request);
        return;
    }
    Client *c = client.loadAcquire();
    locker.unlock();
    if (c)
        request(c);
}

Client *WorkerThread::waitForClient()
{
    QMutexLocker locker(&startMutex);
    while (startState == Start::Pending)
        startChanged.wait(&startMutex);
    return client.loadAcquire();
}

// --- Connection control ------------------------------------------------------------------

void WorkerThread::connectToServer(bool isBlocking)
{
    if (!isBlocking) {
        bool noClient = false;
        withClient([](Client *c) { c->connectToServer(false); });
        {
            QMutexLocker locker(&startMutex);
            noClient = startState == Start::Over && !client.loadAcquire();
        }
        // A connection without a worker thread ends every attempt at once, as a failed one.
        if (noClient && !isFinished())
            queueEvent(new comevent::DisconnectedEvent);
        return;
    }
    // The worker thread would wait for the data mutex this thread holds: refuse.
    if (refusedInsideCallback("a blocking connect"))
        return;
    Client *c = waitForClient();
    if (!c) {
        if (isFinished())
            return; // stopped: nothing to do, as for every operation after the stop
        throw VeldoException("The connection has been refused.");
    }
    if (!c->connectToServer(true))
        throw VeldoException("The connection has been refused.");
}

void WorkerThread::disconnectFromServer(unsigned int writeLimitMs)
{
    Client *c = client.loadAcquire();
    if (!c || refusedInsideCallback("a disconnect"))
        return;
    c->disconnectFromServer(writeLimitMs);
}

void WorkerThread::setAddress(const QString &address)
{
    withClient([address](Client *c) { c->setAddress(address); });
}

const char *WorkerThread::address()
{
    // The client keeps the address in its own form; asked this early, wait for it.
    Client *c = waitForClient();
    return c ? c->address() : "";
}

bool WorkerThread::isConnected() const
{
    // Under the start mutex, as canPublish.
    QMutexLocker locker(&startMutex);
    Client *c = client.loadAcquire();
    return c && c->isConnected();
}

bool WorkerThread::canPublish() const
{
    // Under the start mutex: run() clears the client under it just before deleting it, so a
    // client read without it could be asked after it is gone. The mutex is otherwise held only
    // for a pointer's exchange or a request's hand-over, so the GUI thread hardly waits here;
    // the client's own locks come after it, as in every request made under it.
    QMutexLocker locker(&startMutex);
    Client *c = client.loadAcquire();
    return c && c->isConnected() && c->isConfigured();
}

bool WorkerThread::canPublish(const QString &topic) const
{
    // Under the start mutex, as canPublish().
    QMutexLocker locker(&startMutex);
    Client *c = client.loadAcquire();
    return c && c->isConnected() && c->mayPublishTopic(topic);
}

void WorkerThread::setName(const QString &name)
{
    const QString effective = name.isEmpty() ? QStringLiteral("zel::veldo::api2 %1 - ").arg(number)
                                                   + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                             : name;
    withClient([effective](Client *c) { emit c->setName_signal(effective); });
}

void WorkerThread::setMultiThreadedSerializationEnabled(bool enabled)
{
    withClient([enabled](Client *c) { emit c->setMultiThreadedSerializationEnabled_signal(enabled); });
}

void WorkerThread::setLocalIPCEnabled(bool enabled)
{
    withClient([enabled](Client *c) { emit c->setLocalIPCEnabled_signal(enabled); });
}

// --- Connection events -------------------------------------------------------------------

void WorkerThread::queueEvent(comevent::Event *event)
{
    QMutexLocker locker(&dataMutex);
    if (event->type == comevent::Event::Disconnected)
        static_cast<comevent::DisconnectedEvent *>(event)->storesBefore = storesCounted;
    // Bounded while the application does not poll: the newest waiting event gives way.
    if (events.size() > MaxQueuedEvents)
        delete events.takeLast();
    events.append(event);
}

void WorkerThread::on_is_connected()
{
    queueEvent(new comevent::ConnectedEvent);
}

void WorkerThread::on_is_disconnected()
{
    queueEvent(new comevent::DisconnectedEvent);
}

void WorkerThread::on_error(QAbstractSocket::SocketError, const QString &errorString)
{
    queueEvent(new comevent::ErrorEvent(errorString));
}

void WorkerThread::on_log(const QString &message, int level)
{
    queueEvent(new comevent::LogEvent(message, level));
}

void WorkerThread::processComEvents()
{
    QList<comevent::Event *> taken;
    {
        QMutexLocker locker(&dataMutex);
        taken.swap(events);
    }
    for (int i = 0; i < taken.size(); ++i) {
        // Owned here from now on, also if a callback throws.
        QScopedPointer<comevent::Event> event(taken.at(i));
        taken[i] = nullptr;
        try {
            switch (event->type) {
            case comevent::Event::Connected:
                owner->connectedEvent();
                break;
            case comevent::Event::Disconnected: {
                // What the connection brought goes before its end, topic by topic. A topic
                // stored again after the end was queued holds the next connection's value (a
                // reconnect within one poll), and waits for the regular passes after the end.
                const quint64 storesBefore = static_cast<comevent::DisconnectedEvent *>(event.data())->storesBefore;
                {
                    Applying applying(this);
                    QMutexLocker locker(&dataMutex);
                    applyPasses(storesBefore);
                }
                owner->connectionClosedEvent();
                break;
            }
            case comevent::Event::Error:
                owner->errorEvent(static_cast<comevent::ErrorEvent *>(event.data())->errorString.toLatin1().constData());
                break;
            case comevent::Event::Log: {
                const auto *log = static_cast<comevent::LogEvent *>(event.data());
                owner->logEvent(log->message.toLatin1().constData(), log->level);
                break;
            }
            default:
                break;
            }
        } catch (...) {
            qDeleteAll(taken);
            throw;
        }
    }
}

// --- Storing and applying ----------------------------------------------------------------

void WorkerThread::watchOdometry(uint sequence)
{
    // A sequence number that starts again (0, or lower than the last) means the robot's
    // odometry was reset.
    if (sequence == 0 || sequence < lastOdometrySequence) {
        QMutexLocker locker(&odometryMutex);
        odometryReset.wakeAll();
    }
    lastOdometrySequence = sequence;
}

void WorkerThread::processEvents()
{
    // The data mutex is not recursive: polling again from inside a callback would hang.
    if (refusedInsideCallback("processEvents"))
        return;
    // The regular passes hand over what was stored before the events were taken: while their
    // callbacks run, the connection may end, the next one start and store; that value goes
    // after the end it follows, which the next poll tells.
    quint64 storedBefore;
    {
        QMutexLocker locker(&dataMutex);
        storedBefore = storesCounted;
    }
    processComEvents();
    Applying applying(this);
    // One hold of the data mutex for all the passes: a poll finds one or two of some 80
    // topics moved, and locking for each pass's counter cost more than a pose's callback.
    QMutexLocker locker(&dataMutex);
    applyPasses(storedBefore);
}

quint64 WorkerThread::storeCount()
{
    QMutexLocker locker(registrationMutex());
    return storesCounted;
}

// --- Registration ------------------------------------------------------------------------

bool WorkerThread::insideDataCallback() const
{
    return applyingConnection == this;
}

bool WorkerThread::refusedInsideCallback(const char *what) const
{
    if (!insideDataCallback())
        return false;
    qCritical("zel::veldo::api2: %s on connection %u from inside one of its data callbacks would deadlock; refused",
              what, number);
    return true;
}

QMutex *WorkerThread::registrationMutex()
{
    return insideDataCallback() ? nullptr : &dataMutex;
}

void WorkerThread::switchTopics(const Topics &topics, bool enable)
{
    // The signals reach the client once it is connected to them; until then they are kept.
    withClient([this, topics, enable](Client *) {
        for (const QString &name : topics.names)
            emit setTopicEnabled_signal(name, enable);
        for (int channel : topics.channels)
            emit setJsonWithDataTopicEnabled_signal(channel, enable);
    });
}

namespace {
// A camera's topics, in switch-on order; they are switched off in another order.
QStringList cameraTopics(unsigned int n, bool enable)
{
    const QString settings = QStringLiteral("camera%1_settings").arg(n);
    const QString calibration = QStringLiteral("camera%1_calibration").arg(n);
    const QString capabilities = QStringLiteral("camera%1_capabilities").arg(n);
    return enable ? QStringList{QStringLiteral("image%1").arg(n), settings, calibration, capabilities}
                  : QStringList{QStringLiteral("image%1").arg(n), settings, capabilities, calibration};
}
} // namespace

void WorkerThread::addCameraReader(CameraImpl *reader, unsigned int cameraNumber)
{
    if (cameraNumber >= unsigned(Devices)) {
        qWarning("zel::veldo::api2: no camera %u on a connection", cameraNumber);
        return;
    }
    QMutexLocker locker(registrationMutex());
    QList<CameraReader *> &list = *cameraLists(cameraNumber);
    list.append(reader);
    if (list.size() == 1) {
        switchTopics({cameraTopics(cameraNumber, true), {}}, true);
        return;
    }
    // The newcomer gets what the camera's first reader holds; the image waits for the next one.
    Applying applying(this);
    list.first()->copyTo(reader);
    reader->applyCapabilities();
    reader->applyCalibration();
    reader->applySettings();
}

void WorkerThread::removeCameraReader(CameraImpl *reader)
{
    QMutexLocker locker(registrationMutex());
    for (unsigned int n = 0; n < unsigned(Devices); ++n) {
        QList<CameraReader *> &list = *cameraLists(n);
        if (list.isEmpty())
            continue;
        list.removeAll(reader);
        if (list.isEmpty())
            switchTopics({cameraTopics(n, false), {}}, false);
    }
}

void WorkerThread::addLaserRangeFinderReader(LaserRangeFinderImpl *reader, unsigned int laserNumber)
{
    if (laserNumber >= unsigned(Devices)) {
        qWarning("zel::veldo::api2: no laser scanner %u on a connection", laserNumber);
        return;
    }
    QMutexLocker locker(registrationMutex());
    QList<LaserRangeFinderReader *> &list = *laserLists(laserNumber);
    list.append(reader);
    if (list.size() == 1) {
        switchTopics({{QStringLiteral("scan%1").arg(laserNumber)}, {}}, true);
        return;
    }
    Applying applying(this);
    list.first()->copyTo(reader);
    reader->apply();
}

void WorkerThread::removeLaserRangeFinderReader(LaserRangeFinderImpl *reader)
{
    QMutexLocker locker(registrationMutex());
    for (unsigned int n = 0; n < unsigned(Devices); ++n) {
        QList<LaserRangeFinderReader *> &list = *laserLists(n);
        if (list.isEmpty())
            continue;
        list.removeAll(reader);
        if (list.isEmpty())
            switchTopics({{QStringLiteral("scan%1").arg(n)}, {}}, false);
    }
}

namespace {
const char *const ParametersTopic = "parameters";
const char *const PoseTopic = "pose";
const char *const BatteryTopic = "battery";
}

void WorkerThread::addParameterReader(OmniDriveImpl *reader)
{
    addReader(parametersReaders, reader, {{QLatin1String(ParametersTopic)}, {}});
}

void WorkerThread::removeParameterReader(OmniDriveImpl *reader)
{
    removeReader(parametersReaders, reader, {{QLatin1String(ParametersTopic)}, {}});
}

void WorkerThread::addPoseReader(PoseImpl *reader)
{
    addReader(poseReaders, reader, {{QLatin1String(PoseTopic)}, {}});
}

void WorkerThread::removePoseReader(PoseImpl *reader)
{
    removeReader(poseReaders, reader, {{QLatin1String(PoseTopic)}, {}});
}

void WorkerThread::addPowerManagementReader(PowerManagementImpl *reader)
{
    addReader(batteryReaders, reader, {{QLatin1String(BatteryTopic)}, {}});
}

void WorkerThread::removePowerManagementReader(PowerManagementImpl *reader)
{
    removeReader(batteryReaders, reader, {{QLatin1String(BatteryTopic)}, {}});
}

void WorkerThread::addDigitalOutputReader(DigitalOutputReaderImpl *reader)
{
    addReader(digitalOutputReaders, reader,
              {{QStringLiteral("set_digital_output"), QStringLiteral("set_digital_output_array")}, {}});
}

void WorkerThread::removeDigitalOutputReader(DigitalOutputReaderImpl *reader)
{
    removeReader(digitalOutputReaders, reader,
                 {{QStringLiteral("set_digital_output"), QStringLiteral("set_digital_output_array")}, {}});
}

void WorkerThread::addSmartDockingVisReader(SmartDockingVisImpl *reader)
{
    addReader(dockingReaders, reader, {{QStringLiteral("smartdockingvis")}, {}});
}

void WorkerThread::removeSmartDockingVisReader(SmartDockingVisImpl *reader)
{
    removeReader(dockingReaders, reader, {{QStringLiteral("smartdockingvis")}, {}});
}

namespace {
QStringList ambrix4TopicNames()
{
    return {QStringLiteral("mclayout"), QStringLiteral("mcstatus"), QStringLiteral("pathnetwork"),
            QStringLiteral("localizationMode"), QStringLiteral("smartlog"), QStringLiteral("smartnavigationplan"),
            QStringLiteral("smartlocations"), QStringLiteral("smartstations"), QStringLiteral("smartrobotinfo"),
            QStringLiteral("smartmyrobotid"), QStringLiteral("smartjoblist"), QStringLiteral("mapDir"),
            QStringLiteral("mapDirWithData"), QStringLiteral("fleetcom_response"), QStringLiteral("mapDir_response"),
            QStringLiteral("map"), QStringLiteral("mapPlanner")};
}
} // namespace

void WorkerThread::setAmbrix4TopicsEnabled(bool enable)
{
    switchTopics({ambrix4TopicNames(), {}}, enable);
}

void WorkerThread::addAmbrix4Reader(Ambrix4Impl *reader)
{
    addReader(ambrix4Readers, reader, {ambrix4TopicNames(), {}});
}

void WorkerThread::removeAmbrix4Reader(Ambrix4Impl *reader)
{
    removeReader(ambrix4Readers, reader, {ambrix4TopicNames(), {}});
}

void WorkerThread::addSmartNavigationPlannerReader(SmartNavigationPlannerImpl *reader)
{
    addReader(plannerReaders, reader, {{}, {32, 0, 36}});
}

void WorkerThread::removeSmartNavigationPlannerReader(SmartNavigationPlannerImpl *reader)
{
    removeReader(plannerReaders, reader, {{}, {32, 0, 36}});
}

void WorkerThread::addSmartCdlReader(SmartCdlImpl *reader)
{
    addReader(cdlReaders, reader, {{}, {1}});
}

void WorkerThread::removeSmartCdlReader(SmartCdlImpl *reader)
{
    removeReader(cdlReaders, reader, {{}, {1}});
}

void WorkerThread::addCustomVisReader(CustomVisImpl *reader)
{
    addReader(customVisReaders, reader, {{}, {34}});
}

void WorkerThread::removeCustomVisReader(CustomVisImpl *reader)
{
    removeReader(customVisReaders, reader, {{}, {34}});
}

void WorkerThread::addSmartPersonTrackerReader(SmartPersonTrackerImpl *reader)
{
    addReader(personTrackerReaders, reader, {{}, {2}});
}

void WorkerThread::removeSmartPersonTrackerReader(SmartPersonTrackerImpl *reader)
{
    removeReader(personTrackerReaders, reader, {{}, {2}});
}

void WorkerThread::addSmartLogReader(SmartLogImpl *reader)
{
    addReader(smartLogReaders, reader, {{}, {4}});
}

void WorkerThread::removeSmartLogReader(SmartLogImpl *reader)
{
    removeReader(smartLogReaders, reader, {{}, {4}});
}

// --- Send operations ---------------------------------------------------------------------

void WorkerThread::set_omnidrive(float vx, float vy, float omega)
{
    emit set_omnidrive_signal(vx, vy, omega);
}

void WorkerThread::set_shutdown()
{
    emit set_shutdown_signal(true);
}

void WorkerThread::set_fleetcom_request(const QString &message)
{
    emit set_fleetcom_request_signal(message);
}

void WorkerThread::set_mapDir_request(const QByteArray &infoData, const QByteArray &data)
{
    emit set_mapDir_request_signal(infoData, data);
}

void WorkerThread::set_pathnetwork_edited(const QByteArray &pathnetwork)
{
    emit set_pathnetwork_edited_signal(pathnetwork);
}

void WorkerThread::set_mapPlannerEdited(const QByteArray &image)
{
    emit set_mapPlannerEdited_signal(image, 0, 0, 0.0f, 0.0f, 0.0f);
}

void WorkerThread::set_json_message_with_data(int topic, const QByteArray &jsonData, const QByteArray &data)
{
    emit set_json_message_with_data_signal(topic, jsonData, data);
}

} // namespace api2
} // namespace veldo
} // namespace zel
