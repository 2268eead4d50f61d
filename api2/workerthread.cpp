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

// The connection whose data callbacks are running in this thread, for the callback guard.
thread_local const WorkerThread *applyingConnection = nullptr;

const int MaxQueuedEvents = 1000;

// Marks this thread as inside a connection's data callbacks, for the callback guard.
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
    connect(c, &Client::smartdockingvis_changed, this, &WorkerThread::on_smartdockingvis_changed, direct);
    connect(c, &Client::json_message_with_data_changed, this, &WorkerThread::on_json_message_with_data_changed, direct);
    // Cameras 0 to 3, each with its own four topics and counters.
    struct CameraSignals
    {
        void (Client::*image)(const QByteArray &, uint, uint, uint, const QString &);
        void (Client::*capabilities)(const QString &, const QMap<QString, QVector<QSize>> &, const QStringList &);
        void (Client::*settings)(uint, uint, const QString &);
        void (Client::*calibration)(const QVector<double> &);
    };
    static const CameraSignals cameraSignals[Devices] = {
        {&Client::image0_changed, &Client::camera0_capabilities_changed, &Client::camera0_settings_changed,
         &Client::camera0_calibration_changed},
        {&Client::image1_changed, &Client::camera1_capabilities_changed, &Client::camera1_settings_changed,
         &Client::camera1_calibration_changed},
        {&Client::image2_changed, &Client::camera2_capabilities_changed, &Client::camera2_settings_changed,
         &Client::camera2_calibration_changed},
        {&Client::image3_changed, &Client::camera3_capabilities_changed, &Client::camera3_settings_changed,
         &Client::camera3_calibration_changed},
    };
    for (int n = 0; n < Devices; ++n) {
        connect(c, cameraSignals[n].image, this,
                [this, n](const QByteArray &data, uint width, uint height, uint step, const QString &format) {
                    store(imageChanges[n], cameraReaders[n],
                          [&](CameraReader *r) { r->storeImage(data, width, height, step, format); });
                }, direct);
        connect(c, cameraSignals[n].capabilities, this,
                [this, n](const QString &name, const QMap<QString, QVector<QSize>> &offered, const QStringList &controls) {
                    store(cameraCapabilitiesChanges[n], cameraReaders[n],
                          [&](CameraReader *r) { r->storeCapabilities(name, offered, controls); });
                }, direct);
        connect(c, cameraSignals[n].settings, this, [this, n](uint width, uint height, const QString &format) {
            store(cameraSettingsChanges[n], cameraReaders[n],
                  [&](CameraReader *r) { r->storeSettings(width, height, format); });
        }, direct);
        connect(c, cameraSignals[n].calibration, this, [this, n](const QVector<double> &values) {
            store(cameraCalibrationChanges[n], cameraReaders[n], [&](CameraReader *r) { r->storeCalibration(values); });
        }, direct);
    }
    // Laser scanners 0 to 3.
    static void (Client::*const scanSignals[Devices])(const QVector<float> &, const QVector<float> &,
                                                     const QVariantMap &) = {
        &Client::scan0_changed, &Client::scan1_changed, &Client::scan2_changed, &Client::scan3_changed};
    for (int n = 0; n < Devices; ++n) {
        connect(c, scanSignals[n], this,
                [this, n](const QVector<float> &ranges, const QVector<float> &intensities, const QVariantMap &parameters) {
                    store(scanChanges[n], laserReaders[n],
                          [&](LaserRangeFinderReader *r) { r->store(ranges, intensities, parameters); });
                }, direct);
    }
    // The fleet topics: each stores into its own slot of the fleet readers, with its own counter.
    connect(c, &Client::mclayout_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[0], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mclayout(data); });
    }, direct);
    connect(c, &Client::mcstatus_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[1], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mcstatus(data); });
    }, direct);
    connect(c, &Client::pathnetwork_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[2], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_pathnetwork(data); });
    }, direct);
    connect(c, &Client::localizationMode_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[3], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_localizationMode(data); });
    }, direct);
    connect(c, &Client::smartlog_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[4], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartlog(data); });
    }, direct);
    connect(c, &Client::smartnavigationplan_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[5], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartnavigationplan(data); });
    }, direct);
    connect(c, &Client::smartlocations_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[6], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartlocations(data); });
    }, direct);
    connect(c, &Client::smartstations_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[7], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartstations(data); });
    }, direct);
    connect(c, &Client::smartrobotinfo_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[8], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartrobotinfo(data); });
    }, direct);
    connect(c, &Client::smartmyrobotid_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[9], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartmyrobotid(data); });
    }, direct);
    connect(c, &Client::smartjoblist_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[10], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_smartjoblist(data); });
    }, direct);
    connect(c, &Client::mapDir_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[11], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mapDir(data); });
    }, direct);
    connect(c, &Client::fleetcom_response_changed, this, [this](const QByteArray &data) {
        store(ambrix4Changes[13], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_fleetcom_response(data); });
    }, direct);
    connect(c, &Client::mapDir_response_changed, this, [this](const QByteArray &json, const QByteArray &data) {
        store(ambrix4Changes[14], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mapDir_response(json, data); });
    }, direct);
    connect(c, &Client::map_changed, this, [this](const QByteArray &image, int w, int h, float res, float ox, float oy) {
        store(ambrix4Changes[15], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_map(image, w, h, res, ox, oy); });
    }, direct);
    connect(c, &Client::mapPlanner_changed, this, [this](const QByteArray &image, int w, int h, float res, float ox, float oy) {
        store(ambrix4Changes[16], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mapPlanner(image, w, h, res, ox, oy); });
    }, direct);

    const auto queued = Qt::QueuedConnection;
    connect(this, &WorkerThread::set_omnidrive_signal, c, &Client::set_omnidrive, queued);
    connect(this, &WorkerThread::setTopicEnabled_signal, c, &Client::setTopicEnabled, queued);
    connect(this, &WorkerThread::setJsonWithDataTopicEnabled_signal, c,
            &Client::set_json_message_with_data_topic_Enabled, queued);
    connect(this, &WorkerThread::set_shutdown_signal, c, &Client::set_set_shutdown, queued);
    connect(this, &WorkerThread::set_fleetcom_request_signal, c, &Client::set_fleetcom_request, queued);
    connect(this, &WorkerThread::set_mapDir_request_signal, c, &Client::set_mapDir_request, queued);
    connect(this, &WorkerThread::set_pathnetwork_edited_signal, c, &Client::set_pathnetwork_edited, queued);
    connect(this, &WorkerThread::set_mapPlannerEdited_signal, c, &Client::set_mapPlannerEdited, queued);
    connect(this, &WorkerThread::set_json_message_with_data_signal, c, &Client::set_json_message_with_data, queued);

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

