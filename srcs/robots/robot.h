#pragma once

#include "srcs/base/logging.h"
#include "srcs/robots/navigationplanpoint.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class Person;
class Pose;
class RobotCom;

// One robot of the fleet: what the fleet master says about it, what the robot reports over
// its own connection, and the display switches the scene sets on it. Data from the robot
// arrive from its RobotCom through queued connections, so the slots run outside that
// connection's event processing.
class Robot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double batteryVoltage READ batteryVoltage NOTIFY batteryVoltageChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(bool hasUIElement READ hasUIElement WRITE setHasUIElement NOTIFY hasUIElementChanged)
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(Pose *pose READ pose WRITE setPoseObject NOTIFY poseChanged)
    Q_PROPERTY(bool scanEnabled READ scanEnabled WRITE setScanEnabled NOTIFY scanEnabledChanged)
    Q_PROPERTY(bool showImage0 READ showImage0 WRITE setShowImage0 NOTIFY showImage0Changed)
    Q_PROPERTY(bool costMapEnabled READ costMapEnabled WRITE setCostMapEnabled NOTIFY costMapEnabledChanged)
    Q_PROPERTY(int kioskMode READ kioskMode WRITE setKioskMode NOTIFY kioskModeChanged)
    Q_PROPERTY(SmartRobotState smartRobotState READ smartRobotState NOTIFY smartRobotStateChanged)
    Q_PROPERTY(SmartRobotTimeliness smartRobotTimeliness READ smartRobotTimeliness NOTIFY smartRobotTimelinessChanged)
    Q_PROPERTY(SmartFleetType smartFleetType READ smartFleetType NOTIFY smartFleetTypeChanged)
    Q_PROPERTY(QVariant carrotPoint READ carrotPoint NOTIFY carrotPointChanged)
    Q_PROPERTY(bool redLamp READ redLamp WRITE setRedLamp NOTIFY redLampChanged)
    Q_PROPERTY(bool yellowLamp READ yellowLamp WRITE setYellowLamp NOTIFY yellowLampChanged)
    Q_PROPERTY(bool greenLamp READ greenLamp WRITE setGreenLamp NOTIFY greenLampChanged)
    Q_PROPERTY(double costMapRadius READ costMapRadius WRITE setCostMapRadius NOTIFY costMapRadiusChanged)
    Q_PROPERTY(QString jobErrorMessage READ jobErrorMessage WRITE setJobErrorMessage NOTIFY jobErrorMessageChanged)
    Q_PROPERTY(QString jobStateMessage READ jobStateMessage WRITE setJobStateMessage NOTIFY jobStateMessageChanged)
    Q_PROPERTY(bool centerViewOnRobot READ centerViewOnRobot WRITE setCenterViewOnRobot NOTIFY centerViewOnRobotChanged)
    // False until the robot's first pose: drawings in the robot's own frame wait for it.
    Q_PROPERTY(bool hasPose READ hasPose NOTIFY hasPoseChanged)

public:
    // A fixed underlying type: the fleet may send any combination of bits.
    enum SmartRobotState : int {
        SmartRobotState_Init = 0,
        SmartRobotState_Idle = 1,
        SmartRobotState_Busy = 2,
        SmartRobotState_FreeNavigation = 4,
        SmartRobotState_PathNavigation = 8,
        SmartRobotState_SafetyField_Entered = 16,
        SmartRobotState_Error = 32,
        SmartRobotState_Docking = 64,
        SmartRobotState_Undocking = 128,
        SmartRobotState_OutOfService = 256,
    };
    Q_ENUM(SmartRobotState)
    enum SmartRobotTimeliness : int {
        SmartRobotTimeliness_Neutral = 0,
        SmartRobotTimeliness_Intime = 1,
        SmartRobotTimeliness_Delayed = 2,
    };
    Q_ENUM(SmartRobotTimeliness)
    enum SmartFleetType : int {
        SmartFleetType_Slave = 0,
        SmartFleetType_Master = 1,
    };
    Q_ENUM(SmartFleetType)
    enum KioskModeType : int {
        KioskModeType_None = 0,
        KioskModeType_Front = 1,
    };
    Q_ENUM(KioskModeType)

    // When the robot's own connection is opened: at once, or by openConnection() (the fleet
    // controller opens those of a large table a few at a time).
    enum class Connection { OpenNow, OpenLater };

    explicit Robot(int id, QObject *parent = nullptr, Connection connection = Connection::OpenNow);
    ~Robot() override;

    double batteryVoltage() const { return m_batteryVoltage; }
    int id() const { return m_id; }
    bool hasUIElement() const { return m_hasUIElement; }
    void setHasUIElement(bool hasUIElement);
    // "na" while the robot has no address.
    QString address() const;
    // A numeric IPv4 address with an optional port; anything else is refused with a log line
    // and leaves the robot without a connection. The same address again changes nothing.
    void setAddress(const QString &address);
    Pose *pose() const { return m_pose; }
    void setPoseObject(Pose *pose);
    bool scanEnabled() const;
    void setScanEnabled(bool enabled);
    bool showImage0() const;
    void setShowImage0(bool show);
    bool costMapEnabled() const;
    void setCostMapEnabled(bool enabled);
    int kioskMode() const { return m_kioskMode; }
    void setKioskMode(int mode);
    SmartRobotState smartRobotState() const { return SmartRobotState(m_smartRobotState); }
    void setSmartRobotState(int state);
    SmartRobotTimeliness smartRobotTimeliness() const { return SmartRobotTimeliness(m_smartRobotTimeliness); }
    void setSmartRobotTimeliness(int timeliness);
    SmartFleetType smartFleetType() const { return SmartFleetType(m_smartFleetType); }
    void setSmartFleetType(int type);
    QVariant carrotPoint() const { return m_carrotPoint; }
    bool redLamp() const { return m_redLamp; }
    bool yellowLamp() const { return m_yellowLamp; }
    bool greenLamp() const { return m_greenLamp; }
    double costMapRadius() const { return m_costMapRadius; }
    void setCostMapRadius(double radius);
    // The fleet's texts, cut to MaxShownText characters: the scene shows them whole.
    QString jobErrorMessage() const { return m_jobErrorMessage; }
    void setJobErrorMessage(const QString &text);
    QString jobStateMessage() const { return m_jobStateMessage; }
    void setJobStateMessage(const QString &text);
    bool centerViewOnRobot() const { return m_centerViewOnRobot; }
    void setCenterViewOnRobot(bool center);
    bool hasPose() const { return m_hasPose; }

    QImage image0() const { return m_image0; }
    QImage costMapImage() const { return m_costMapImage; }
    RobotCom *robotCom() const { return m_robotCom; }
    // Opens the robot's own connection (threads, socket) to the address it holds; once only.
    void openConnection();
    bool isConnectionOpen() const;

    Q_INVOKABLE void setPose(double x, double y, double phi);
    // Driving by hand (RobotCom::drive): a drive command of a drag under way, and the stop
    // that ends it. False when the robot's connection could not take it: nothing was sent.
    Q_INVOKABLE bool setVelocity(float vx, float vy, float omega);
    Q_INVOKABLE bool stop();
    // The power-off request, the log list and a log download go only while the robot's own
    // connection is up; otherwise nothing is sent, now or later, and the operator is told.
    Q_INVOKABLE void poweroff();
    Q_INVOKABLE QVariantList navigationPlan() const;
    Q_INVOKABLE QVariantList smartPersonTrackerData() const;
    Q_INVOKABLE void getLogList();
    Q_INVOKABLE void downloadLog(const QString &type, const QString &logName);
    Q_INVOKABLE void stopLogAction();

