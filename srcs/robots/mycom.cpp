#include "srcs/robots/mycom.h"

#include "srcs/drawings/debugobjects.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace {

QPointer<MyCom> current;

const QString AddressKey = QStringLiteral("address");
const int EventInterval = 20;

} // namespace

MyCom::MyComCustomVis::MyComCustomVis(const zel::veldo::api2::ComId &id)
    : CustomVis(id)
{
}

void MyCom::MyComCustomVis::customVisEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                           const unsigned int dataSize)
{
    // Views over the robot API's memory: the registry copies what it keeps.
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->loadData(-1, QByteArray::fromRawData(jsonData, jsonData ? int(jsonDataSize) : 0),
                           QByteArray::fromRawData(data, data ? int(dataSize) : 0));
}

MyCom::MyCom(QObject *parent)
    : QObject(parent)
    , Com("mycom", true, false)
    , m_timer(new QTimer(this))
    , m_log(lcFleet, QStringLiteral("fleet master"))
{
    current = this;
    m_customVis = new MyComCustomVis(id());
    m_timer->setInterval(EventInterval);
    connect(m_timer, &QTimer::timeout, this, &MyCom::on_timer_timeout);
    m_timer->start();
    setAddress(QSettings().value(AddressKey, QStringLiteral("127.0.0.1")).toString().toLatin1().constData());
}

MyCom::~MyCom()
{
    delete m_customVis;
    qCDebug(lcFleet) << "MyCom::~MyCom()";
}

MyCom *MyCom::instance()
{
    return current;
}

QString MyCom::serverAddress() const
{
    return QString::fromLatin1(address());
}

void MyCom::setServerAddress(const QString &address)
{
    if (address == serverAddress())
        return;
    setAddress(address.toLatin1().constData());
    emit serverAddressChanged(serverAddress());
}

void MyCom::setMasterRobotId(int id)
{
    qCDebug(lcFleet) << "MyCom::setMasterRobotId " << id;
    if (id == m_masterRobotId)
        return;
    m_masterRobotId = id;
    if (id >= 0) {
        delete m_customVis;
        m_customVis = nullptr;
    } else if (!m_customVis) {
        m_customVis = new MyComCustomVis(this->id());
    }
    emit masterRobotIdChanged();
}

void MyCom::establishConnection()
{
    if (isConnected())
        disconnectFromServer();
    setStatus(Connecting);
    connectToServer(false);
}

void MyCom::closeConnection()
{
    disconnectFromServer();
}

void MyCom::connectedEvent()
{
    setStatus(Connected);
    QSettings().setValue(AddressKey, serverAddress());
}

void MyCom::connectionClosedEvent()
{
    if (DebugObjects *drawings = DebugObjects::instance())
        drawings->clear(-1);
    setStatus(NotConnected);
    // Ends every robot's own connection and its reconnecting.
    if (RobotContainer *robots = RobotContainer::instance()) {
        const QMap<int, Robot *> all = robots->robotMap();
        for (Robot *robot : all)
            robot->setAddress(QString());
    }
}

void MyCom::errorEvent(const char *errorString)
{
    m_log.takeError(QString::fromLatin1(errorString));
}

void MyCom::logEvent(const char *message, int level)
{
    const QString line = QString::fromLatin1(message);
    m_log.take(line, level);
    FleetSendGate::instance()->takeConnectionReport(line);
}

void MyCom::on_timer_timeout()
{
    processEvents();
}

void MyCom::setStatus(int status)
{
    m_connectionStatus = status;
    emit connectionStatusChanged(status);
}