void WorkerThread::on_smartdockingvis_changed(const QByteArray &jsonData)
{
    store(dockingChanges, dockingReaders, [&](SmartDockingVisReader *r) { r->store(jsonData); });
}

void WorkerThread::on_json_message_with_data_changed(int topic, const QByteArray &jsonData, const QByteArray &data)
{
    const auto pair = [&](JsonPairReader *r) { r->store(jsonData, data); };
    switch (topic) {
    case 0:
        store(responseChanges, plannerReaders, [&](SmartNavigationPlannerReader *r) { r->storeResponse(jsonData, data); });
        break;
    case 1: store(cdlChanges, cdlReaders, pair); break;
    case 2: store(personTrackerChanges, personTrackerReaders, pair); break;
    case 4: store(smartLogChanges, smartLogReaders, pair); break;
    case 32:
        store(planChanges, plannerReaders, [&](SmartNavigationPlannerReader *r) { r->storePlan(jsonData, data); });
        break;
    case 34: store(customVisChanges, customVisReaders, pair); break;
    case 35:
        store(ambrix4Changes[12], ambrix4Readers, [&](Ambrix4Reader *r) { r->store_mapDirWithData(jsonData, data); });
        break;
    case 36:
        store(costMapChanges, plannerReaders, [&](SmartNavigationPlannerReader *r) { r->storeCostMap(jsonData, data); });
        break;
    default:
        // Channels nobody in this process reads (3 among them) are dropped.
        break;
    }
}

