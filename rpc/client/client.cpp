#include "rpc/client/client.h"

#include "rpc/client/serializer.h"
#include "rpc/client/socket.h"
#include "rpc/exception.h"
#include "rpc/messages.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <limits>

namespace zel {
namespace rpc {
namespace client {

Client::ConnectToHostEvent::ConnectToHostEvent(const QHostAddress &address, int port, quint32 msTimeout)
    : QEvent(QEvent::Type(ConnectToHostEventType))
    , address(address)
    , port(port)
    , msTimeout(msTimeout)
{
}

Client::Client(QObject *parent)
    : QThread(parent)
    , m_name(QCoreApplication::applicationName())
    , m_maxFrameSize(messages::kDefaultMaxBodyLength)
    , m_sendQueueLimit(zel::rpc::Socket::kDefaultSendQueueLimit)
    , m_deliveries(this, QEvent::Type(DeliverTopicsEventType))
{
    setObjectName(QStringLiteral("Client"));
    static const bool registered = [] {
        qRegisterMetaType<QHostAddress>("QHostAddress");
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
        registerMetaTypes();
        return true;
    }();
    Q_UNUSED(registered)

    m_connectTimer.setSingleShot(true);
    m_autoReconnectTimer = new QTimer(this);
    m_autoReconnectTimer->setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &Client::on_connectTimer_timeout);
    connect(m_autoReconnectTimer, &QTimer::timeout, this, &Client::on_autoReconnectTimer_timeout);

    start(QThread::InheritPriority);
    // A thread the system refuses (the limit on threads or memory) would never release the
    // semaphore: the engine then stays without a connection instead of hanging its owner.
    if (isRunning())
        m_started.acquire();
    else
        qCritical("zel::rpc: the client engine's thread could not be started; it stays unconnected");
}

Client::~Client()
{
    m_connectTimer.stop();
    m_autoReconnectTimer->stop();
    disconnectFromServer();
    quit();
    wait();
}

void Client::run()
{
    {
        QMutexLocker locker(&m_socketLock);
        m_serializer = new Serializer(isMultiThreadedSerializationEnabled());
        m_socket = new Socket(name());
        connect(m_socket, &Socket::stateChanged, this, &Client::on_stateChanged, Qt::DirectConnection);
        connect(m_socket, &Socket::disconnected, this, &Client::on_disconnected, Qt::DirectConnection);
        connect(m_socket, &Socket::error, this, &Client::on_error, Qt::DirectConnection);
        connect(m_socket, &Socket::greetingReceived, this, &Client::on_greetingReceived, Qt::DirectConnection);
        connect(m_socket, &Socket::configurationReceived, this, &Client::on_configurationReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::rpcResponseReceived, this, &Client::on_rpcResponseReceived, Qt::DirectConnection);
        connect(m_socket, &Socket::topicsReceived, this, &Client::onTopicsReceived, Qt::DirectConnection);
        connect(m_socket, &Socket::log, this,
                [this](const QString &message, int level) { m_emissionLock.emitUnder([&] { emit log(message, level); }); },
                Qt::DirectConnection);
        connect(m_socket, &Socket::frameRefused, this, [this] {
            m_disconnectReason.testAndSetOrdered(NoError, WrongDataFormat);
        }, Qt::DirectConnection);
        connect(m_serializer, &Serializer::topicDataSerialized, this, &Client::on_topicDataSerialized,
                Qt::DirectConnection);
    }
    m_started.release();
    exec();
    QMutexLocker locker(&m_socketLock);
    m_socket->disconnect(this);
    delete m_socket;
    m_socket = nullptr;
    delete m_serializer;
    m_serializer = nullptr;
    m_transportUp = false;
}

void Client::postToSelf(QEvent *event)
{
    QCoreApplication::postEvent(this, event);
}

// ---------------------------------------------------------------------------------------------
// Connection

void Client::connectToServer(quint32 msTimeout)
{
    QHostAddress address;
    int port;
    {
        QMutexLocker locker(&m_settingsLock);
        address = m_address;
        port = m_port;
    }
    QMutexLocker locker(&m_socketLock);
    if (m_transportUp)
        return;
    postToSelf(new ConnectToHostEvent(address, port, msTimeout));
}

void Client::disconnectFromServer()
{
    {
        QMutexLocker locker(&m_socketLock);
        if (m_socket)
            QCoreApplication::postEvent(m_socket, new CloseEvent);
    }
    dropPendingRequests(NoConnection);
}

void Client::disconnectWhenWritten(quint32 msLimit)
{
    const quint64 handed = m_topicsHanded.load(std::memory_order_acquire);
    {
        QMutexLocker locker(&m_socketLock);
        if (m_socket) {
            // The engine outlives its socket: the socket is deleted at the end of run().
            QCoreApplication::postEvent(
                m_socket, new CloseEvent([this, handed] { return m_topicsQueued.load(std::memory_order_acquire) >= handed; },
                                         int(qMin<quint32>(msLimit, std::numeric_limits<int>::max()))));
        }
    }
    dropPendingRequests(NoConnection);
}

void Client::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case ArmAutoReconnectEventType: {
        int delay = m_autoReconnectDelay.loadAcquire();
        if (delay <= 0)
            return;
        if (delay < MinAutoReconnectDelay) {
            delay = MinAutoReconnectDelay;
            m_autoReconnectDelay.storeRelease(delay);
        }
        m_autoReconnectTimer->start(delay);
        break;
    }
    case ConnectToHostEventType: {
        auto *e = static_cast<ConnectToHostEvent *>(event);
        {
            QMutexLocker locker(&m_socketLock);
            if (!m_socket)
                return;
            // A request made while an attempt was still opening can be handled after that
            // attempt has succeeded: starting a new attempt then would close the healthy
            // connection when its time limit runs out, and take a resent configuration as new.
            if (m_configured.loadAcquire())
                return;
            m_autoReconnectTimer->stop();
            Serializer::postSetupEvent(m_serializer, isMultiThreadedSerializationEnabled());
            m_attemptActive = true;
            m_downReported = false;
            m_socket->setMaxBodyLength(m_maxFrameSize);
            m_socket->setSendQueueLimit(m_sendQueueLimit);
            QCoreApplication::postEvent(m_socket, new client::ConnectToHostEvent(e->address, e->port,
                                                                                  isLocalIPCEnabled()));
        }
        m_connectTimer.start(int(e->msTimeout));
        break;
    }
    case StopConnectTimerEventType:
        m_connectTimer.stop();
        break;
    case NotifyEventType: {
        auto *e = static_cast<NotifyEvent *>(event);
        try {
            e->notifier->notify(*e->result, e->error);
        } catch (...) {
        }
        break;
    }
    case DeliverTopicsEventType:
        m_deliveries.deliver();
        break;
    default:
        QThread::customEvent(event);
        break;
    }
}

