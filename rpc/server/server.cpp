#include "rpc/server/server.h"

#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/multithreadedserializer.h"
#include "rpc/serialization/singlethreadedserializer.h"
#include "rpc/serialization/versioninfo.h"
#include "rpc/server/events.h"
#include "rpc/server/framereader.h"
#include "rpc/server/impl.h"
#include "rpc/server/serverthread.h"
#include "rpc/server/sidedoor.h"
#include "rpc/socket.h"
#include "rpc/version.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSharedMemory>

#include <exception>

namespace zel {
namespace rpc {
namespace server {

namespace {

int nextServerNumber()
{
    static QMutex mutex;
    static int counter = 0;
    QMutexLocker locker(&mutex);
    return counter++;
}

void registerServerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
        registerMetaTypes();
        qRegisterMetaType<quintptr>("quintptr");
        qRegisterMetaType<QHostAddress>("QHostAddress");
        qRegisterMetaType<QList<uint>>("QList< unsigned int >");
        qRegisterMetaType<ServerThread *>("zel::rpc::server::ServerThread*");
        qRegisterMetaType<FrameReader::Protocol>("zel::rpc::server::FrameReader::Protocol");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

Server::Server()
    : QThread(nullptr)
    , m_serverNumber(nextServerNumber())
    , m_maxFrameSize(messages::kDefaultMaxBodyLength)
    , m_sendQueueLimit(zel::rpc::Socket::kDefaultSendQueueLimit)
    , m_maxConnections(Impl::kDefaultMaxConnections)
    , m_deliveries(this, DeliverTopicsEventType)
{
    setObjectName(QStringLiteral("zel::rpc::server::Server"));
    m_greeting = QStringLiteral("ZEL RPC Server %1").arg(getLibraryVersionString());
    registerServerMetaTypes();
    start(QThread::InheritPriority);
    m_startSemaphore.acquire();
}

Server::~Server()
{
    exit();
}

// ---- run loop -------------------------------------------------------------------------

void Server::run()
{
    reset();
    m_startSemaphore.release();
    while (m_running) {
        exec();
        m_emissionLock.emitUnder([&] { emit closed(); });
        reset();
        wakeWaiters(false);
    }
    // exit() may come between a turn's reset, which made a new layer while still running,
    // and the loop's test: nothing may outlive the thread.
    reset();
}

void Server::reset()
{
    Impl *oldImpl;
    serialization::Serializer *oldSerializer;
    {
        QMutexLocker locker(&m_engineMutex);
        oldImpl = m_impl;
        m_impl = nullptr;
        oldSerializer = m_serializer;
        // Listen requests posted to the old layer die with it: they are answered (not
        // listening) so that nobody waits for them.
        QMutexLocker waitLocker(&m_waitMutex);
        m_listenAnswered = m_listenIssued;
    }

    // Without m_engineMutex: joining the connection threads must not wait for a thread that
    // waits for the lock.
    if (oldImpl) {
        for (QEvent::Type type : {ListenEvent::EventType, CloseEvent::EventType, DisconnectAllClients::EventType,
                                  DisconnectClientEvent::EventType})
            QCoreApplication::removePostedEvents(oldImpl, type);
        oldImpl->disconnectAllClients();
        // The ended connections report themselves (clientDisconnected and the new
        // registered-client sets) before the layer goes.
        QCoreApplication::sendPostedEvents();
        delete oldImpl;
    }
    if (oldSerializer) {
        QCoreApplication::sendPostedEvents(oldSerializer);
        {
            QMutexLocker locker(&m_engineMutex);
            m_serializer = nullptr;
        }
        delete oldSerializer;
    }

    if (!m_running)
        return;

    serialization::Serializer *serializer;
    if (m_multiThreadedSerialization)
        serializer = new serialization::MultiThreadedSerializer();
    else
        serializer = new serialization::SingleThreadedSerializer();
    QString greeting;
    {
        QMutexLocker locker(&m_engineMutex);
        greeting = m_greeting;
    }
    auto *impl = new Impl(&m_configuration, greeting);
    impl->setTopicTaker(
        [this](uint id, const ClientInfo &source, const QByteArray &serData) { return takeTopic(id, source, serData); });
    impl->setRequestTaker([this](const QString &name, uint seqNum, const QByteArray &serParam, quintptr receiver,
                                 const ClientInfo &client) { takeRequest(name, seqNum, serParam, receiver, client); });
    impl->setListenerHold([this](uint id) { return holdsNewListeners(id); });

    const auto direct = Qt::DirectConnection;
    connect(impl, &Impl::clientConnected, this, &Server::on_clientConnected, direct);
    connect(impl, &Impl::clientDisconnected, this, &Server::on_clientDisconnected, direct);
    connect(impl, &Impl::serverError, this, &Server::on_serverError, direct);
    connect(impl, &Impl::clientError, this, &Server::on_clientError, direct);
    connect(impl, &Impl::topicReceived, this, &Server::on_topicReceived, direct);
    connect(impl, &Impl::channelRegistered, this, &Server::on_channelRegistered, direct);
    connect(impl, &Impl::channelUnregistered, this, &Server::on_channelUnregistered, direct);
    connect(impl, &Impl::listening, this, &Server::on_listening, direct);
    connect(impl, &Impl::alreadyListening, this, &Server::on_alreadyListening, direct);
    connect(impl, &Impl::closed, this, &Server::on_closed, direct);
    connect(impl, &Impl::numClientsConnectedChanged, this, &Server::on_numClientsConnectedChanged, direct);
    connect(impl, &Impl::log, this, &Server::on_log, direct);
    connect(impl, &Impl::httpGetRequestReceived, this, &Server::on_httpGetRequestReceived, direct);
    connect(impl, &Impl::customRequestReceived, this, &Server::on_customRequestReceived, direct);
    connect(serializer, &serialization::Serializer::topicDataSerialized, this, &Server::on_topicDataSerialized,
            direct);

    QMutexLocker locker(&m_engineMutex);
    m_serializer = serializer;
    m_impl = impl;
    applyLimits();
}

void Server::applyLimits()
{
    if (!m_impl)
        return;
    ConnectionSettings &settings = m_impl->settings();
    settings.maxBodyLength = messages::boundedMaxBodyLength(m_maxFrameSize);
    settings.sendQueueLimit = m_sendQueueLimit.load();
    m_impl->setMaxConnections(m_maxConnections);
    QMutexLocker locker(&m_customRequestHandlerMutex);
    settings.customRequestsWanted = !m_customRequestHandler.isNull();
}

void Server::setMaxFrameSize(qint64 bytes)
{
    QMutexLocker locker(&m_engineMutex);
    m_maxFrameSize = messages::boundedMaxBodyLength(bytes);
    applyLimits();
}

void Server::setSendQueueLimit(qint64 bytes)
{
    QMutexLocker locker(&m_engineMutex);
    m_sendQueueLimit = bytes;
    applyLimits();
}

void Server::setMaxConnections(int count)
{
    QMutexLocker locker(&m_engineMutex);
    m_maxConnections = count;
    applyLimits();
}

void Server::wakeWaiters(bool listenAnswered)
{
    QMutexLocker locker(&m_waitMutex);
    if (listenAnswered) {
        if (m_listenAnswered < m_listenIssued)
            ++m_listenAnswered;
    } else {
        ++m_turns;
    }
    m_waitCondition.wakeAll();
}

// ---- control --------------------------------------------------------------------------

bool Server::listen(bool blocking)
{
    quint64 ticket;
    {
        QMutexLocker locker(&m_engineMutex);
        if (!m_impl)
            return false;
        {
            QMutexLocker waitLocker(&m_waitMutex);
            ticket = ++m_listenIssued;
        }
        QCoreApplication::postEvent(m_impl, new ListenEvent(m_port, m_localIPCEnabled, m_clientMsgWaitTime,
                                                            m_httpKeepAliveTimeout, m_httpKeepAliveMaxRequests,
                                                            m_customTimeout));
    }
    if (!blocking)
        return true;
    {
        QMutexLocker waitLocker(&m_waitMutex);
        while (m_listenAnswered < ticket)
            m_waitCondition.wait(&m_waitMutex);
    }
    // m_waitMutex is released first: m_engineMutex is never taken under it.
    return isListening();
}

void Server::close(bool blocking)
{
    quint64 turn;
    {
        QMutexLocker locker(&m_engineMutex);
        if (!m_impl)
            return;
        {
            QMutexLocker waitLocker(&m_waitMutex);
            turn = m_turns;
        }
        QCoreApplication::postEvent(m_impl, new CloseEvent());
    }
    if (!blocking)
        return;
    QMutexLocker waitLocker(&m_waitMutex);
    while (m_turns == turn)
        m_waitCondition.wait(&m_waitMutex);
}

void Server::exit()
{
    m_running = false;
    QThread::quit();
    if (QThread::currentThread() != this)
        wait();
    {
        QMutexLocker locker(&m_sharedMemTopicsMutex);
        for (SharedMemTopic &topic : m_sharedMemTopics)
            topic.sharedMem.reset();
        m_sharedMemTopics.clear();
    }
    {
        QMutexLocker locker(&m_functionsMutex);
        m_functions.clear();
    }
    {
        QMutexLocker locker(&m_topicListenersMutex);
        m_topicListeners.clear();
    }
}

void Server::disconnectAllClients()
{
    QMutexLocker locker(&m_engineMutex);
    if (m_impl)
        QCoreApplication::postEvent(m_impl, new DisconnectAllClients());
}

void Server::disconnectClient(const QHostAddress &address, quint16 port)
{
    QMutexLocker locker(&m_engineMutex);
    if (m_impl)
        QCoreApplication::postEvent(m_impl, new DisconnectClientEvent(address, port));
}

bool Server::isListening() const
{
    QMutexLocker locker(&m_engineMutex);
    return m_impl && m_impl->isListening();
}

bool Server::implListening() const
{
    return isListening();
}

quint16 Server::serverPort() const
{
    QMutexLocker locker(&m_engineMutex);
    return m_impl ? m_impl->serverPort() : 0;
}

int Server::numClientsConnected() const
{
    QMutexLocker locker(&m_engineMutex);
    return m_impl ? m_impl->numClientsConnected() : 0;
}

QString Server::greeting() const
{
    QMutexLocker locker(&m_engineMutex);
    return m_greeting;
}

void Server::setGreeting(const QString &greeting)
{
    if (greeting.trimmed().isEmpty())
        return;
    QMutexLocker locker(&m_engineMutex);
    m_greeting = greeting.left(1024);
    if (m_impl)
        m_impl->setGreeting(m_greeting);
}

// ---- remote functions and handlers ----------------------------------------------------

void Server::registerFunction(const QString &name, QSharedPointer<RPCFunctionBase> function)
{
    if (name.contains(QLatin1String("__")))
        throw Exception(ImproperFunctionName);
    QMutexLocker locker(&m_functionsMutex);
    m_functions.insert(name, function);
}

void Server::unregisterFunction(const QString &name)
{
    QMutexLocker locker(&m_functionsMutex);
    m_functions.remove(name);
}

bool Server::isFunctionRegistered(const QString &name) const
{
    QMutexLocker locker(&m_functionsMutex);
    return m_functions.contains(name);
}

void Server::registerHttpGetHandler(QSharedPointer<HTTPGetHandlerBase> handler)
{
    QMutexLocker locker(&m_httpGetHandlerMutex);
    m_httpGetHandler = handler;
}

void Server::registerCustomRequestHandler(QSharedPointer<CustomRequestHandlerBase> handler)
{
    {
        QMutexLocker locker(&m_customRequestHandlerMutex);
        m_customRequestHandler = handler;
    }
    // Connections pass custom bytes on only while there is a handler to take them.
    QMutexLocker locker(&m_engineMutex);
    applyLimits();
}

// ---- slots of the listening layer -----------------------------------------------------

void Server::on_clientConnected(const ClientInfo &info)
{
    m_emissionLock.emitUnder([&] { emit clientConnected(info); });
}

void Server::on_log(const QString &message, int level)
{
    m_emissionLock.emitUnder([&] { emit log(message, level); });
}

void Server::on_serverError(QAbstractSocket::SocketError error, const QString &errorString)
{
    m_emissionLock.emitUnder([&] { emit serverError(error, errorString); });
    QThread::quit();
}

void Server::on_clientError(QAbstractSocket::SocketError error, const QString &errorString)
{
    m_emissionLock.emitUnder([&] { emit clientError(error, errorString); });
}

void Server::on_listening()
{
    m_emissionLock.emitUnder([&] { emit listening(); });
    wakeWaiters(true);
}

void Server::on_alreadyListening()
{
    wakeWaiters(true);
}

void Server::on_closed()
{
    QThread::quit();
}

void Server::on_numClientsConnectedChanged(int num)
{
    m_emissionLock.emitUnder([&] { emit numClientsConnectedChanged(num); });
}

void Server::takeRequest(const QString &name, uint seqNum, const QByteArray &serParam, quintptr receiver,
                         const ClientInfo &client)
{
    ErrorCode code = NoError;
    QByteArray result;
    if (name == QLatin1String("__getServerVersion__")) {
        const serialization::VersionInfo version(getLibraryMajorVersion(), getLibraryMinorVersion(),
                                                 getLibraryPatchVersion(), getLibraryDate(),
                                                 getLibraryVersionSuffix());
        result = serialization::toByteArray(version);
    } else {
        QSharedPointer<RPCFunctionBase> function;
        {
            QMutexLocker locker(&m_functionsMutex);
            function = m_functions.value(name);
        }
        if (!function) {
            code = UnsupportedFunction;
        } else {
            try {
                QSharedPointer<serialization::Serializable> param = function->createParam();
                QSharedPointer<serialization::Serializable> resultValue = function->createResult();
                if (!param || !resultValue)
                    throw Exception(WrongDataFormat);
                serialization::fromByteArray(serParam, *param);
                QCoreApplication::postEvent(
                    this, new InvokeRpcFunctionEvent(name, seqNum, function, param, resultValue, receiver, client));
                return;
            } catch (const Exception &exception) {
                code = exception.errorCode();
            } catch (...) {
                code = UnknownError;
            }
        }
    }
    sendResponse(name, seqNum, code, result, receiver);
}

void Server::sendResponse(const QString &name, quint32 seqNum, ErrorCode code, const QByteArray &result,
                          quintptr receiver)
{
    const QByteArray message = messages::RPCResponse::encode(name, seqNum, quint16(code), result);
    QMutexLocker locker(&m_engineMutex);
    if (m_impl)
        m_impl->sendRPCResponse(message, receiver);
}

void Server::on_httpGetRequestReceived(const QString &request, const QString &host, quintptr receiver,
                                       const ClientInfo &client)
{
    QCoreApplication::postEvent(this,
                                new InvokeHttpGetHandlerEvent(QUrl(request, QUrl::TolerantMode), host, receiver, client));
}

void Server::on_customRequestReceived(const QByteArray &request, quintptr receiver, const ClientInfo &client)
{
    QCoreApplication::postEvent(this, new InvokeCustomRequestHandlerEvent(request, receiver, client));
}

// ---- owner thread ---------------------------------------------------------------------

void Server::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case InvokeRpcFunctionEvent::EventType: {
        auto *invoke = static_cast<InvokeRpcFunctionEvent *>(event);
        ErrorCode code = NoError;
        try {
            invoke->function->invoke(*invoke->param, *invoke->result, invoke->client);
        } catch (const Exception &exception) {
            code = exception.errorCode();
        } catch (...) {
            code = ExecutionCancelled;
        }
        // Serialized here, before any lock is taken, and written from here when the connection
        // has nothing else on its way: the connection's thread is not woken for the answer.
        sendResponse(invoke->name, invoke->seqNum, code,
                     invoke->result ? serialization::toByteArray(*invoke->result) : QByteArray(), invoke->receiver);
        break;
    }
    case DeliverTopicsEventType:
        m_deliveries.deliver();
        break;
    case InvokeHttpGetHandlerEvent::EventType: {
        auto *request = static_cast<InvokeHttpGetHandlerEvent *>(event);
        QSharedPointer<HTTPGetHandlerBase> handler;
        {
            QMutexLocker locker(&m_httpGetHandlerMutex);
            handler = m_httpGetHandler;
        }
        const HttpResponse response =
            SideDoor::answerHttpGet(handler, request->url, request->host, request->client, serverPort());
        QMutexLocker locker(&m_engineMutex);
        if (m_impl)
            m_impl->sendHTTPResponse(response.header, response.body, request->receiver);
        break;
    }
    case InvokeCustomRequestHandlerEvent::EventType: {
        auto *request = static_cast<InvokeCustomRequestHandlerEvent *>(event);
        QSharedPointer<CustomRequestHandlerBase> handler;
        {
            QMutexLocker locker(&m_customRequestHandlerMutex);
            handler = m_customRequestHandler;
        }
        const QByteArray answer = SideDoor::answerCustomRequest(handler, request->request, request->client);
        QMutexLocker locker(&m_engineMutex);
        if (m_impl)
            m_impl->sendCustomRequestResponse(answer, request->receiver);
        break;
    }
    default:
        QThread::customEvent(event);
        break;
    }
}

} // namespace server
} // namespace rpc
} // namespace zel
