#include "rpc/socket.h"

#include "rpc/messages.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>

#include <cerrno>
#endif

namespace zel {
namespace rpc {

namespace {

QMutex &localIdLock()
{
    static QMutex lock;
    return lock;
}

quint16 g_lastLocalId = 0;

// A frame buffer larger than this after a frame goes back to its smallest size.
const int kKeptFrameBufferBytes = 64 * 1024;

// Frames are gathered here and handed to the system a batch at a time. The system's own
// gathering of small writes would then only hold the last frames of a burst back until the
// peer acknowledges the ones before, which the peer may put off for 40 ms. Qt sets the
// option on a connected socket only.
void sendWithoutDelay(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

quint16 nextLocalId()
{
    QMutexLocker locker(&localIdLock());
    ++g_lastLocalId;
    if (g_lastLocalId == 0)
        g_lastLocalId = 1;
    return g_lastLocalId;
}

// Writes what the descriptor takes now, without waiting; the number of bytes written.
qint64 writeToDescriptor(qintptr descriptor, const QByteArray &bytes)
{
    qint64 written = 0;
#ifdef Q_OS_UNIX
    while (written < bytes.size()) {
        const ssize_t n = ::send(int(descriptor), bytes.constData() + written, size_t(bytes.size() - written),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            written += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // full, or failed: the socket's thread writes the rest and meets the error
    }
#else
    Q_UNUSED(descriptor)
    Q_UNUSED(bytes)
#endif
    return written;
}

} // namespace

std::atomic<int> Socket::sendFailSocketTimeout{1000};

SendMessageEvent::SendMessageEvent(const QByteArray &bytes, QEvent::Type type)
    : QEvent(type)
    , bytes(bytes)
{
}

SendMessageEvent::~SendMessageEvent() = default;

Socket::Socket(const QString &name)
    : m_frameBuffer(5, '\0')
    , m_name(name)
    , m_maxBodyLength(messages::kDefaultMaxBodyLength)
    , m_queue(kDefaultSendQueueLimit)
{
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &Socket::onStallTimeout);
}

Socket::~Socket()
{
    // The wrapped socket goes with this object; it must not report into a half-destroyed one.
    if (m_tcpSocket)
        m_tcpSocket->disconnect(this);
    if (m_localSocket)
        m_localSocket->disconnect(this);
    discardQueue();
}

void Socket::setNextLocalIdForTesting(quint16 lastGiven)
{
    QMutexLocker locker(&localIdLock());
    g_lastLocalId = lastGiven;
}

void Socket::setTcpSocket(QTcpSocket *socket)
{
    dropUrgent();
    m_readerState = 0;
    m_expectedBytes = 5;
    m_tcpSocket = socket;
    m_lastErrorString.clear();
    socket->setParent(this);
    m_device = socket;
    connect(socket, &QAbstractSocket::stateChanged, this, &Socket::on_tcpSocket_stateChanged, Qt::DirectConnection);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(socket, &QAbstractSocket::errorOccurred, this, &Socket::on_tcpSocket_error, Qt::DirectConnection);
#else
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
            &Socket::on_tcpSocket_error, Qt::DirectConnection);
#endif
    connect(socket, &QAbstractSocket::disconnected, this, &Socket::disconnected, Qt::DirectConnection);
    connect(socket, &QIODevice::bytesWritten, this, &Socket::onBytesWritten, Qt::DirectConnection);
    if (socket->state() == QAbstractSocket::ConnectedState)
        sendWithoutDelay(socket);
}

void Socket::setLocalSocket(QLocalSocket *socket)
{
    dropUrgent();
    m_readerState = 0;
    m_expectedBytes = 5;
    m_localSocket = socket;
    m_lastErrorString.clear();
    socket->setParent(this);
    m_device = socket;
    m_localId = nextLocalId();
    connect(socket, &QLocalSocket::stateChanged, this, &Socket::on_localSocket_stateChanged, Qt::DirectConnection);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(socket, &QLocalSocket::errorOccurred, this, &Socket::on_localSocket_error, Qt::DirectConnection);
#else
    connect(socket, QOverload<QLocalSocket::LocalSocketError>::of(&QLocalSocket::error), this,
            &Socket::on_localSocket_error, Qt::DirectConnection);
#endif
    connect(socket, &QLocalSocket::disconnected, this, &Socket::disconnected, Qt::DirectConnection);
    connect(socket, &QIODevice::bytesWritten, this, &Socket::onBytesWritten, Qt::DirectConnection);
}

void Socket::close()
{
    // Taken back before the descriptor is closed: no caller may write to it, or to another
    // connection that is given the same number.
    dropUrgent();
    m_stallTimer->stop();
    m_waitingForDevice = false;
    // Forget each socket before closing it: closing reports synchronously, which may call
    // close() again.
    if (QTcpSocket *tcp = m_tcpSocket) {
        m_tcpSocket = nullptr;
        m_device = nullptr;
        m_lastErrorString = tcp->errorString();
        // abort(): a graceful close would linger in the closing state for as long as the peer
        // does not take the bytes still buffered.
        tcp->abort();
        tcp->deleteLater();
    }
    if (QLocalSocket *local = m_localSocket) {
        m_localSocket = nullptr;
        m_device = nullptr;
        m_lastErrorString = local->errorString();
        local->abort();
        local->deleteLater();
    }
    m_device = nullptr;
    discardQueue();
}

bool Socket::shutDownWriting()
{
#ifdef Q_OS_UNIX
    const qintptr descriptor = connectedDescriptor();
    if (!m_tcpSocket || descriptor < 0)
        return false;
    // Taken back first: no other thread may write past the end.
    dropUrgent();
    m_sendingHeld = true;
    return ::shutdown(int(descriptor), SHUT_WR) == 0;
#else
    return false;
#endif
}

QAbstractSocket::SocketState Socket::state() const
{
    if (m_tcpSocket)
        return m_tcpSocket->state();
    if (m_localSocket)
        return QAbstractSocket::SocketState(m_localSocket->state());
    return QAbstractSocket::UnconnectedState;
}

QString Socket::errorString() const
{
    if (m_tcpSocket)
        return m_tcpSocket->errorString();
    if (m_localSocket)
        return m_localSocket->errorString();
    return m_lastErrorString;
}

QHostAddress Socket::localAddress() const
{
    return m_tcpSocket ? m_tcpSocket->localAddress() : QHostAddress();
}

QHostAddress Socket::peerAddress() const
{
    return m_tcpSocket ? m_tcpSocket->peerAddress() : QHostAddress();
}

quint16 Socket::localPort() const
{
    return m_tcpSocket ? m_tcpSocket->localPort() : m_localId;
}

quint16 Socket::peerPort() const
{
    return m_tcpSocket ? m_tcpSocket->peerPort() : m_localId;
}

QString Socket::name() const
{
    QMutexLocker locker(&m_nameLock);
    return m_name;
}

void Socket::setName(const QString &name)
{
    QMutexLocker locker(&m_nameLock);
    m_name = name;
}

void Socket::shrinkFrameBuffer()
{
    if (m_frameBuffer.capacity() > kKeptFrameBufferBytes)
        m_frameBuffer = QByteArray(5, '\0');
}

void Socket::setSendQueueLimit(qint64 bytes)
{
    QMutexLocker locker(&m_queueLock);
    m_queue.setByteLimit(bytes);
}

bool Socket::queueTopic(quint32 channelId, quint32 frameChannelId, const QByteArray &info,
                        const QByteArray &payload, bool enqueued, bool deferFlush)
{
    char head[messages::kTopicHeadSize];
    messages::Topic::encodeHead(head, frameChannelId, info.size(), payload.size());
    const qint64 bytes = qint64(sizeof head) + info.size() + payload.size();
    const bool large = payload.size() >= kGatheredBytes;
    const auto append = [&](QByteArray &to) {
        to.append(head, int(sizeof head));
        to.append(info);
        if (!large)
            to.append(payload);
    };

    QMutexLocker locker(&m_queueLock);
    if (m_queueOverflowed)
        return false;
    if (enqueued && !large) {
        QueuedFrames *newest = m_queue.newest(channelId);
        // A buffer shared with other connections' queues is not added to in place.
        if (newest && newest->payload.isNull() && newest->bytes.isDetached()
            && newest->bytes.size() + bytes <= kGatheredBytes) {
            if (!m_queue.grow(channelId, bytes)) {
                overflowLocked();
                return false;
            }
            append(newest->bytes);
            return false;
        }
    }
    const bool wasEmpty = m_queue.isEmpty();
    // A new buffer fits the frame: a channel that waits with one value costs no more.
    QueuedFrames frames{takeSpareBufferLocked(int(large ? bytes - payload.size() : bytes)),
                        large ? payload : QByteArray()};
    append(frames.bytes);
    if (!m_queue.push(channelId, std::move(frames), bytes, enqueued)) {
        overflowLocked();
        return false;
    }
    return queuedLocked(wasEmpty, deferFlush);
}

bool Socket::queueFrames(quint32 channelId, const QByteArray &frames, const QByteArray &largePayload, bool enqueued,
                         bool deferFlush)
{
    const qint64 bytes = qint64(frames.size()) + largePayload.size();
    QMutexLocker locker(&m_queueLock);
    if (m_queueOverflowed)
        return false;
    if (enqueued && largePayload.isNull()) {
        QueuedFrames *newest = m_queue.newest(channelId);
        if (newest && newest->payload.isNull() && newest->bytes.isDetached()
            && newest->bytes.size() + bytes <= kGatheredBytes) {
            if (!m_queue.grow(channelId, bytes)) {
                overflowLocked();
                return false;
            }
            newest->bytes.append(frames);
            return false;
        }
    }
    const bool wasEmpty = m_queue.isEmpty();
    if (!m_queue.push(channelId, QueuedFrames{frames, largePayload}, bytes, enqueued)) {
        overflowLocked();
        return false;
    }
    return queuedLocked(wasEmpty, deferFlush);
}

bool Socket::queuedLocked(bool wasEmpty, bool deferFlush)
{
    if (!wasEmpty)
        return false;
    {
        // Frames sent after the first queued ones must not overtake them.
        QMutexLocker urgentLocker(&m_urgentLock);
        m_lentDescriptor = -1;
    }
    if (deferFlush)
        return true;
    postFlush();
    return false;
}

void Socket::overflowLocked()
{
    // Kept for ever, a slow reader's backlog would grow without end: the connection goes.
    m_queueOverflowed = true;
    m_queue.clear();
    postFlush();
}

QByteArray Socket::takeSpareBufferLocked(int capacity)
{
    if (m_spareBuffers.empty()) {
        QByteArray buffer;
        buffer.reserve(capacity);
        return buffer;
    }
    QByteArray buffer = std::move(m_spareBuffers.back());
    m_spareBuffers.pop_back();
    return buffer;
}

void Socket::keepSpareBuffers(std::vector<QueuedFrames> &frames)
{
    QMutexLocker locker(&m_queueLock);
    for (QueuedFrames &frame : frames) {
        if (m_spareBuffers.size() >= kSpareBuffers)
            return;
        // The device may still share a buffer it was given whole.
        QByteArray &buffer = frame.bytes;
        if (!buffer.isDetached() || buffer.capacity() > kGatheredBytes)
            continue;
        // Marked as reserved, the capacity survives the resize.
        buffer.reserve(buffer.capacity());
        buffer.resize(0);
        m_spareBuffers.push_back(std::move(buffer));
    }
}

int Socket::queuedChannelCount() const
{
    QMutexLocker locker(&m_queueLock);
    return m_queue.channelCount();
}

bool Socket::hasUnwritten() const
{
    {
        QMutexLocker locker(&m_queueLock);
        if (!m_queue.isEmpty())
            return true;
    }
    {
        QMutexLocker locker(&m_urgentLock);
        if (!m_urgent.isEmpty() || !m_urgentRest.isEmpty())
            return true;
    }
    return m_device && m_device->bytesToWrite() > 0;
}

qint64 Socket::queuedBytes() const
{
    QMutexLocker locker(&m_queueLock);
    return m_queue.bytes();
}

bool Socket::takeOverflow()
{
    QMutexLocker locker(&m_queueLock);
    const bool overflowed = m_queueOverflowed;
    m_queueOverflowed = false;
    return overflowed;
}

void Socket::postFlush()
{
    QCoreApplication::postEvent(this, new QEvent(FlushEventType));
}

void Socket::customEvent(QEvent *event)
{
    if (event->type() == FlushEventType) {
        event->accept();
        flush();
        return;
    }
    if (event->type() == UrgentEventType) {
        event->accept();
        writeUrgent();
        return;
    }
    event->ignore();
}

void Socket::sendUrgent(const QByteArray &frame)
{
    QMutexLocker locker(&m_urgentLock);
    if (m_lentDescriptor >= 0) {
        const qint64 written = writeToDescriptor(m_lentDescriptor, frame);
        if (written == frame.size())
            return;
        // The system takes no more now: the rest goes before anything else the socket's
        // thread writes, through the device, which waits until the system takes more.
        m_lentDescriptor = -1;
        m_urgentRest = frame.mid(int(written));
    } else {
        m_urgent.append(frame);
    }
    if (m_urgentPosted)
        return;
    m_urgentPosted = true;
    locker.unlock();
    // The caller keeps this object alive across the call.
    QCoreApplication::postEvent(this, new QEvent(UrgentEventType));
}

void Socket::setUrgentReady()
{
    {
        QMutexLocker locker(&m_urgentLock);
        m_urgentReady = true;
    }
    writeUrgent();
}

void Socket::dropUrgent()
{
    QMutexLocker locker(&m_urgentLock);
    m_lentDescriptor = -1;
    m_urgentReady = false;
    m_urgentRest.clear();
    m_urgent.clear();
}

void Socket::beginDeviceWrite()
{
    QByteArray rest;
    {
        QMutexLocker locker(&m_urgentLock);
        m_lentDescriptor = -1;
        rest.swap(m_urgentRest);
    }
    if (!rest.isEmpty() && m_device)
        m_device->write(rest);
}

void Socket::writeUrgent()
{
    QByteArray urgent;
    bool rest;
    {
        QMutexLocker locker(&m_urgentLock);
        m_urgentPosted = false;
        if (m_urgentReady)
            urgent.swap(m_urgent);
        rest = !m_urgentRest.isEmpty();
    }
    // writeNow() finishes a frame written in part before anything else.
    if (!urgent.isEmpty())
        writeNow(urgent);
    else if (rest)
        beginDeviceWrite();
    if (!urgent.isEmpty() || rest)
        sendWritten();
    lendDescriptorIfIdle();
}

void Socket::lendDescriptorIfIdle()
{
#ifdef Q_OS_UNIX
    if (!m_device || m_device->bytesToWrite() > 0)
        return;
    const qintptr descriptor = connectedDescriptor();
    if (descriptor < 0)
        return;
    // Topic data queued before a frame goes out before it, as it would through the socket's thread.
    QMutexLocker queueLocker(&m_queueLock);
    if (!m_queue.isEmpty())
        return;
    QMutexLocker locker(&m_urgentLock);
    if (m_urgentReady && m_urgent.isEmpty() && m_urgentRest.isEmpty())
        m_lentDescriptor = descriptor;
#endif
}

void Socket::writeNow(const QByteArray &bytes)
{
    beginDeviceWrite();
    if (!m_device)
        return;
    writeThrough(bytes);
    lendDescriptorIfIdle();
}

qintptr Socket::connectedDescriptor() const
{
    if (m_tcpSocket && m_tcpSocket->state() == QAbstractSocket::ConnectedState)
        return m_tcpSocket->socketDescriptor();
    if (m_localSocket && m_localSocket->state() == QLocalSocket::ConnectedState)
        return m_localSocket->socketDescriptor();
    return -1;
}

void Socket::writeThrough(const QByteArray &bytes)
{
    // With nothing of its own waiting, the device would only copy the bytes into a buffer of
    // its own (for a large payload, a fresh one of that size) and write them on the event
    // loop's next turn. Handed to the system now, they cost neither; what the system does not
    // take waits in the device, which writes it as before.
    if (m_device->bytesToWrite() == 0) {
        const qintptr descriptor = connectedDescriptor();
        if (descriptor >= 0) {
            const qint64 written = writeToDescriptor(descriptor, bytes);
            if (written < bytes.size())
                m_device->write(bytes.constData() + written, bytes.size() - written);
            return;
        }
    }
    m_device->write(bytes);
}

void Socket::sendWritten()
{
    if (m_tcpSocket)
        m_tcpSocket->flush();
    else if (m_localSocket)
        m_localSocket->flush();
}

void Socket::setTopicSendingHeld(bool held)
{
    m_sendingHeld = held;
    if (!held && queuedChannelCount() > 0)
        flush();
}

void Socket::flush()
{
    if (takeOverflow() && m_device) {
        QMutexLocker locker(&m_queueLock);
        const qint64 limit = m_queue.byteLimit();
        locker.unlock();
        emit log(QStringLiteral("Closing connection of %1 port %2: its reader fell more than %3 bytes of topic data "
                                "behind")
                     .arg(peerAddress().toString())
                     .arg(peerPort())
                     .arg(limit),
                 0);
        close();
        return;
    }
    if (!m_device) {
        discardQueue();
        return;
    }
    if (m_sendingHeld)
        return;
    if (m_device->bytesToWrite() > 0) {
        // Hand over more only once the device has written what it holds; bytesWritten
        // brings us back. The stall limit counts from the last progress, not from here.
        if (!m_waitingForDevice) {
            m_waitingForDevice = true;
            m_stallTimer->start(sendFailSocketTimeout);
        }
        return;
    }
    m_waitingForDevice = false;
    m_stallTimer->stop();

    std::vector<QueuedFrames> frames;
    {
        QMutexLocker locker(&m_queueLock);
        if (m_queue.isEmpty())
            return;
        frames = m_queue.takeFirst();
    }
    // Only this thread takes from the queue, so the frames go out in order without the lock.
    writeFrames(frames);
    {
        QMutexLocker locker(&m_queueLock);
        if (m_queue.isEmpty())
            return;
    }
    if (!m_device)
        return;
    if (m_device->bytesToWrite() > 0) {
        m_waitingForDevice = true;
        m_stallTimer->start(sendFailSocketTimeout);
    } else {
        postFlush();
    }
}

void Socket::writeFrames(std::vector<QueuedFrames> &frames)
{
    beginDeviceWrite();
    for (const QueuedFrames &frame : frames) {
        if (!m_device)
            break;
        writeThrough(frame.bytes);
        if (!frame.payload.isNull())
            writeThrough(frame.payload);
    }
    keepSpareBuffers(frames);
    // Written through whole, the frames bring no bytesWritten signal to lend the descriptor.
    lendDescriptorIfIdle();
}

void Socket::onBytesWritten()
{
    if (m_waitingForDevice) {
        if (m_device && m_device->bytesToWrite() > 0) {
            // Progress: the limit starts again.
            m_stallTimer->start(sendFailSocketTimeout);
            return;
        }
        flush();
    }
    lendDescriptorIfIdle();
}

void Socket::onStallTimeout()
{
    if (!m_waitingForDevice)
        return;
    emit log(QStringLiteral("Closing connection: no data could be sent for %1 ms").arg(sendFailSocketTimeout.load()), 0);
    close();
}

void Socket::discardQueue()
{
    QMutexLocker locker(&m_queueLock);
    m_queue.clear();
    m_spareBuffers.clear();
    m_queueOverflowed = false;
}

void Socket::on_localSocket_error(QLocalSocket::LocalSocketError socketError)
{
    emit error(QAbstractSocket::SocketError(socketError));
}

void Socket::on_localSocket_stateChanged(QLocalSocket::LocalSocketState socketState)
{
    if (socketState == QLocalSocket::UnconnectedState)
        close();
    emit stateChanged(QAbstractSocket::SocketState(socketState));
}

void Socket::on_tcpSocket_stateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState == QAbstractSocket::UnconnectedState)
        close();
    if (socketState == QAbstractSocket::ConnectedState && m_tcpSocket)
        sendWithoutDelay(m_tcpSocket);
    emit stateChanged(socketState);
}

void Socket::on_tcpSocket_error(QAbstractSocket::SocketError socketError)
{
    emit error(socketError);
}

} // namespace rpc
} // namespace zel
