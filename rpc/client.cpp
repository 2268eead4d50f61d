#include "rpc/client.h"

#include "rpc/client/client.h"
#include "rpc/emissionlock.h"

#include <QCoreApplication>

namespace zel {
namespace rpc {

Client::Client(QObject *parent)
    : QObject(parent)
    , m_engine(new client::Client)
{
    const EmissionLock &emissionLock = m_engine->emissionLock();
    forwardEmittedUnder(m_engine, &client::Client::connected, emissionLock, this, &Client::connected);
    forwardEmittedUnder(m_engine, &client::Client::disconnected, emissionLock, this, &Client::disconnected);
    forwardEmittedUnder(m_engine, &client::Client::stateChanged, emissionLock, this, &Client::stateChanged);
    forwardEmittedUnder(m_engine, &client::Client::error, emissionLock, this, &Client::error);
    forwardEmittedUnder(m_engine, &client::Client::log, emissionLock, this, &Client::log);
}

Client::~Client()
{
    delete m_engine;
}

QString Client::address() const { return m_engine->address(); }
QString Client::expectedGreeting() const { return m_engine->expectedGreeting(); }
QString Client::name() const { return m_engine->name(); }
unsigned int Client::msTimeout() const { return m_engine->msTimeout(); }
bool Client::isConnected() const { return m_engine->isConnected(); }
bool Client::isConfigured() const { return m_engine->isConfigured(); }
bool Client::mayPublish(const QString &topic) const { return m_engine->mayPublish(topic); }
bool Client::isLocalIPCEnabled() const { return m_engine->isLocalIPCEnabled(); }
void Client::setMaxFrameSize(qint64 bytes) { m_engine->setMaxFrameSize(bytes); }
qint64 Client::maxFrameSize() const { return m_engine->maxFrameSize(); }
void Client::setSendQueueLimit(qint64 bytes) { m_engine->setSendQueueLimit(bytes); }
qint64 Client::sendQueueLimit() const { return m_engine->sendQueueLimit(); }
void Client::setReceiveQueueLimit(qint64 bytes) { m_engine->setReceiveQueueLimit(bytes); }
qint64 Client::receiveQueueLimit() const { return m_engine->receiveQueueLimit(); }
bool Client::isMultiThreadedSerializationEnabled() const { return m_engine->isMultiThreadedSerializationEnabled(); }
QHostAddress Client::localAddress() const { return m_engine->localAddress(); }
QHostAddress Client::peerAddress() const { return m_engine->peerAddress(); }
unsigned short Client::localPort() const { return m_engine->localPort(); }
unsigned short Client::peerPort() const { return m_engine->peerPort(); }

void Client::getServerVersion(int *major, int *minor, int *patch, int *build, QString *suffix)
{
    m_engine->getServerVersion(major, minor, patch, build, suffix);
}

QString Client::getServerVersion()
{
    int major = 0, minor = 0, patch = 0, build = 0;
    QString suffix;
    m_engine->getServerVersion(&major, &minor, &patch, &build, &suffix);
    return QStringLiteral("%1.%2.%3%4 Build %5").arg(major).arg(minor).arg(patch).arg(suffix).arg(build);
}

void Client::setName(const QString &name) { m_engine->setName(name); }
void Client::setMultiThreadedSerializationEnabled(bool enabled) { m_engine->setMultiThreadedSerializationEnabled(enabled); }
void Client::setLocalIPCEnabled(bool enabled) { m_engine->setLocalIPCEnabled(enabled); }
bool Client::setAddress(const QString &address) { return m_engine->setAddress(address); }
void Client::setExpectedGreeting(const QString &greeting) { m_engine->setExpectedGreeting(greeting); }
void Client::setMsTimeout(uint timeout) { m_engine->setMsTimeout(timeout); }
void Client::setAutoReconnectEnabled(bool enable, uint ms) { m_engine->setAutoReconnectEnabled(enable, ms); }
void Client::setAutoReconnectEnabled(bool enable) { m_engine->setAutoReconnectEnabled(enable, 200); }
void Client::connectToServer(uint msTimeout) { m_engine->connectToServer(msTimeout); }
void Client::connectToServer() { m_engine->connectToServer(DefaultTimeout); }
void Client::disconnectFromServer() { m_engine->disconnectFromServer(); }
void Client::disconnectWhenWritten(uint msLimit) { m_engine->disconnectWhenWritten(msLimit); }

void Client::invoke(const QString &name, QSharedPointer<const serialization::Serializable> param,
                    QSharedPointer<serialization::Serializable> result, bool blocking)
{
    m_engine->invoke(name, std::move(param), std::move(result), blocking);
}

void Client::registerNotifier(const QString &name, QSharedPointer<NotifierBase> notifier)
{
    m_engine->registerNotifier(name, std::move(notifier));
}

void Client::unregisterNotifier(const QString &name) { m_engine->unregisterNotifier(name); }
bool Client::isNotifierRegistered(const QString &name) const { return m_engine->isNotifierRegistered(name); }

void Client::registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener)
{
    m_engine->registerTopicListener(name, std::move(listener));
}

void Client::unregisterTopicListener(const QString &name) { m_engine->unregisterTopicListener(name); }
bool Client::isTopicListenerRegistered(const QString &name) const { return m_engine->isTopicListenerRegistered(name); }

void Client::publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data)
{
    m_engine->publishTopic(name, std::move(data));
}

} // namespace rpc
} // namespace zel
