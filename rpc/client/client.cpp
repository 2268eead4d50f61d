#include "rpc/client/client.h"

#include "rpc/client/serializer.h"
#include "rpc/client/socket.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/versioninfo.h"
#include "rpc/sharedsegment.h"
#include "rpc/spinninglocker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace zel {
namespace rpc {
namespace client {

namespace {

// A blocking caller whose last call was answered within this time first waits for its answer
// awake, for up to twice that time: on a fast link, going to sleep and being woken again
// costs more than the answer itself (the idle processor of a virtual machine can take tens
// of microseconds to wake). A caller on a slower link goes to sleep at once.
constexpr qint64 kLongestAwakeWaitNs = 200000;

void waitAwake(const std::atomic<bool> &finished, qint64 lastRoundTripNs)
{
    if (lastRoundTripNs < 0 || lastRoundTripNs > kLongestAwakeWaitNs)
        return;
    const qint64 budget = qMin(2 * lastRoundTripNs, kLongestAwakeWaitNs);
    QElapsedTimer awake;
    awake.start();
    while (!finished.load(std::memory_order_acquire) && awake.nsecsElapsed() < budget)
        pauseInWaitLoop();
}

} // namespace

const QString Client::ServerVersionFunction = QStringLiteral("__getServerVersion__");

Client::ConnectToHostEvent::ConnectToHostEvent(const QHostAddress &address, int port, quint32 msTimeout)
    : QEvent(QEvent::Type(ConnectToHostEventType))
    , address(address)
    , port(port)
    , msTimeout(msTimeout)
{
}

Client::NotifyEvent::NotifyEvent(QSharedPointer<NotifierBase> notifier,
                                 QSharedPointer<serialization::Serializable> result, ErrorCode error)
    : QEvent(QEvent::Type(NotifyEventType))
    , notifier(std::move(notifier))
    , result(std::move(result))
    , error(error)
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
    m_started.acquire();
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
                [this](const QString &message, int level) { m_handOver.emitUnder([&] { emit log(message, level); }); },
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
    m_handOver.emitUnder([&] { emit stateChanged(state); });
}

void Client::on_error(QAbstractSocket::SocketError socketError)
{
    QString text;
    {
        QMutexLocker locker(&m_socketLock);
        if (m_socket)
            text = m_socket->errorString();
    }
    m_handOver.emitUnder([&] { emit error(socketError, text); });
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
    m_handOver.emitUnder([&] { emit log(QStringLiteral("Server greeting \"%1\" is not the expected \"%2\"").arg(greeting, expected), 1); });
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
                m_handOver.emitUnder([&] { emit log(QStringLiteral("Topic %1 is not offered by the server; its listener waits for a "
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
    m_handOver.emitUnder([&] { emit connected(); });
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
    m_handOver.emitUnder([&] { emit disconnected(NoConnection); });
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
        m_handOver.emitUnder([&] { emit disconnected(reason); });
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
            m_handOver.emitUnder([&] { emit log(QStringLiteral("Address %1 refused: the port must be a number from 1 to 65535").arg(text), 1); });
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

// ---------------------------------------------------------------------------------------------
// Remote calls

void Client::invoke(const QString &name, QSharedPointer<const serialization::Serializable> param,
                    QSharedPointer<serialization::Serializable> result, bool blocking)
{
    if (!param)
        throw Exception(WrongDataFormat, QStringLiteral("null parameter for %1").arg(name));
    if (!result)
        throw Exception(WrongDataFormat, QStringLiteral("null result for %1").arg(name));
    if (!isConnected())
        throw Exception(NoConnection);

    // Serialized by the caller, and written by it when the connection has nothing else on its
    // way: the connection's thread is not woken to send a call.
    const QByteArray serParam = serialization::toByteArray(*param);
    quint32 sequenceNumber;
    {
        QMutexLocker locker(&m_sequenceLock);
        sequenceNumber = m_nextSequenceNumber++;
    }
    const QByteArray frame = messages::RPCRequest::encode(name, sequenceNumber, serParam);
    auto request = QSharedPointer<PendingRequest>::create(name, sequenceNumber, blocking, result);
    {
        QMutexLocker locker(&m_pendingLock);
        m_pending.insert(sequenceNumber, request);
    }
    const int ms = int(msTimeout());
    QElapsedTimer roundTrip;
    roundTrip.start();
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_transportUp || !m_socket) {
            // The connection ended after the check above; the drop may have missed this call.
            locker.unlock();
            QMutexLocker pendingLocker(&m_pendingLock);
            m_pending.remove(sequenceNumber);
            throw Exception(NoConnection);
        }
        m_socket->sendUrgent(frame);
        if (!blocking) {
            QCoreApplication::postEvent(
                m_socket, new RequestTimerEvent(ms, [this, sequenceNumber] { onRequestTimeout(sequenceNumber); }));
        }
    }
    if (!blocking)
        return;

    waitAwake(request->finished, m_lastRoundTripNs.load(std::memory_order_relaxed));
    QMutexLocker requestLocker(&request->lock);
    QDeadlineTimer deadline(ms);
    while (!request->finished) {
        if (request->finishedCondition.wait(&request->lock, deadline))
            continue;
        requestLocker.unlock();
        bool mine;
        {
            QMutexLocker pendingLocker(&m_pendingLock);
            mine = m_pending.remove(sequenceNumber) > 0;
        }
        requestLocker.relock();
        if (mine) {
            request->errorCode = ExecutionTimeout;
            request->finished = true;
            break;
        }
        // Its response or the end of the connection took it first and finishes it now.
        deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    m_lastRoundTripNs.store(roundTrip.nsecsElapsed(), std::memory_order_relaxed);
    const ErrorCode code = request->errorCode;
    requestLocker.unlock();
    if (code != NoError)
        throw Exception(code);
}

void Client::finishRequest(const QSharedPointer<PendingRequest> &request, ErrorCode code,
                           const QByteArray *resultBytes)
{
    ErrorCode outcome = code;
    {
        QMutexLocker locker(&request->lock);
        if (resultBytes && request->result) {
            try {
                serialization::fromByteArray(*resultBytes, *request->result);
            } catch (const Exception &e) {
                if (outcome == NoError)
                    outcome = e.errorCode();
            }
        }
        request->errorCode = outcome;
        request->finished = true;
    }
    // Woken after the lock is let go, the caller does not go back to sleep on it at once.
    request->finishedCondition.wakeAll();
    if (request->blocking)
        return;
    QSharedPointer<NotifierBase> notifier;
    {
        QMutexLocker locker(&m_notifierLock);
        notifier = m_notifiers.value(request->name);
    }
    if (notifier)
        postToSelf(new NotifyEvent(notifier, request->result, outcome));
}

void Client::dropPendingRequests(ErrorCode code)
{
    QMap<quint32, QSharedPointer<PendingRequest>> dropped;
    {
        QMutexLocker locker(&m_pendingLock);
        dropped.swap(m_pending);
    }
    for (const QSharedPointer<PendingRequest> &request : qAsConst(dropped))
        finishRequest(request, code, nullptr);
}

void Client::onRequestTimeout(quint32 sequenceNumber)
{
    QSharedPointer<PendingRequest> request;
    {
        QMutexLocker locker(&m_pendingLock);
        request = m_pending.take(sequenceNumber);
    }
    if (request)
        finishRequest(request, ExecutionTimeout, nullptr);
}

void Client::on_rpcResponseReceived(const QString &name, quint32 seqNum, quint16 errorCode,
                                    const QByteArray &serResult)
{
    Q_UNUSED(name)
    // Matched by sequence number alone: the request's own name decides its notifier.
    QSharedPointer<PendingRequest> request;
    {
        QMutexLocker locker(&m_pendingLock);
        request = m_pending.take(seqNum);
    }
    if (request)
        finishRequest(request, ErrorCode(errorCode), &serResult);
}

void Client::registerNotifier(const QString &name, QSharedPointer<NotifierBase> notifier)
{
    QMutexLocker locker(&m_notifierLock);
    m_notifiers.insert(name, notifier);
}

void Client::unregisterNotifier(const QString &name)
{
    QMutexLocker locker(&m_notifierLock);
    m_notifiers.remove(name);
}

bool Client::isNotifierRegistered(const QString &name) const
{
    QMutexLocker locker(&m_notifierLock);
    return m_notifiers.contains(name);
}

void Client::getServerVersion(int *major, int *minor, int *patch, int *build, QString *suffix)
{
    auto version = QSharedPointer<serialization::VersionInfo>::create();
    invoke(ServerVersionFunction, serialization::Serializable::empty, version, true);
    if (major)
        *major = version->major;
    if (minor)
        *minor = version->minor;
    if (patch)
        *patch = version->patch;
    if (build)
        *build = version->build;
    if (suffix)
        *suffix = version->suffix;
}

// ---------------------------------------------------------------------------------------------
// Topics

void Client::registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener)
{
    if (!listener)
        return;
    QMutexLocker locker(&m_listenerLock);
    if (!m_configured.loadAcquire()) {
        // Resolved when the next configuration is accepted.
        m_listenersByName.insert(name, listener);
        return;
    }
    if (!m_configuration.contains(name))
        throw Exception(NoSuchTopic, name);
    const quint32 id = m_configuration.id(name);
    m_listenersByName.insert(name, listener);
    const bool had = m_listenersById.contains(id);
    m_listenersById.insert(id, listener);
    receiveTableChanged();
    if (!had)
        registerChannel(id, true);
}

void Client::unregisterTopicListener(const QString &name)
{
    QMutexLocker locker(&m_listenerLock);
    m_listenersByName.remove(name);
    if (!m_configured.loadAcquire() || !m_configuration.contains(name))
        return;
    if (m_listenersById.remove(m_configuration.id(name)) > 0) {
        receiveTableChanged();
        registerChannel(m_configuration.id(name), false);
    }
}

bool Client::isTopicListenerRegistered(const QString &name) const
{
    QMutexLocker locker(&m_listenerLock);
    if (!m_configured.loadAcquire() || !m_configuration.contains(name))
        return false;
    return m_listenersById.contains(m_configuration.id(name));
}

void Client::registerChannel(quint32 id, bool on)
{
    if (!m_configured.loadAcquire())
        return;
    QString failure;
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_socket)
            return;
        const quint32 local = id | configuration::Configuration::LocalFlag;
        if (on) {
            if (!m_configuration.contains(id))
                throw Exception(NoSuchTopic, QString::number(id));
            // On a local connection a topic with a segment is taken from the segment; when the
            // segment cannot be attached the values come over the connection instead.
            const bool viaSegment =
                m_socket->isLocal() && m_configuration.contains(local) && attachSharedMemory(id, &failure);
            QCoreApplication::postEvent(
                m_socket, new RegisterChannelEvent(messages::RegisterChannel::encode(viaSegment ? local : id)));
        } else {
            const auto it = m_attachments.constFind(id);
            const bool viaSegment = it != m_attachments.constEnd() && it->segment;
            m_attachments.remove(id);
            QCoreApplication::postEvent(
                m_socket, new UnregisterChannelEvent(messages::UnregisterChannel::encode(viaSegment ? local : id)));
        }
    }
    // Logged outside the lock: a receiver of the log may call back into the client.
    if (!failure.isEmpty())
        m_handOver.emitUnder([&] { emit log(failure, 1); });
}

bool Client::attachSharedMemory(quint32 id, QString *failure)
{
    auto it = m_attachments.find(id);
    if (it != m_attachments.end())
        return !it->segment.isNull();
    it = m_attachments.insert(id, SharedMemAttachment());
    const QString key = m_configuration.item(id).sharedMemKey;
    if (key.isEmpty())
        return false;
    auto segment = QSharedPointer<SharedSegment>::create(key);
    if (!segment->attach()) {
        *failure = tr("Error attaching to shared mem %1: %2").arg(key, segment->errorString());
        return false;
    }
    it->segment = segment;
    return true;
}

void Client::publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data)
{
    if (!data)
        return;
    QMutexLocker locker(&m_socketLock);
    // Ids are valid only once this connection's configuration has been accepted.
    if (!m_transportUp || !m_configured.loadAcquire())
        throw Exception(NoConnection);
    quint32 id;
    quint64 generation;
    bool enqueued;
    {
        // One look-up, in one configuration: a new one may be accepted at any time.
        QMutexLocker configurationLocker(m_configuration.mutex());
        const configuration::Item &item = m_configuration.itemRef(name);
        if (item.serverOnly)
            throw Exception(AccessDenied);
        id = item.id;
        enqueued = item.enqueued;
        generation = m_generation;
    }
    if (m_serializer)
        m_serializer->serializeTopicData(id, data, name, generation, enqueued);
}

void Client::on_topicDataSerialized(unsigned int id, const QByteArray &serData, const QString &topic,
                                    quint64 generation, bool enqueued)
{
    // Read without the lock: the generation changes in this thread only.
    if (generation != m_generation) {
        // Serialized for an earlier connection: its id may name another topic now.
        QMutexLocker locker(m_configuration.mutex());
        if (!m_configured.loadAcquire() || !m_configuration.contains(topic) || m_configuration.isServerOnly(topic))
            return;
        id = m_configuration.id(topic);
        enqueued = m_configuration.isEnqueuedTopic(id);
    }
    // Only a local connection has segments; the socket's kind changes in this thread only.
    if (m_socket && m_socket->isLocal() && publishLocal(id, serData))
        return;
    sendTopic(id, serData, enqueued);
}

void Client::sendTopic(quint32 id, const QByteArray &payload, bool enqueued)
{
    // The socket is made and deleted in the connection thread, so there it needs no lock (a
    // multi-threaded serializer reaches here from its pool threads).
    if (QThread::currentThread() == this) {
        if (m_socket)
            m_socket->queueTopic(id, id, QByteArray(), payload, enqueued);
        return;
    }
    QMutexLocker locker(&m_socketLock);
    if (m_socket)
        m_socket->queueTopic(id, id, QByteArray(), payload, enqueued);
}

bool Client::publishLocal(quint32 id, const QByteArray &value)
{
    QString failure;
    QSharedPointer<SharedSegment> segment;
    int seqNum = 0;
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_socket || !m_socket->isLocal() || !m_configuration.contains(id | configuration::Configuration::LocalFlag))
            return false;
        if (attachSharedMemory(id, &failure)) {
            SharedMemAttachment &attachment = m_attachments[id];
            segment = attachment.segment;
            if (segment->fits(value.size()))
                seqNum = ++attachment.seqNum;
        }
    }
    if (!failure.isEmpty())
        m_handOver.emitUnder([&] { emit log(failure, 1); });
    if (!segment)
        return false;
    if (seqNum == 0) {
        m_handOver.emitUnder([&] { emit log(QStringLiteral("shared memory too small %1").arg(id), 1); });
        return false;
    }
    if (!segment->write(value))
        return false;
    const serialization::LocalTopic record(1, seqNum, segment->key(), value.size());
    sendTopic(id | configuration::Configuration::LocalFlag, serialization::toByteArray(record), false);
    return true;
}