void Client::on_stateChanged(QAbstractSocket::SocketState state)
{
    {
        QMutexLocker locker(&m_socketLock);
        if (state == QAbstractSocket::ConnectedState && m_socket) {
            m_transportUp = true;
            m_localAddress = m_socket->localAddress();
            m_peerAddress = m_socket->peerAddress();
            m_localPort = m_socket->localPort();
            m_peerPort = m_socket->peerPort();
        } else if (state == QAbstractSocket::UnconnectedState) {
            m_transportUp = false;
            m_localAddress = QHostAddress();
            m_peerAddress = QHostAddress();
            m_localPort = 0;
            m_peerPort = 0;
        }
    }
    m_emissionLock.emitUnder([&] { emit stateChanged(state); });
}

void Client::on_error(QAbstractSocket::SocketError socketError)
{
    QString text;
    {
        QMutexLocker locker(&m_socketLock);
        if (m_socket)
            text = m_socket->errorString();
    }
    m_emissionLock.emitUnder([&] { emit error(socketError, text); });
}

void Client::on_greetingReceived(const QString &greeting)
{
    const QString expected = expectedGreeting();
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_attemptActive)
            return;
        // A local connection has now adopted the id the server gave it.
        if (m_socket) {
            m_localPort = m_socket->localPort();
            m_peerPort = m_socket->peerPort();
        }
        if (expected.isEmpty() || expected == greeting)
            return;
        m_attemptActive = false;
        if (m_socket)
            m_socket->refuseGreeting();
    }
    m_emissionLock.emitUnder([&] { emit log(QStringLiteral("Server greeting \"%1\" is not the expected \"%2\"").arg(greeting, expected), 1); });
    postToSelf(new QEvent(QEvent::Type(StopConnectTimerEventType)));
    m_disconnectReason.storeRelease(IncompatibleServer);
    disconnectFromServer();
}

void Client::on_configurationReceived(const configuration::Configuration &config)
{
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_attemptActive)
            return;
        m_attemptActive = false;
    }
    postToSelf(new QEvent(QEvent::Type(StopConnectTimerEventType)));
    try {
        QMutexLocker listenerLocker(&m_listenerLock);
        {
            QMutexLocker configurationLocker(m_configuration.mutex());
            m_configuration = config;
            ++m_generation;
        }
        m_configured.storeRelease(1);
        // Ids are this configuration's: a server may number its topics differently on
        // every connection.
        m_listenersById.clear();
        for (auto it = m_listenersByName.cbegin(); it != m_listenersByName.cend(); ++it) {
            if (!m_configuration.contains(it.key())) {
                m_emissionLock.emitUnder([&] { emit log(QStringLiteral("Topic %1 is not offered by the server; its listener waits for a "
                                        "configuration that has it")
                             .arg(it.key()),
                         1); });
                continue;
            }
            m_listenersById.insert(m_configuration.id(it.key()), it.value());
        }
        receiveTableChanged();
        for (auto it = m_listenersById.cbegin(); it != m_listenersById.cend(); ++it)
            registerChannel(it.key(), true);
    } catch (const Exception &e) {
        m_disconnectReason.storeRelease(e.errorCode());
        disconnectFromServer();
        return;
    }
    m_disconnectReason.storeRelease(NoError);
    m_emissionLock.emitUnder([&] { emit connected(); });
}

