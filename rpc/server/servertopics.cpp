// The topic side of the engine: adding topics, publishing, carrying client
// publications to the server's own listeners, and the registered-client sets.

#include "rpc/server/server.h"

#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/serializer.h"
#include "rpc/server/impl.h"
#include "rpc/sharedsegment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QMutexLocker>

namespace zel {
namespace rpc {
namespace server {

using configuration::Configuration;

void Server::addTopic(const QString &name, int shmSize, bool serverOnly, bool permanent, bool enqueued)
{
    if (name.isEmpty() || name.contains(QLatin1String("__")))
        throw Exception(ImproperTopicName);

    QMutexLocker infoLocker(&m_infoPublishMutex);
    unsigned int id;
    ClientInfoSet clients;
    QString segmentFailure;
    {
        QMutexLocker locker(m_configuration.mutex());
        if (m_configuration.contains(name))
            throw Exception(TopicAlreadyExists);
        id = m_configuration.nextId();
        // Only a segment that exists is offered to local clients.
        const QString key = shmSize > 0 ? createSharedMemTopic(id, name, shmSize, &segmentFailure) : QString();
        if (!key.isEmpty())
            m_configuration.addItem(id | Configuration::LocalFlag, name);
        m_configuration.addItem(id, name, serverOnly, permanent, enqueued, key);
        m_configuration.addItem(id | Configuration::InfoFlag, name, true, true, false);
        clients = m_configuration.registeredClients(name);
    }
    // Logged outside the locks: a receiver of the log may call back into the server.
    if (!segmentFailure.isEmpty())
        m_emissionLock.emitUnder([&] { emit log(segmentFailure, 1); });
    // Published after the configuration lock is released: publishing takes m_engineMutex,
    // which the engine thread holds while it works on the configuration.
    publishRegisteredClients(id, clients);
}

QString Server::createSharedMemTopic(unsigned int id, const QString &name, int shmSize, QString *failure)
{
    const int size = SharedSegment::pageRoundedSize(shmSize);
    QMutexLocker locker(&m_sharedMemTopicsMutex);
    SharedMemTopic &topic = m_sharedMemTopics[id];
    // Filled in one pass: a topic name may hold a '%'.
    const QString key = QStringLiteral("ZEL_RPC_%1_%2_%3_%4")
                            .arg(QString::number(QCoreApplication::applicationPid()),
                                 QString::number(m_serverNumber), name, QString::number(topic.keyCounter++));
    auto segment = QSharedPointer<SharedSegment>::create(key);
    if (size <= 0 || !segment->create(size)) {
        // Advertising a key nobody can attach to would leave local clients without values.
        *failure = QStringLiteral("Shared memory %1 of topic %2 (%3 bytes) could not be created: %4; "
                                  "the topic is offered over the connection only")
                       .arg(key, name, QString::number(shmSize),
                            size <= 0 ? QStringLiteral("size out of range") : segment->errorString());
        m_sharedMemTopics.remove(id);
        return QString();
    }
    topic.size = size;
    topic.sharedMem = segment;
    return key;
}

void Server::beginAddTopicGroup()
{
    QMutexLocker locker(m_configuration.mutex());
    m_configuration.beginBatchJob();
}

void Server::endAddTopicGroup()
{
    QMutexLocker locker(m_configuration.mutex());
    m_configuration.endBatchJob();
}

void Server::publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data)
{
    unsigned int id;
    {
        QMutexLocker locker(m_configuration.mutex());
        if (!m_configuration.contains(name))
            throw Exception(NoSuchTopic, name);
        id = m_configuration.id(name);
    }
    publishTopicById(id, data);
}

void Server::publishTopicById(unsigned int id, QSharedPointer<const serialization::Serializable> data)
{
    if (!m_configuration.contains(id))
        throw Exception(NoSuchTopic, QString::number(id));
    // A null value is a data-less one.
    if (!data)
        data = serialization::Serializable::empty;
    {
        QMutexLocker locker(&m_engineMutex);
        if (m_serializer)
            m_serializer->serializeTopicData(id, data);
    }
    // The server's own listener gets the very object, at once, without serialization.
    if (QSharedPointer<TopicListenerBase> listener = topicListener(id))
        deliverToListener(id, TopicDeliveries::Delivery{listener, data, serverPublisher(), NoError}, 0);
}

void Server::publishRegisteredClients(unsigned int id, const ClientInfoSet &clients)
{
    publishTopicById(id | Configuration::InfoFlag,
                     QSharedPointer<serialization::Primitive<ClientInfoSet>>::create(clients));
}

// Caller passes a topic's base id. The set and its publication stay in one order across
// threads (connection threads, the engine thread and the owner thread all change sets).
void Server::changeRegistration(unsigned int id, const ClientInfo &client, bool add)
{
    QMutexLocker infoLocker(&m_infoPublishMutex);
    if (!m_configuration.contains(id))
        return;
    const ClientInfoSet clients = add ? m_configuration.addRegisteredClient(id, client)
                                      : m_configuration.removeRegisteredClient(id, client);
    try {
        publishRegisteredClients(id, clients);
    } catch (const Exception &) {
        // A configuration without the "__info" item (loaded from outside) has no set to publish.
    }
}

void Server::on_topicDataSerialized(unsigned int id, const QByteArray &serData)
{
    const ClientInfo &self = ClientInfo::serverIdentity();
    // Stored even before listen, so a permanent value waits for later registrations.
    m_configuration.setData(id, serData, self);
    if (!isListening())
        return;
    writeTopicToSharedMem(id, self, ClientInfo::serverIdentityBytes(), serData);
    sendTopicToClients(id, self, ClientInfo::serverIdentityBytes(), serData);
}

void Server::sendTopicToClients(unsigned int id, const ClientInfo &publisher, const QByteArray &publisherData,
                                const QByteArray &payload)
{
    if (!isListening())
        return;
    QMutexLocker locker(&m_engineMutex);
    if (m_impl)
        m_impl->publishTopic(id, publisher, publisherData, payload, false);
}

bool Server::takeTopic(unsigned int id, const ClientInfo &source, const QByteArray &serData)
{
    // A value that came through a segment is passed on to the connections in the engine
    // thread; the listener reads it here.
    if (id & Configuration::LocalFlag) {
        const unsigned int base = id & ~Configuration::LocalFlag;
        if (topicListener(base)) {
            QByteArray payload;
            const ErrorCode code = readSegmentValue(base, serData, &payload, nullptr);
            deliverReceived(base, source, payload, code);
        }
        return true;
    }
    deliverReceived(id, source, serData, NoError);
    QMutexLocker locker(&m_sharedMemTopicsMutex);
    return m_sharedMemTopics.contains(id);
}

ErrorCode Server::readSegmentValue(unsigned int id, const QByteArray &serRecord, QByteArray *payload, int *seq)
{
    serialization::LocalTopic record;
    const ErrorCode recordCode = record.read(serRecord);
    if (recordCode != NoError)
        return recordCode;
    QSharedPointer<SharedSegment> segment;
    {
        QMutexLocker locker(&m_sharedMemTopicsMutex);
        auto it = m_sharedMemTopics.constFind(id);
        if (it == m_sharedMemTopics.constEnd())
            return UnknownError;
        segment = it->sharedMem;
    }
    if (!segment)
        return WrongDataFormat;
    if (seq)
        *seq = record.seq;
    // The length in the segment is the writer's word; the segment layer refuses one that is
    // not positive (13) or runs past the segment (7).
    return segment->read(payload);
}

void Server::writeTopicToSharedMem(unsigned int id, const ClientInfo &publisher, const QByteArray &publisherData,
                                   const QByteArray &payload)
{
    if (!isListening())
        return;
    QSharedPointer<SharedSegment> segment;
    int seqNum = 0;
    {
        QMutexLocker locker(&m_sharedMemTopicsMutex);
        auto it = m_sharedMemTopics.find(id);
        if (it == m_sharedMemTopics.end())
            return;
        segment = it->sharedMem;
        if (segment && segment->fits(payload.size()))
            seqNum = ++it->seqNum;
    }
    if (seqNum > 0 && segment->write(payload)) {
        const serialization::LocalTopic record(1, seqNum, segment->key(), payload.size());
        sendTopicToClients(id | Configuration::LocalFlag, publisher, publisherData, serialization::toByteArray(record));
        return;
    }
    m_emissionLock.emitUnder([&] { emit log(QStringLiteral("shared memory too small: %1").arg(id), 1); });
    // The local subscribers would otherwise miss the value: they get it as an ordinary Topic
    // frame of the topic's own channel, which their clients read like any other.
    bool enqueued = false;
    {
        QMutexLocker locker(m_configuration.mutex());
        if (!m_configuration.contains(id))
            return;
        enqueued = m_configuration.isEnqueuedTopic(id);
    }
    QMutexLocker locker(&m_engineMutex);
    if (m_impl)
        m_impl->sendTopic(id | Configuration::LocalFlag, id, publisherData, payload, enqueued);
}

void Server::on_topicReceived(uint id, const ClientInfo &source, const QByteArray &serSource,
                              const QByteArray &serData)
{
    // The listener has the value from the connection thread already (takeTopic). A plain
    // value goes to the local subscribers through the segment; one that came through the
    // segment goes to the others as a plain value.
    if (!(id & Configuration::LocalFlag)) {
        writeTopicToSharedMem(id, source, serSource, serData);
        return;
    }
    const unsigned int base = id & ~Configuration::LocalFlag;
    QByteArray payload;
    int seq = 0;
    if (readSegmentValue(base, serData, &payload, &seq) != NoError)
        return;
    {
        QMutexLocker locker(&m_sharedMemTopicsMutex);
        auto it = m_sharedMemTopics.find(base);
        if (it != m_sharedMemTopics.end())
            it->seqNum = seq;
    }
    sendTopicToClients(base, source, serSource, payload);
}

void Server::deliverReceived(unsigned int id, const ClientInfo &source, const QByteArray &payload, ErrorCode code)
{
    QSharedPointer<TopicListenerBase> listener = topicListener(id);
    if (!listener)
        return;
    QSharedPointer<serialization::Serializable> data = listener->createData();
    if (!data)
        return;
    if (code == NoError) {
        try {
            serialization::fromByteArray(payload, *data);
        } catch (const Exception &exception) {
            code = exception.errorCode();
        }
    }
    deliverToListener(id,
                      TopicDeliveries::Delivery{listener, data, QSharedPointer<const ClientInfo>::create(source), code},
                      payload.size());
}

const QSharedPointer<const ClientInfo> &Server::serverPublisher()
{
    static const QSharedPointer<const ClientInfo> self =
        QSharedPointer<const ClientInfo>::create(ClientInfo::serverIdentity());
    return self;
}

void Server::deliverToListener(unsigned int id, const TopicDeliveries::Delivery &delivery, qint64 bytes)
{
    bool enqueued = false;
    {
        QMutexLocker locker(m_configuration.mutex());
        enqueued = m_configuration.contains(id) && m_configuration.isEnqueuedTopic(id);
    }
    const QString dropped = m_deliveries.push(id, delivery, bytes, enqueued);
    if (!dropped.isEmpty())
        m_emissionLock.emitUnder([&] { emit log(dropped, 1); });
}

void Server::on_channelRegistered(uint id, const ClientInfo &info)
{
    const QString name = m_configuration.name(id);
    if (!m_configuration.contains(id))
        return;
    // Registering the shared-memory channel counts as registering the topic.
    if (!(id & Configuration::InfoFlag))
        changeRegistration(id & ~Configuration::LocalFlag, info, true);
    m_emissionLock.emitUnder([&] { emit registeredTopicListener(name, info); });
}

void Server::on_channelUnregistered(uint id, const ClientInfo &info)
{
    const QString name = m_configuration.name(id);
    if (!m_configuration.contains(id))
        return;
    if (!(id & Configuration::InfoFlag))
        changeRegistration(id & ~Configuration::LocalFlag, info, false);
    m_emissionLock.emitUnder([&] { emit unregisteredTopicListener(name, info); });
}

void Server::on_clientDisconnected(const ClientInfo &info, const QList<uint> &channels)
{
    for (uint id : channels) {
        if ((id & Configuration::InfoFlag) || !m_configuration.contains(id))
            continue;
        changeRegistration(id & ~Configuration::LocalFlag, info, false);
    }
    m_emissionLock.emitUnder([&] { emit clientDisconnected(info); });
}

bool Server::topicId(const QString &name, unsigned int *id) const
{
    QMutexLocker locker(m_configuration.mutex());
    if (!m_configuration.contains(name))
        return false;
    *id = m_configuration.id(name);
    return true;
}

// The server's own listener counts as a registered client of the topic; info companions
// carry the registered sets themselves and are not registered to.
void Server::registerSelf(unsigned int id, bool registered)
{
    if (!(id & Configuration::InfoFlag))
        changeRegistration(id & ~Configuration::LocalFlag, ClientInfo::serverIdentity(), registered);
}

void Server::registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener)
{
    unsigned int id;
    if (!topicId(name, &id))
        return;
    const ClientInfo &self = ClientInfo::serverIdentity();
    registerSelf(id, true);
    {
        QMutexLocker locker(&m_topicListenersMutex);
        m_topicListeners.insert(id, listener);
    }
    // A permanent topic that holds a value hands it to the new listener at once.
    if (!(id & Configuration::InfoFlag) && m_configuration.isInitialized(id)) {
        ClientInfo publisher;
        const QByteArray value = m_configuration.data(id, &publisher);
        QByteArray publisherData;
        {
            QDataStream stream(&publisherData, QIODevice::WriteOnly);
            stream << publisher;
        }
        writeTopicToSharedMem(id, publisher, publisherData, value);
        deliverReceived(id, publisher, value, NoError);
    }
    m_emissionLock.emitUnder([&] { emit registeredTopicListener(name, self); });
}

void Server::unregisterTopicListener(const QString &name)
{
    unsigned int id;
    if (!topicId(name, &id))
        return;
    const ClientInfo &self = ClientInfo::serverIdentity();
    registerSelf(id, false);
    bool removed;
    {
        QMutexLocker locker(&m_topicListenersMutex);
        removed = m_topicListeners.remove(id) > 0;
    }
    if (removed)
        m_emissionLock.emitUnder([&] { emit unregisteredTopicListener(name, self); });
}

bool Server::isTopicListenerRegistered(const QString &name) const
{
    unsigned int id;
    if (!topicId(name, &id))
        return false;
    QMutexLocker locker(&m_topicListenersMutex);
    return m_topicListeners.contains(id);
}

void Server::setTopicHeldForNewListeners(const QString &name, bool held)
{
    unsigned int id;
    if (!topicId(name, &id))
        throw Exception(NoSuchTopic, name);
    QMutexLocker locker(&m_heldTopicsMutex);
    if (held)
        m_heldTopics.insert(id);
    else
        m_heldTopics.remove(id);
}

bool Server::holdsNewListeners(unsigned int id) const
{
    QMutexLocker locker(&m_heldTopicsMutex);
    return m_heldTopics.contains(id);
}

bool Server::releaseTopicListener(const QString &name, const ClientInfo &client)
{
    unsigned int id;
    if (!topicId(name, &id))
        return false;
    QMutexLocker locker(&m_engineMutex);
    return m_impl && m_impl->releaseHeldChannel(id, client);
}

QSharedPointer<TopicListenerBase> Server::topicListener(unsigned int id) const
{
    QMutexLocker locker(&m_topicListenersMutex);
    return m_topicListeners.value(id);
}

} // namespace server
} // namespace rpc
} // namespace zel