ErrorCode Client::readLocalValue(quint32 channel, const QByteArray &record, serialization::Serializable &value)
{
    serialization::LocalTopic location;
    const ErrorCode recordCode = location.read(record);
    if (recordCode != NoError)
        return recordCode;
    QSharedPointer<SharedSegment> segment;
    {
        QMutexLocker locker(&m_socketLock);
        segment = m_attachments.value(channel).segment;
    }
    // A channel without an attached segment is registered plainly, so a record for it is
    // not this connection's to read: no value, rather than an empty one passed as good.
    if (!segment)
        return NullLocalSharedMemData;
    // The segment's own length decides what is read, within the segment's bounds.
    const ErrorCode code = segment->read(value);
    if (code == NoError) {
        QMutexLocker locker(&m_socketLock);
        auto it = m_attachments.find(channel);
        if (it != m_attachments.end())
            it->seqNum = location.seq;
    }
    return code;
}

Client::ReceiveChannel *Client::receiveChannel(quint32 id)
{
    // The stamp is read first: a change after it makes the next value look again.
    const quint64 stamp = m_receiveStamp.load(std::memory_order_acquire);
    if (stamp != m_receiveChannelsStamp) {
        m_receiveChannels.clear();
        m_receiveChannelsStamp = stamp;
    }
    auto it = m_receiveChannels.find(id);
    if (it != m_receiveChannels.end())
        return &it.value();
    const quint32 channel = id & ~configuration::Configuration::LocalFlag;
    ReceiveChannel entry;
    {
        QMutexLocker locker(m_configuration.mutex());
        if (!m_configuration.contains(id))
            return nullptr;
        entry.permanent = m_configuration.itemRef(id).permanent;
        entry.enqueued = m_configuration.isEnqueuedTopic(channel);
    }
    {
        QMutexLocker locker(&m_listenerLock);
        entry.listener = m_listenersById.value(channel);
    }
    return &m_receiveChannels.insert(id, entry).value();
}

