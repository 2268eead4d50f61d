#pragma once

#include "api2/camera.h"
#include "api2/com.h"
#include "api2/customvis.h"
#include "api2/digitaloutputreader.h"
#include "api2/laserrangefinder.h"
#include "api2/omnidrive.h"
#include "api2/pose.h"
#include "api2/powermanagement.h"
#include "api2/shutdown.h"
#include "api2/smartcdl.h"
#include "api2/smartdockingvis.h"
#include "api2/smartpersontracker.h"
#include "srcs/base/logging.h"
#include "srcs/robots/navigationplanpoint.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PeerImageDecoder;
class PixelBudget;
class QTimer;
class Robot;
class VeldoSmartLog;
class VeldoSmartNavigationPlanner;

// The console's own connection to one robot's server, owned by its Robot. It drives the
// connection's event processing from a 50 ms timer that every open robot connection shares,
// turns every component callback into a signal (which the robot receives queued) or a call of
// the debug-drawing registry, and reconnects one second after a connection closes. The scan
// and camera components exist only while their switches are on, so their topics flow only
// then.
//
// The connection itself (its worker and connection threads, their wakeup descriptors and the
// socket) is made by open(), not by the constructor: a fleet controller that takes a large
// robot table makes every robot at once but opens their connections a few at a time. Until
// then the address and the switches are only stored, and commands are refused like those to a
// robot that is not connected.
class RobotCom : public QObject
{
    Q_OBJECT

public:
    // The scene draws a scan's first 600 points (its pool of scan points), and nothing else
    // reads them: points beyond are not kept.
    static constexpr int MaxScanPoints = 600;
    // Real scanners send a few thousand ranges a scan (3600 at 0.1 degree all around); a scan
    // of more is not a scanner's and is refused.
    static constexpr unsigned MaxScanRanges = 100000;

    // The components: each hands its callback to its owner.
    class VeldoCom : public zel::veldo::api2::Com
    {
    public:
        explicit VeldoCom(RobotCom *owner);
        void connectedEvent() override;
        void connectionClosedEvent() override;
        // What the connection's thread reports goes to the robot's connection log.
        void errorEvent(const char *errorString) override;
        void logEvent(const char *message, int level) override;

    private:
        RobotCom *owner;
    };
    class VeldoPose : public zel::veldo::api2::Pose
    {
    public:
        VeldoPose(const zel::veldo::api2::ComId &id, RobotCom *owner);
        // phi arrives in radians and leaves in degrees.
        void poseEvent(double x, double y, double phi, double errx, double erry, double errphi,
                       unsigned int sequence) override;

    private:
        RobotCom *owner;
    };
    class VeldoPowerManagement : public zel::veldo::api2::PowerManagement
    {
    public:
        VeldoPowerManagement(const zel::veldo::api2::ComId &id, RobotCom *owner);
        void readingsEvent(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                           const char *batteryType, bool batteryLow, int batteryLowShutdownCounter) override;

    private:
        RobotCom *owner;
    };
    class VeldoLaserrangeFinder : public zel::veldo::api2::LaserRangeFinder
    {
    public:
        VeldoLaserrangeFinder(const zel::veldo::api2::ComId &id, RobotCom *owner);
        // Points in the scanner's frame; a range within 5 cm of the maximum is no hit. Only
        // the first MaxScanPoints points are kept, and a scan of more than MaxScanRanges
        // ranges is refused with a counted warning.
        void scanEvent(const zel::veldo::api2::LaserRangeFinderReadings &scan) override;

    private:
        RobotCom *owner;
    };
    class VeldoCamera : public zel::veldo::api2::Camera
    {
    public:
        VeldoCamera(const zel::veldo::api2::ComId &id, RobotCom *owner);
        // Raw 24-bit RGB rows when width is set, else the bytes of a JPEG file.
        void imageReceivedEvent(const unsigned char *data, unsigned int dataSize, unsigned int width,
                                unsigned int height, unsigned int step) override;

    private:
        RobotCom *owner;
    };
    class VeldoOmniDrive : public zel::veldo::api2::OmniDrive
    {
    public:
        // Commands only: nothing comes back to the owner.
        VeldoOmniDrive(const zel::veldo::api2::ComId &id, RobotCom *owner);
    };
    class VeldoSmartDockingVis : public zel::veldo::api2::SmartDockingVis
    {
    public:
        VeldoSmartDockingVis(const zel::veldo::api2::ComId &id, RobotCom *owner);
        void smartdockingvisEvent(const char *jsonData, const unsigned int jsonDataSize) override;

