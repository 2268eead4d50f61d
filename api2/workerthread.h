#pragma once

#include "api2/comid.h"

#include <QAbstractSocket>
#include <QAtomicPointer>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

class Client;
class Com;
namespace comevent {
class Event;
}

class CameraImpl;
class CameraReader;
class LaserRangeFinderImpl;
class LaserRangeFinderReader;
class OmniDriveImpl;
class ParameterReader;
class PoseImpl;
class PoseReader;
class PowerManagementImpl;
class PowerManagementReader;
class DigitalOutputReaderImpl;
class DigitalOutputReaderReader;
class SmartDockingVisImpl;
class SmartDockingVisReader;
class Ambrix4Impl;
class Ambrix4Reader;
class SmartNavigationPlannerImpl;
class SmartNavigationPlannerReader;
class JsonPairReader;
class SmartCdlImpl;
class CustomVisImpl;
class SmartPersonTrackerImpl;
class SmartLogImpl;

// The thread that carries one connection. Its client lives in it; what the client receives is
// stored there into the readers of the bound components and counted per topic, and handed to
// the components in the application's thread by processEvents. A process-wide registry maps
// each identity to its worker thread.
class WorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkerThread(Com *owner);
    ~WorkerThread() override;

    // Throws VeldoException "Invalid comID" for an identity that names no running connection.
    static WorkerThread *instance(const ComId &id);
    // Stops every worker thread and drops the registry; the objects stay until their Com goes.
    static void stopAll();

    ComId id() const { return ComId(number); }

    // Connection control from the application's thread. Once the thread has ended (after
    // stopAll) there is no client, and these do nothing.
    void connectToServer(bool isBlocking);
    void disconnectFromServer();
    void setAddress(const QString &address);
    const char *address();
    bool isConnected() const;
    void setName(const QString &name);
    void setMultiThreadedSerializationEnabled(bool enabled);
    void setLocalIPCEnabled(bool enabled);

    // Delivery in the application's thread.
    void processEvents();
    void processComEvents();

    // Reader registration (application's thread). The first reader of a kind switches its
    // topics on, the last one switches them off.
    // Cameras: a reader that joins a camera already read on this connection gets the stored
    // capabilities, calibration and settings at once, in the calling thread.
    void addCameraReader(CameraImpl *reader, unsigned int cameraNumber);
    void removeCameraReader(CameraImpl *reader);
    // Laser scanners: a reader that joins a scanner already read here gets its scan at once.
    void addLaserRangeFinderReader(LaserRangeFinderImpl *reader, unsigned int laserNumber);
    void removeLaserRangeFinderReader(LaserRangeFinderImpl *reader);
    void addParameterReader(OmniDriveImpl *reader);
    void removeParameterReader(OmniDriveImpl *reader);
    void addPoseReader(PoseImpl *reader);
    void removePoseReader(PoseImpl *reader);
    void addPowerManagementReader(PowerManagementImpl *reader);
    void removePowerManagementReader(PowerManagementImpl *reader);
    void addDigitalOutputReader(DigitalOutputReaderImpl *reader);
    void removeDigitalOutputReader(DigitalOutputReaderImpl *reader);
    void addSmartDockingVisReader(SmartDockingVisImpl *reader);
    void removeSmartDockingVisReader(SmartDockingVisImpl *reader);
    void addAmbrix4Reader(Ambrix4Impl *reader);
    void removeAmbrix4Reader(Ambrix4Impl *reader);
    void addSmartNavigationPlannerReader(SmartNavigationPlannerImpl *reader);
    void removeSmartNavigationPlannerReader(SmartNavigationPlannerImpl *reader);
    void addSmartCdlReader(SmartCdlImpl *reader);
    void removeSmartCdlReader(SmartCdlImpl *reader);
    void addCustomVisReader(CustomVisImpl *reader);
    void removeCustomVisReader(CustomVisImpl *reader);
    void addSmartPersonTrackerReader(SmartPersonTrackerImpl *reader);
    void removeSmartPersonTrackerReader(SmartPersonTrackerImpl *reader);
    void addSmartLogReader(SmartLogImpl *reader);
    void removeSmartLogReader(SmartLogImpl *reader);
    // The fleet component's 17 topics, in the fleet component's order.
    void setAmbrix4TopicsEnabled(bool enable);

    // Send operations (application's thread): each only queues a request to the client.
    void set_omnidrive(float vx, float vy, float omega);
    void set_shutdown();
    void set_fleetcom_request(const QString &message);
    void set_mapDir_request(const QByteArray &infoData, const QByteArray &data);
    void set_pathnetwork_edited(const QByteArray &pathnetwork);
    void set_mapPlannerEdited(const QByteArray &image);
    void set_json_message_with_data(int topic, const QByteArray &jsonData, const QByteArray &data);

    // Whether a data callback of this connection is running in the calling thread. Only
    // tracked where the callback guard is built in (ZEL_API2_CALLBACK_GUARD).
    bool insideDataCallback() const;

