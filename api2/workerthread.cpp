#include "api2/workerthread.h"

#include "api2/client.h"
#include "api2/com.h"
#include "api2/comevent.h"
#include "api2/digitaloutputreader.h"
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

// The connection whose data callbacks are running in this thread, for the callback guard.
thread_local const WorkerThread *applyingConnection = nullptr;

const int MaxQueuedEvents = 1000;

} // namespace

WorkerThread::WorkerThread(Com *owner)
    : number(takeNumber()), owner(owner)
{
    QMutexLocker locker(&registryMutex());
    if (!registry)
        registry = new QMap<quint32, WorkerThread *>;
    registry->insert(number, this);
    start(QThread::InheritPriority);
    started.acquire();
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
    QMutexLocker locker(&registryMutex());
    if (!registry)
        return;
    for (WorkerThread *thread : qAsConst(*registry)) {
        thread->quit();
        thread->wait();
    }
    delete registry;
    registry = nullptr;
}

void WorkerThread::run()
{
    auto *c = new Client;
    client.storeRelease(c);

    const auto direct = Qt::DirectConnection;
    connect(c, &Client::is_connected, this, &WorkerThread::on_is_connected, direct);
    connect(c, &Client::is_disconnected, this, &WorkerThread::on_is_disconnected, direct);
    connect(c, &zel::rpc::Client::error, this, &WorkerThread::on_error, direct);
    connect(c, &zel::rpc::Client::log, this, &WorkerThread::on_log, direct);
    connect(c, &Client::parameters_changed, this, &WorkerThread::on_parameters_changed, direct);
    connect(c, &Client::battery_changed, this, &WorkerThread::on_battery_changed, direct);
    connect(c, &Client::pose_changed, this, &WorkerThread::on_pose_changed, direct);
    connect(c, &Client::set_digital_output_changed, this, &WorkerThread::on_set_digital_output_changed, direct);
    connect(c, &Client::set_digital_output_array_changed, this,
            &WorkerThread::on_set_digital_output_array_changed, direct);

    const auto queued = Qt::QueuedConnection;
    connect(this, &WorkerThread::set_omnidrive_signal, c, &Client::set_omnidrive, queued);
    connect(this, &WorkerThread::setTopicEnabled_signal, c, &Client::setTopicEnabled, queued);
    connect(this, &WorkerThread::setJsonWithDataTopicEnabled_signal, c,
            &Client::set_json_message_with_data_topic_Enabled, queued);
    connect(this, &WorkerThread::set_shutdown_signal, c, &Client::set_set_shutdown, queued);

    started.release();
    exec();

    client.storeRelease(nullptr);
    delete c;
}

// --- Connection control ------------------------------------------------------------------

void WorkerThread::connectToServer(bool isBlocking)
{
    Client *c = client.loadAcquire();
    if (!c)
        return;
    // The worker thread would wait for the data mutex this thread holds: refuse.
    if (isBlocking && reportInsideCallback("a blocking connect"))
        return;
    if (!c->connectToServer(isBlocking) && isBlocking)
        throw VeldoException("The connection has been refused.");
}

void WorkerThread::disconnectFromServer()
{
    Client *c = client.loadAcquire();
    if (!c || reportInsideCallback("a disconnect"))
        return;
    c->disconnectFromServer();
}

void WorkerThread::setAddress(const QString &address)
{
    if (Client *c = client.loadAcquire())
        c->setAddress(address);
}

const char *WorkerThread::address()
{
    Client *c = client.loadAcquire();
    return c ? c->address() : "";
}

bool WorkerThread::isConnected() const
{
    Client *c = client.loadAcquire();
    return c && c->isConnected();
}

void WorkerThread::setName(const QString &name)
{
    Client *c = client.loadAcquire();
    if (!c)
        return;
    emit c->setName_signal(name.isEmpty() ? QStringLiteral("zel::veldo::api2 %1 - ").arg(number)
                                                    + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                              : name);
}

void WorkerThread::setMultiThreadedSerializationEnabled(bool enabled)
{
    if (Client *c = client.loadAcquire())
        emit c->setMultiThreadedSerializationEnabled_signal(enabled);
}

void WorkerThread::setLocalIPCEnabled(bool enabled)
{
    if (Client *c = client.loadAcquire())
        emit c->setLocalIPCEnabled_signal(enabled);
}

// --- Connection events -------------------------------------------------------------------

