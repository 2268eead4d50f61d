#include "rpc/client/client.h"

#include "rpc/client/serializer.h"
#include "rpc/client/socket.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/sharedsegment.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace zel {
namespace rpc {
namespace client {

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
        m_emissionLock.emitUnder([&] { emit log(failure, 1); });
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
    if (m_serializer) {
        m_topicsHanded.fetch_add(1, std::memory_order_acq_rel);
        m_serializer->serializeTopicData(id, data, name, generation, enqueued);
    }
}

bool Client::mayPublish(const QString &name) const
{
    // The locks in publishTopic()'s order, so that the answer is the one it would give now.
    QMutexLocker locker(&m_socketLock);
    if (!m_transportUp || !m_configured.loadAcquire())
        return false;
    QMutexLocker configurationLocker(m_configuration.mutex());
    return m_configuration.contains(name) && !m_configuration.isServerOnly(name);
}

void Client::on_topicDataSerialized(unsigned int id, const QByteArray &serData, const QString &topic,
                                    quint64 generation, bool enqueued)
{
    // Counted once the value is on the socket's queue, or dropped, whichever way this returns.
    struct Queued
    {
        std::atomic<quint64> &count;
        ~Queued() { count.fetch_add(1, std::memory_order_acq_rel); }
    } queued{m_topicsQueued};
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
        m_emissionLock.emitUnder([&] { emit log(failure, 1); });
    if (!segment)
        return false;
    if (seqNum == 0) {
        m_emissionLock.emitUnder([&] { emit log(QStringLiteral("shared memory too small %1").arg(id), 1); });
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
    const QString dropped = m_deliveries.push(m_receivedBatch, m_returnedValues);
    keepReturnedValues();
    if (!dropped.isEmpty())
        m_emissionLock.emitUnder([&] { emit log(dropped, 1); });
}

void Client::keepReturnedValues()
{
    // A stream of values then reuses two or three objects per channel: a pose costs the heap
    // nothing, and no stream of small frees leaves the allocator work for the next large value.
    for (TopicDeliveries::Delivery &returned : m_returnedValues) {
        // Marked when read: the table, and so the listener that made the value, is unchanged.
        if (returned.pusherMark != m_receiveChannelsStamp || returned.error != NoError || !returned.data)
            continue;
        auto it = m_receiveChannels.find(returned.channel);
        if (it == m_receiveChannels.end() || it->spare)
            continue;
        it->spare = qSharedPointerConstCast<serialization::Serializable>(std::move(returned.data));
    }
    m_deliveries.keepReturned(m_returnedValues);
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
    const quint32 channel = id & ~configuration::Configuration::LocalFlag;
    const bool local = id & configuration::Configuration::LocalFlag;
    const auto readInto = [&](serialization::Serializable &into) -> ErrorCode {
        if (local)
            return readLocalValue(channel, payload, into);
        try {
            m_valueReader.read(payload, into);
        } catch (const Exception &e) {
            return e.errorCode();
        }
        return NoError;
    };
    // A value of a remote channel may be read into the spare: a complete read sets every
    // field, and one that fails is read again into a new value, as it would have been.
    QSharedPointer<serialization::Serializable> value;
    ErrorCode code = NoError;
    if (!local && receiver->spare) {
        value = std::move(receiver->spare);
        if (readInto(*value) != NoError)
            value.reset();
    }
    if (!value) {
        try {
            value = listener->createData();
        } catch (...) {
            return;
        }
        if (!value)
            return;
        code = readInto(*value);
    }
    TopicDeliveries::Delivery delivery{std::move(listener), std::move(value), source, code};
    // Only a value its listener releases may come back as a spare; the shared empty value
    // of a data-less topic never does.
    if (!local && code == NoError && delivery.listener->releasesValue()
        && delivery.data != serialization::Serializable::empty)
        delivery.pusherMark = m_receiveChannelsStamp;
    else
        delivery.pusherMark = ~quint64(0);
    m_receivedBatch.push_back(TopicDeliveries::Pending{channel, std::move(delivery), payload.size(), receiver->enqueued});
}

} // namespace client
} // namespace rpc
} // namespace zel