void WorkerThread::processEvents()
{
    processComEvents();

    Applying applying(this);

    const auto apply = [](auto *reader) { reader->apply(); };
    applyPass(parametersChanges, parameterReaders, apply);
    for (int n = 0; n < Devices; ++n) {
        applyPass(imageChanges[n], cameraReaders[n], [](CameraReader *r) { r->applyImage(); });
        applyPass(cameraCapabilitiesChanges[n], cameraReaders[n], [](CameraReader *r) { r->applyCapabilities(); });
        applyPass(cameraSettingsChanges[n], cameraReaders[n], [](CameraReader *r) { r->applySettings(); });
        applyPass(cameraCalibrationChanges[n], cameraReaders[n], [](CameraReader *r) { r->applyCalibration(); });
    }
    for (int n = 0; n < Devices; ++n)
        applyPass(scanChanges[n], laserReaders[n], apply);
    applyPass(batteryChanges, batteryReaders, apply);
    applyPass(poseChanges, poseReaders, apply);
    applyPass(dockingChanges, dockingReaders, apply);
    using A = Ambrix4Reader;
    static void (A::*const ambrix4Apply[Ambrix4Topics])() = {
        &A::apply_mclayout,
        &A::apply_mcstatus,
        &A::apply_pathnetwork,
        &A::apply_localizationMode,
        &A::apply_smartlog,
        &A::apply_smartnavigationplan,
        &A::apply_smartlocations,
        &A::apply_smartstations,
        &A::apply_smartrobotinfo,
        &A::apply_smartmyrobotid,
        &A::apply_smartjoblist,
        &A::apply_mapDir,
        &A::apply_mapDirWithData,
        &A::apply_fleetcom_response,
        &A::apply_mapDir_response,
        &A::apply_map,
        &A::apply_mapPlanner,
    };
    for (int i = 0; i < Ambrix4Topics; ++i)
        applyPass(ambrix4Changes[i], ambrix4Readers, [i](A *r) { (r->*ambrix4Apply[i])(); });
    applyPass(planChanges, plannerReaders, [](SmartNavigationPlannerReader *r) { r->applyPlan(); });
    applyPass(responseChanges, plannerReaders, [](SmartNavigationPlannerReader *r) { r->applyResponse(); });
    applyPass(costMapChanges, plannerReaders, [](SmartNavigationPlannerReader *r) { r->applyCostMap(); });
    applyPass(cdlChanges, cdlReaders, apply);
    applyPass(customVisChanges, customVisReaders, apply);
    applyPass(personTrackerChanges, personTrackerReaders, apply);
    applyPass(smartLogChanges, smartLogReaders, apply);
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
    const bool inside = reportInsideCallback("registering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    QList<CameraReader *> &list = cameraReaders[cameraNumber];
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
    const bool inside = reportInsideCallback("unregistering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    for (unsigned int n = 0; n < unsigned(Devices); ++n) {
        QList<CameraReader *> &list = cameraReaders[n];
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
    const bool inside = reportInsideCallback("registering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    QList<LaserRangeFinderReader *> &list = laserReaders[laserNumber];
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
    const bool inside = reportInsideCallback("unregistering a component");
    QMutexLocker locker(inside ? nullptr : &dataMutex);
    for (unsigned int n = 0; n < unsigned(Devices); ++n) {
        QList<LaserRangeFinderReader *> &list = laserReaders[n];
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
