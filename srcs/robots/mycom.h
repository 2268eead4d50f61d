#pragma once

#include "api2/com.h"
#include "api2/customvis.h"
#include "srcs/base/logging.h"

#include <QObject>
#include <QString>

class QTimer;

// The console's one connection to the fleet master. The fleet component binds to it (it is
// the process's first connection); a 20 ms timer drives its event processing. It keeps the
// fleet master's address in the settings once a connection to it has succeeded, shows a
// three-state status, and takes the fleet master's own debug drawings for as long as no
// robot's connection goes to the fleet master's address.
class MyCom : public QObject, public zel::veldo::api2::Com
{
    Q_OBJECT
    Q_PROPERTY(int connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY serverAddressChanged)
    Q_PROPERTY(int masterRobotId READ masterRobotId WRITE setMasterRobotId NOTIFY masterRobotIdChanged)

public:
    enum Status { NotConnected = 0, Connecting = 1, Connected = 2 };

    // The fleet master's drawings, under robot id -1.
    class MyComCustomVis : public zel::veldo::api2::CustomVis
    {
    public:
        explicit MyComCustomVis(const zel::veldo::api2::ComId &id);
        void customVisEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                            const unsigned int dataSize) override;
    };

    explicit MyCom(QObject *parent = nullptr);
    ~MyCom() override;

    // The process's instance: the one made last and not yet destroyed.
    static MyCom *instance();

    int connectionStatus() const { return m_connectionStatus; }
    QString serverAddress() const;
    // Used by the next establishConnection; an open connection is not touched.
    void setServerAddress(const QString &address);
    int masterRobotId() const { return m_masterRobotId; }
    void setMasterRobotId(int id);
    // True while the fleet master's drawings come over this connection.
    bool takesFleetDrawings() const { return m_customVis != nullptr; }

    Q_INVOKABLE void establishConnection();
    Q_INVOKABLE void closeConnection();

    void connectedEvent() override;
    void connectionClosedEvent() override;
    // What the connection's thread reports: to the log (ConnectionLog), and a failed send to
    // the fleet master to the operator as well (FleetSendGate::takeConnectionReport).
    void errorEvent(const char *errorString) override;
    void logEvent(const char *message, int level) override;
    const ConnectionLog &log() const { return m_log; }

signals:
    void connectionStatusChanged(int connectionStatus);
    void serverAddressChanged(QString address);
    void masterRobotIdChanged();

public slots:
    void on_timer_timeout();

private:
    void setStatus(int status);

    QTimer *m_timer;
    int m_masterRobotId = -1;
    int m_connectionStatus = NotConnected;
    MyComCustomVis *m_customVis = nullptr;
    ConnectionLog m_log;
};