void Client::onTopicsReceived(const std::vector<ReceivedTopic> &topics)
{
    for (const ReceivedTopic &topic : topics)
        receiveTopic(topic);
    const QString dropped = m_deliveries.push(m_receivedBatch);
    if (!dropped.isEmpty())
        m_handOver.emitUnder([&] { emit log(dropped, 1); });
}

void Client::receiveTopic(const ReceivedTopic &topic)
{
    const quint32 id = topic.channelId;
    const QSharedPointer<const ClientInfo> &source = topic.publisher;
    const QByteArray &payload = topic.payload;
    ReceiveChannel *receiver = receiveChannel(id);
    if (!receiver)
        return;
    // The configuration keeps every value of a permanent topic, and for every topic who
    // published last: written only when that changes.
    if (receiver->permanent || receiver->recordedPublisher != source) {
        const bool newPublisher = receiver->recordedPublisher != source;
        QMutexLocker locker(m_configuration.mutex());
        if (!m_configuration.storeReceived(id, payload.constData(), payload.size(), newPublisher ? source.data() : nullptr))
            return;
        receiver->recordedPublisher = source;
    }
    QSharedPointer<TopicListenerBase> listener = receiver->listener.toStrongRef();
    if (!listener)
        return;
    QSharedPointer<serialization::Serializable> value;
    try {
        value = listener->createData();
    } catch (...) {
        return;
    }
    if (!value)
        return;
    const quint32 channel = id & ~configuration::Configuration::LocalFlag;
    ErrorCode code = NoError;
    if (id & configuration::Configuration::LocalFlag) {
        code = readLocalValue(channel, payload, *value);
    } else {
        try {
            m_valueReader.read(payload, *value);
        } catch (const Exception &e) {
            code = e.errorCode();
        }
    }
    m_receivedBatch.push_back(TopicDeliveries::Pending{
        channel, TopicDeliveries::Delivery{std::move(listener), std::move(value), source, code}, payload.size(),
        receiver->enqueued});
}

void Client::setMaxFrameSize(qint64 bytes)
{
    m_maxFrameSize = messages::boundedMaxBodyLength(bytes);
}

} // namespace client
} // namespace rpc
} // namespace zel