signals:
    void poseChanged();
    void originChanged(QPointF origin);
    void rotationChanged(double rotation);
    void batteryVoltageChanged(double voltage);
    void idChanged(int id);
    void hasUIElementChanged(bool hasUIElement);
    void addressChanged(QString address);
    void scanEnabledChanged(bool enabled);
    void scanPointsChanged(QVariantList scanPoints, QVariantList intensities);
    void showInfoChanged(bool showInfo);
    void showImage0Changed(bool showImage0);
    void costMapEnabledChanged();
    void image0Changed();
    void smartRobotStateChanged(int smartRobotState);
    void smartRobotTimelinessChanged(int smartRobotTimeliness);
    void smartFleetTypeChanged(int smartFleetType);
    void navigationPlanChanged();
    void carrotPointChanged();
    void kioskModeChanged();
    void costMapChanged(double offsetx, double offsety, double resolution);
    void redLampChanged();
    void yellowLampChanged();
    void greenLampChanged();
    void costMapRadiusChanged();
    void jobErrorMessageChanged();
    void jobStateMessageChanged();
    void smartPersonTrackerDataChanged();
    void centerViewOnRobotChanged();
    void logListChanged(QVariantList logList);
    void downloadLogStatusChanged(QVariantMap status);
    // The running log download ended without a last status: its connection ended.
    void downloadLogEnded();
    void removed();
    void hasPoseChanged();
    // The console ended the drag under way (the robot's address changed): the overlay stops
    // driving until a new press.
    void dragInterrupted();

public slots:
    void setApi2Pose(double x, double y, double phi, double errx, double erry, double errphi, uint sequence);
    void setPowerManagementReadings(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                                    QString batteryType, bool batteryLow, int batteryLowShutdownCounter);
    void setScanPoints(QVariantList scanPoints, QVariantList intensities);
    void setImage0(QImage image);
    void setSmartDockingVis(QByteArray data);
    void setNavigationPlan(NavigationPlan data);
    void setCarrotPoint(QPointF point);
    void setCostMap(QImage image, QVariantMap parameters);
    void setRedLamp(bool on);
    void setYellowLamp(bool on);
    void setGreenLamp(bool on);
    void setSmartPersonTrackerData(QByteArray jsonData, QByteArray payloadData);

private:
    // True while the robot's own connection is up; otherwise `what` is not sent, which is
    // logged and told.
    bool reachable(const char *what) const;
    void clearPersons();
    void takePose(double x, double y, double phi);

    double m_batteryVoltage = 0;
    const int m_id;
    bool m_hasUIElement = false;
    Pose *m_pose;
    int m_smartRobotState = SmartRobotState_Busy;
    int m_smartRobotTimeliness = SmartRobotTimeliness_Neutral;
    int m_smartFleetType = SmartFleetType_Slave;
    QImage m_image0;
    NavigationPlan m_navigationPlan;
    QPointF m_carrotPoint;
    int m_kioskMode = KioskModeType_None;
    QImage m_costMapImage;
    RobotCom *m_robotCom;
    bool m_redLamp = false;
    bool m_yellowLamp = false;
    bool m_greenLamp = false;
    double m_costMapRadius = 2.0;
    QString m_jobErrorMessage;
    QString m_jobStateMessage;
    RepeatedWarning m_longJobText;
    QList<Person *> m_persons;
    bool m_centerViewOnRobot = false;
    bool m_hasPose = false;
};

// The names of the state's bits in ascending order, joined by "|"; empty for none.
QString smartRobotStateToString(Robot::SmartRobotState state);