    private:
        RobotCom *owner;
    };
    class VeldoSmartCdl : public zel::veldo::api2::SmartCdl
    {
    public:
        VeldoSmartCdl(const zel::veldo::api2::ComId &id, RobotCom *owner);
        void smartCdlEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                           const unsigned int dataSize) override;

    private:
        // What the last document that parsed said. A robot that stands still sends the same
        // bytes again and again; they are read once.
        struct Reading
        {
            QPointF carrot;
            bool hasCorridor = false;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        };
        bool read(const QByteArray &json);

        RobotCom *owner;
        QByteArray lastJson;
        Reading last;
    };
    class VeldoCustomVis : public zel::veldo::api2::CustomVis
    {
    public:
        VeldoCustomVis(const zel::veldo::api2::ComId &id, RobotCom *owner);
        void customVisEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                            const unsigned int dataSize) override;

    private:
        RobotCom *owner;
    };
    class VeldoSmartPersonTracker : public zel::veldo::api2::SmartPersonTracker
    {
    public:
        VeldoSmartPersonTracker(const zel::veldo::api2::ComId &id, RobotCom *owner);
        void smartPersonTrackerEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                     const unsigned int dataSize) override;

    private:
        RobotCom *owner;
    };
    class VeldoDigitalOutputReader : public zel::veldo::api2::DigitalOutputReader
    {
    public:
        VeldoDigitalOutputReader(const zel::veldo::api2::ComId &id, RobotCom *owner);
        // The lamps are outputs 2 (red), 3 (yellow) and 4 (green) of a robot's eight.
        void valuesChangedEvent(const bool *values, unsigned int size) override;

    private:
        RobotCom *owner;
    };

    RobotCom(Robot *robot, int robotId);
    ~RobotCom() override;

    // A copy of the bytes a component callback hands over (which may be a null pointer).
    static QByteArray bytesOf(const char *data, unsigned int size);
    // A view of the same bytes, valid during the callback only: for reading them there. What
    // the model keeps, or hands on queued, is a copy; a copy of a view would still point into
    // the robot API's memory. A peer's document may be a hundred megabytes.
    static QByteArray viewOf(const char *data, unsigned int size);

    int robotId() const { return m_robotId; }
    QString address() const { return m_address; }
    // Disconnects, stores the address and connects to it unless it is empty (once open). A
    // text that is not a numeric IPv4 address with an optional port is refused with a log line
    // and counts as no address. False when nothing changed.
    bool setAddress(const QString &address);
    // Makes the connection and its components' bindings, starts the event timer and connects
    // to the address held, if any. Does nothing the second time.
    void open();
    bool isOpen() const { return m_com != nullptr; }
    bool isConnected() const;
    bool isReconnectPending() const;
    // True while no camera frame is being decoded or waiting.
    bool isCameraIdle() const;
    // True while no cost-map document is being decoded or waiting.
    bool isCostMapIdle() const;

    bool isScanEnabled() const { return m_laserRangeFinder != nullptr; }
    // The decoded pixels of this robot's camera frame, cost map and drawings.
    PixelBudget &budget();
    const ConnectionLog &connectionLog() const { return m_connectionLog; }
    // Scans refused for their number of ranges.
    quint64 refusedScans() const { return m_refusedScan.count(); }
    void setScanEnabled(bool enabled);
    bool isCameraEnabled() const { return m_camera != nullptr; }
    void setCameraEnabled(bool enabled);
    bool costMapEnabled() const { return m_costMapEnabled; }
    void setCostMapEnabled(bool enabled) { m_costMapEnabled = enabled; }

    // Driving by hand. A drive command of a drag under way, and the stop that ends the drag:
    // handed to the connection when it can take them now; false otherwise, and then nothing
    // is sent, nor kept for later (counted in refusedDriveCommands()).
    bool drive(float vx, float vy, float omega);
    bool stopDrive();
    // Whether the last drive command this console handed to the robot over its connection was
    // a motion: the robot is owed a stop. It gets it before its connection closes (for an
    // address change, the robot's removal or the console's end), and as its first command
    // when its connection comes back while no drag is under way.
    bool isStopOwed() const { return m_stopOwed; }
    bool isDragUnderWay() const { return m_dragging; }
    quint64 refusedDriveCommands() const { return m_refusedDrive.count(); }
    // The console ends: a robot driven from here gets its stop, and its connection closes once
    // the stop is written or the deadline has passed. Nothing for a robot not driven.
    void endDriving(const QDeadlineTimer &deadline);
    // How long a connection that carried drive commands may take to write them when it closes.
    static constexpr unsigned int DriveWriteLimitMs = 200;

    // Null until open.
    zel::veldo::api2::ComId comId() const;
    VeldoOmniDrive *omniDrive() const { return m_omniDrive; }
    zel::veldo::api2::Shutdown *shutdown() const { return m_shutdown; }
    VeldoSmartLog *smartLog() const { return m_smartLog; }

    // The connection events, as the connection delivers them.
    void setConnected();
    void setDisconnected();