void Client::on_connectTimer_timeout()
{
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_attemptActive)
            return;
        m_attemptActive = false;
        // The time limit reports the failed attempt here; when the transport was up, the
        // socket's own end of connection reports once more, with the stored reason.
        m_downReported = !m_transportUp;
    }
    dropPendingRequests(NoConnection);
    m_emissionLock.emitUnder([&] { emit disconnected(NoConnection); });
    postToSelf(new QEvent(QEvent::Type(ArmAutoReconnectEventType)));
    // Closed only now: the socket's thread reports its end of connection as soon as it has
    // closed, and that report must come after the failed attempt's. No new attempt can have
    // begun meanwhile, since attempts begin in this thread.
    QMutexLocker locker(&m_socketLock);
    if (m_socket)
        QCoreApplication::postEvent(m_socket, new CloseEvent);
}

void Client::on_disconnected()
{
    postToSelf(new QEvent(QEvent::Type(StopConnectTimerEventType)));
    bool report;
    {
        QMutexLocker locker(&m_socketLock);
        // A server that closes before its configuration has come ends a failed attempt.
        if (m_attemptActive)
            m_disconnectReason.testAndSetOrdered(NoError, NoConnection);
        m_attemptActive = false;
        m_transportUp = false;
        report = !m_downReported;
        m_downReported = true;
        // Segments are attached per connection; the next one attaches afresh.
        m_attachments.clear();
    }
    {
        QMutexLocker locker(&m_listenerLock);
        m_configured.storeRelease(0);
        m_listenersById.clear();
        receiveTableChanged();
    }
    dropPendingRequests(NoConnection);
    const ErrorCode reason = ErrorCode(m_disconnectReason.fetchAndStoreOrdered(NoError));
    if (report) {
        m_emissionLock.emitUnder([&] { emit disconnected(reason); });
        postToSelf(new QEvent(QEvent::Type(ArmAutoReconnectEventType)));
    }
}

void Client::on_autoReconnectTimer_timeout()
{
    connectToServer(ReconnectTimeout);
}

bool Client::setAddress(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    const QHostAddress address(pieces.first());
    int port = -1;
    if (pieces.size() > 1) {
        bool ok = false;
        const uint number = pieces.at(1).toUInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            m_emissionLock.emitUnder([&] { emit log(QStringLiteral("Address %1 refused: the port must be a number from 1 to 65535").arg(text), 1); });
            return false;
        }
        port = int(number);
    }
    QMutexLocker locker(&m_settingsLock);
    m_address = address;
    m_port = port;
    return true;
}

QString Client::address() const
{
    QMutexLocker locker(&m_settingsLock);
    if (m_port < 0)
        return m_address.toString();
    return QStringLiteral("%1:%2").arg(m_address.toString()).arg(m_port);
}

void Client::setName(const QString &name)
{
    const QString effective = name.isEmpty() ? QCoreApplication::applicationName() : name;
    {
        QMutexLocker locker(&m_settingsLock);
        m_name = effective;
    }
    // The socket reads it when it writes the next handshake.
    QMutexLocker locker(&m_socketLock);
    if (m_socket)
        m_socket->setName(effective);
}

QString Client::name() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_name;
}

void Client::setExpectedGreeting(const QString &greeting)
{
    QMutexLocker locker(&m_settingsLock);
    m_expectedGreeting = greeting.left(MaxGreetingLength);
}

QString Client::expectedGreeting() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_expectedGreeting;
}

void Client::setAutoReconnectEnabled(bool enable, quint32 ms)
{
    m_autoReconnectDelay.storeRelease(enable ? int(ms) : -1);
}

bool Client::isConnected() const
{
    QMutexLocker locker(&m_socketLock);
    return m_transportUp;
}

QHostAddress Client::localAddress() const
{
    QMutexLocker locker(&m_socketLock);
    return m_localAddress;
}

QHostAddress Client::peerAddress() const
{
    QMutexLocker locker(&m_socketLock);
    return m_peerAddress;
}

quint16 Client::localPort() const
{
    QMutexLocker locker(&m_socketLock);
    return m_localPort;
}

quint16 Client::peerPort() const
{
    QMutexLocker locker(&m_socketLock);
    return m_peerPort;
}

void Client::setMaxFrameSize(qint64 bytes)
{
    m_maxFrameSize = messages::boundedMaxBodyLength(bytes);
}

} // namespace client
} // namespace rpc
} // namespace zel