void WorkerThread::queueEvent(comevent::Event *event)
{
    QMutexLocker locker(&dataMutex);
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
            case comevent::Event::Disconnected:
                owner->connectionClosedEvent();
                break;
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

template <typename R, typename Store>
void WorkerThread::store(quint32 &counter, const QList<R *> &list, Store storeOne)
{
    QMutexLocker locker(&dataMutex);
    ++counter;
    const QList<R *> readers = list;
    for (R *reader : readers)
        storeOne(reader);
}

template <typename R, typename Apply>
void WorkerThread::applyPass(quint32 &counter, const QList<R *> &list, Apply applyOne)
{
    QMutexLocker locker(&dataMutex);
    if (counter == 0)
        return;
    const QList<R *> readers = list;
    for (R *reader : readers)
        applyOne(reader);
    counter = 0;
}

void WorkerThread::on_parameters_changed(const QVariantMap &values)
{
    store(parametersChanges, parameterReaders, [&](ParameterReader *r) { r->store(values); });
}

void WorkerThread::on_battery_changed(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                                      const QString &batteryType, bool batteryLow, int batteryLowShutdownCounter)
{
    store(batteryChanges, batteryReaders, [&](PowerManagementReader *r) {
        r->store(battery_voltage, system_current, ext_power, num_chargers, batteryType, batteryLow,
                 batteryLowShutdownCounter);
    });
}

void WorkerThread::on_pose_changed(double x, double y, double phi, double errx, double erry, double errphi,
                                   uint sequence)
{
    store(poseChanges, poseReaders, [&](PoseReader *r) { r->store(x, y, phi, errx, erry, errphi, sequence); });
}

void WorkerThread::on_set_digital_output_changed(uint index, bool state)
{
    store(digitalOutputChanges, digitalOutputReaders, [&](DigitalOutputReaderReader *r) { r->storeValue(index, state); });
}

void WorkerThread::on_set_digital_output_array_changed(const QVector<bool> &values)
{
    store(digitalOutputChanges, digitalOutputReaders, [&](DigitalOutputReaderReader *r) { r->storeValues(values); });
}

void WorkerThread::processEvents()
{
    processComEvents();

    // Marks this thread as inside this connection's data callbacks, for the callback guard.
    struct Applying
    {
        const WorkerThread *previous;
        explicit Applying(const WorkerThread *self) : previous(applyingConnection) { applyingConnection = self; }
        ~Applying() { applyingConnection = previous; }
    } applying(this);

    const auto apply = [](auto *reader) { reader->apply(); };
    applyPass(parametersChanges, parameterReaders, apply);
    applyPass(batteryChanges, batteryReaders, apply);
    applyPass(poseChanges, poseReaders, apply);
    applyPass(digitalOutputChanges, digitalOutputReaders, apply);
}

// --- Registration ------------------------------------------------------------------------

bool WorkerThread::insideDataCallback() const
{
    return applyingConnection == this;
}

bool WorkerThread::reportInsideCallback(const char *what) const
{
#ifdef ZEL_API2_CALLBACK_GUARD
    if (insideDataCallback()) {
        qCritical("zel::veldo::api2: %s on connection %u from inside one of its data callbacks would deadlock",
                  what, number);
        return true;
    }
#else
    Q_UNUSED(what)
#endif
    return false;
}

void WorkerThread::switchTopics(const Topics &topics, bool enable)
{
    for (const QString &name : topics.names)
        emit setTopicEnabled_signal(name, enable);
    for (int channel : topics.channels)
        emit setJsonWithDataTopicEnabled_signal(channel, enable);
}

// Inside one of this connection's data callbacks the calling thread already holds the data
// mutex (it is not recursive); the guard reports the misuse and goes on without locking again.
template <typename R, typename I>
void WorkerThread::addReader(QList<R *> &list, I *reader, const Topics &topics)
{
    const bool inside = reportInsideCallback("registering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    if (list.isEmpty())
        switchTopics(topics, true);
    list.append(reader);
}

template <typename R, typename I>
void WorkerThread::removeReader(QList<R *> &list, I *reader, const Topics &topics)
{
    const bool inside = reportInsideCallback("unregistering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    list.removeAll(reader);
    if (list.isEmpty())
        switchTopics(topics, false);
}

namespace {
const char *const ParametersTopic = "parameters";
const char *const PoseTopic = "pose";
const char *const BatteryTopic = "battery";
}

void WorkerThread::addParameterReader(OmniDriveImpl *reader)
{
    addReader(parameterReaders, reader, {{QLatin1String(ParametersTopic)}, {}});
}

void WorkerThread::removeParameterReader(OmniDriveImpl *reader)
{
    removeReader(parameterReaders, reader, {{QLatin1String(ParametersTopic)}, {}});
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

// --- Send operations ---------------------------------------------------------------------

void WorkerThread::set_omnidrive(float vx, float vy, float omega)
{
    emit set_omnidrive_signal(vx, vy, omega);
}

void WorkerThread::set_shutdown()
{
    emit set_shutdown_signal(true);
}

} // namespace api2
} // namespace veldo
} // namespace zel
