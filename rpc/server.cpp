#include "rpc/server.h"

#include "rpc/emissionlock.h"
#include "rpc/server/server.h"
#include "rpc/socket.h"

namespace zel {
namespace rpc {

std::atomic<int> &Server::sendFailSocketTimeout = Socket::sendFailSocketTimeout;

Server::Server(QObject *parent)
    : QObject(parent)
    , m_engine(new server::Server())
{
    const EmissionLock &emissionLock = m_engine->emissionLock();
    forwardEmittedUnder(m_engine, &server::Server::listening, emissionLock, this, &Server::listening);
    forwardEmittedUnder(m_engine, &server::Server::closed, emissionLock, this, &Server::closed);
    connect(m_engine, &QThread::finished, this, &Server::finished, Qt::QueuedConnection);
    forwardEmittedUnder(m_engine, &server::Server::clientConnected, emissionLock, this, &Server::clientConnected);
    forwardEmittedUnder(m_engine, &server::Server::clientDisconnected, emissionLock, this, &Server::clientDisconnected);
    forwardEmittedUnder(m_engine, &server::Server::serverError, emissionLock, this, &Server::serverError);
    forwardEmittedUnder(m_engine, &server::Server::clientError, emissionLock, this, &Server::clientError);
    forwardEmittedUnder(m_engine, &server::Server::registeredTopicListener, emissionLock, this,
                        &Server::registeredTopicListener);
    forwardEmittedUnder(m_engine, &server::Server::unregisteredTopicListener, emissionLock, this,
                        &Server::unregisteredTopicListener);
    forwardEmittedUnder(m_engine, &server::Server::numClientsConnectedChanged, emissionLock, this,
                        &Server::numClientsConnectedChanged);
    forwardEmittedUnder(m_engine, &server::Server::log, emissionLock, this, &Server::log);
}

Server::~Server()
{
    m_engine->close(false);
    delete m_engine;
}

bool Server::isListening() const { return m_engine->isListening(); }
quint16 Server::serverPort() const { return m_engine->serverPort(); }
int Server::port() const { return m_engine->port(); }
bool Server::isLocalIPCEnabled() const { return m_engine->isLocalIPCEnabled(); }
bool Server::isMultiThreadedSerializationEnabled() const { return m_engine->isMultiThreadedSerializationEnabled(); }
int Server::clientMsgWaitTime() const { return m_engine->clientMsgWaitTime(); }
int Server::httpKeepAliveTimeout() const { return m_engine->httpKeepAliveTimeout(); }
int Server::httpKeepAliveMaxRequests() const { return m_engine->httpKeepAliveMaxRequests(); }
int Server::customTimeout() const { return m_engine->customTimeout(); }
QString Server::greeting() const { return m_engine->greeting(); }
qint64 Server::maxFrameSize() const { return m_engine->maxFrameSize(); }
qint64 Server::sendQueueLimit() const { return m_engine->sendQueueLimit(); }
int Server::maxConnections() const { return m_engine->maxConnections(); }
void Server::setMaxFrameSize(qint64 bytes) { m_engine->setMaxFrameSize(bytes); }
void Server::setSendQueueLimit(qint64 bytes) { m_engine->setSendQueueLimit(bytes); }
void Server::setMaxConnections(int count) { m_engine->setMaxConnections(count); }
int Server::numClientsConnected() const { return m_engine->numClientsConnected(); }

bool Server::listen(bool blocking) { return m_engine->listen(blocking); }
void Server::close(bool blocking) { m_engine->close(blocking); }
void Server::exit() { m_engine->exit(); }
void Server::disconnectAllClients() { m_engine->disconnectAllClients(); }
void Server::disconnectClient(const QHostAddress &peerAddress, quint16 peerPort)
{
    m_engine->disconnectClient(peerAddress, peerPort);
}
void Server::setMultiThreadedSerializationEnabled(bool enabled) { m_engine->setMultiThreadedSerializationEnabled(enabled); }
void Server::setPort(int port) { m_engine->setPort(port); }
void Server::setLocalIPCEnabled(bool enabled) { m_engine->setLocalIPCEnabled(enabled); }
void Server::setClientMsgWaitTime(int clientMsgWaitTime) { m_engine->setClientMsgWaitTime(clientMsgWaitTime); }
void Server::setHttpKeepAliveTimeout(int httpKeepAliveTimeout) { m_engine->setHttpKeepAliveTimeout(httpKeepAliveTimeout); }
void Server::setHttpKeepAliveMaxRequests(int httpKeepAliveMaxRequests)
{
    m_engine->setHttpKeepAliveMaxRequests(httpKeepAliveMaxRequests);
}
void Server::setCustomTimeout(int customTimeout) { m_engine->setCustomTimeout(customTimeout); }
void Server::setGreeting(const QString &greeting) { m_engine->setGreeting(greeting); }

void Server::addTopic(const QString &name, int sharedMemSize, bool serverOnly)
{
    m_engine->addTopic(name, sharedMemSize, serverOnly, false, false);
}

void Server::addPermanentTopic(const QString &name, int sharedMemSize, bool serverOnly)
{
    m_engine->addTopic(name, sharedMemSize, serverOnly, true, false);
}

void Server::addEnqueuedTopic(const QString &name, bool serverOnly)
{
    m_engine->addTopic(name, 0, serverOnly, false, true);
}

void Server::beginAddTopicGroup() { m_engine->beginAddTopicGroup(); }
void Server::endAddTopicGroup() { m_engine->endAddTopicGroup(); }

void Server::publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data)
{
    m_engine->publishTopic(name, data);
}

void Server::registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener)
{
    m_engine->registerTopicListener(name, listener);
}

void Server::unregisterTopicListener(const QString &name) { m_engine->unregisterTopicListener(name); }
bool Server::isTopicListenerRegistered(const QString &name) const { return m_engine->isTopicListenerRegistered(name); }

void Server::setTopicHeldForNewListeners(const QString &name, bool held)
{
    m_engine->setTopicHeldForNewListeners(name, held);
}

bool Server::releaseTopicListener(const QString &name, const ClientInfo &client)
{
    return m_engine->releaseTopicListener(name, client);
}

void Server::registerFunction(const QString &name, QSharedPointer<RPCFunctionBase> function)
{
    m_engine->registerFunction(name, function);
}

void Server::unregisterFunction(const QString &name) { m_engine->unregisterFunction(name); }
bool Server::isFunctionRegistered(const QString &name) const { return m_engine->isFunctionRegistered(name); }
void Server::registerHttpGetHandler(QSharedPointer<HTTPGetHandlerBase> handler) { m_engine->registerHttpGetHandler(handler); }
void Server::registerCustomRequestHandler(QSharedPointer<CustomRequestHandlerBase> handler)
{
    m_engine->registerCustomRequestHandler(handler);
}

} // namespace rpc
} // namespace zel