signals:
    void connected();
    void disconnected();
    void poseChanged(double x, double y, double phi, double errx, double erry, double errphi, uint sequence);
    void powerManagementReadingsChanged(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                                        QString batteryType, bool batteryLow, int batteryLowShutdownCounter);
    void scanChanged(QVariantList ranges, QVariantList intensities);
    void image0Changed(QImage image);
    void smartDockingVisChanged(QByteArray data);
    void navigationPlanChanged(NavigationPlan data);
    void carrotPointChanged(QPointF point);
    void costMapChanged(QImage image, QVariantMap parameters);
    void redLampChanged(bool on);
    void yellowLampChanged(bool on);
    void greenLampChanged(bool on);
    void smartPersonTrackerDataChanged(QByteArray jsonData, QByteArray payloadData);
    // Each log as the robot listed it, with "DATE", "NUMCRASHES", and "SHOWNNAME" and
    // "SHOWNTYPE": its name and type cut to what the scene shows ("NAME" and "TYPE" stay
    // whole, for the download).
    void logListChanged(QVariantList logList);
    // Its texts cut to what the scene shows.
    void downloadLogStatusChanged(QVariantMap status);
    // The drag under way was ended by the console, not by the operator (the robot's address
    // changed): nothing more goes to the robot until a new drag begins.
    void dragInterrupted();
    // The running download ended with the connection it ran on.
    void downloadLogEnded();

public slots:
    void on_comtimer_timeout();
    void on_reconnectTimer_timeout();
    void setCostMap(QImage image, QVariantMap parameters);

private:
    // Ends the connection: a robot owed a stop gets it first, and a connection that carried
    // drive commands closes once they are written (within the limit).
    void closeConnection(unsigned int writeLimitMs = DriveWriteLimitMs);
    // Hands the stop to the connection, when it takes it.
    bool sendStop();
    bool sendDrive(float vx, float vy, float omega);
    // Gives the fleet master's drawings back to the fleet connection when this robot took them.
    void handBackMasterDrawings();
    bool isFleetMasterAddress() const;
    void takeCameraFrame(const QImage &image);

    QTimer *m_reconnectTimer;
    QString m_address;
    VeldoCom *m_com = nullptr;
    VeldoPose *m_pose = nullptr;
    VeldoPowerManagement *m_powerManagement = nullptr;
    VeldoLaserrangeFinder *m_laserRangeFinder = nullptr;
    VeldoCamera *m_camera = nullptr;
    VeldoOmniDrive *m_omniDrive = nullptr;
    VeldoSmartDockingVis *m_smartDockingVis = nullptr;
    VeldoSmartNavigationPlanner *m_navigationPlanner = nullptr;
    VeldoSmartCdl *m_smartCdl = nullptr;
    VeldoCustomVis *m_customVis = nullptr;
    VeldoSmartPersonTracker *m_smartPersonTracker = nullptr;
    VeldoDigitalOutputReader *m_digitalOutputReader = nullptr;
    zel::veldo::api2::Shutdown *m_shutdown = nullptr;
    VeldoSmartLog *m_smartLog = nullptr;
    bool m_costMapEnabled = false;
    // Driving by hand (drive(), stopDrive()): a drag is under way; the last command handed
    // over was a motion; the connection carried drive commands since it was opened.
    bool m_dragging = false;
    bool m_stopOwed = false;
    bool m_carriedDrive = false;
    RepeatedWarning m_refusedDrive{lcRobots, "Robot not connected, drive command not sent:"};
    const int m_robotId;
    const QString m_corridorKey;
    // This robot's connection took the fleet master's drawings over.
    bool m_holdsMasterDrawings = false;
    // What the connection's thread reports: a command that failed there, and the story.
    ConnectionLog m_connectionLog;
    RepeatedWarning m_refusedAddress;
    RepeatedWarning m_badImage;
    RepeatedWarning m_refusedScan{lcRobots, "Laser scan refused, more ranges than any scanner sends:"};
    PeerImageDecoder *m_cameraDecoder;
    std::shared_ptr<PixelBudget> m_budget; // made on first use
};