signals:
    void set_omnidrive_signal(float vx, float vy, float omega);
    void setTopicEnabled_signal(const QString &name, bool enable);
    void setJsonWithDataTopicEnabled_signal(int channel, bool enable);
    void set_shutdown_signal(bool shutdown);
    void set_fleetcom_request_signal(const QString &message);
    void set_mapDir_request_signal(const QByteArray &infoData, const QByteArray &data);
    void set_pathnetwork_edited_signal(const QByteArray &pathnetwork);
    void set_mapPlannerEdited_signal(const QByteArray &image, int width, int height, float resolution, float offsetx,
                                     float offsety);
    void set_json_message_with_data_signal(int topic, const QByteArray &jsonData, const QByteArray &data);

protected:
    void run() override;

private slots:
    void on_is_connected();
    void on_is_disconnected();
    void on_error(QAbstractSocket::SocketError socketError, const QString &errorString);
    void on_log(const QString &message, int level);
    void on_parameters_changed(const QVariantMap &values);
    void on_battery_changed(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                            const QString &batteryType, bool batteryLow, int batteryLowShutdownCounter);
    void on_pose_changed(double x, double y, double phi, double errx, double erry, double errphi, uint sequence);
    void on_set_digital_output_changed(uint index, bool state);
    void on_set_digital_output_array_changed(const QVector<bool> &values);
    void on_smartdockingvis_changed(const QByteArray &jsonData);
    void on_json_message_with_data_changed(int topic, const QByteArray &jsonData, const QByteArray &data);

private:
    // Names and JSON channels a kind switches together, in switch-on order.
    struct Topics
    {
        QStringList names;
        QList<int> channels;
    };

    void queueEvent(comevent::Event *event);
    void switchTopics(const Topics &topics, bool enable);
    bool reportInsideCallback(const char *what) const;

    template <typename R, typename I>
    void addReader(QList<R *> &list, I *reader, const Topics &topics);
    template <typename R, typename I>
    void removeReader(QList<R *> &list, I *reader, const Topics &topics);
    template <typename R, typename Store>
    void store(quint32 &counter, const QList<R *> &list, Store storeOne);
    template <typename R, typename Apply>
    void applyPass(quint32 &counter, const QList<R *> &list, Apply applyOne);

    const quint32 number;

    static const int Devices = 4;
    QList<CameraReader *> cameraReaders[Devices];
    QList<LaserRangeFinderReader *> laserReaders[Devices];
    QList<ParameterReader *> parameterReaders;
    QList<PowerManagementReader *> batteryReaders;
    QList<PoseReader *> poseReaders;
    QList<DigitalOutputReaderReader *> digitalOutputReaders;
    QList<SmartDockingVisReader *> dockingReaders;
    QList<Ambrix4Reader *> ambrix4Readers;
    QList<SmartNavigationPlannerReader *> plannerReaders;
    QList<JsonPairReader *> cdlReaders;
    QList<JsonPairReader *> customVisReaders;
    QList<JsonPairReader *> personTrackerReaders;
    QList<JsonPairReader *> smartLogReaders;

    Com *const owner;
    QAtomicPointer<Client> client;
    QSemaphore started;
    QMutex dataMutex;
    QList<comevent::Event *> events;

    quint32 imageChanges[Devices] = {};
    quint32 cameraCapabilitiesChanges[Devices] = {};
    quint32 cameraSettingsChanges[Devices] = {};
    quint32 cameraCalibrationChanges[Devices] = {};
    quint32 scanChanges[Devices] = {};
    quint32 parametersChanges = 0;
    quint32 batteryChanges = 0;
    quint32 poseChanges = 0;
    quint32 digitalOutputChanges = 0;
    quint32 dockingChanges = 0;
    static const int Ambrix4Topics = 17;
    quint32 ambrix4Changes[Ambrix4Topics] = {};
    quint32 planChanges = 0, responseChanges = 0, costMapChanges = 0;
    quint32 cdlChanges = 0, customVisChanges = 0, personTrackerChanges = 0, smartLogChanges = 0;
};

} // namespace api2
} // namespace veldo
} // namespace zel
