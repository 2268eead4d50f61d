#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QEvent>
#include <QHostAddress>
#include <QList>
#include <QLocalSocket>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include "rpc/channelqueue.h"

#include <atomic>
#include <vector>

class QIODevice;
class QTcpSocket;
class QTimer;

namespace zel {
namespace rpc {

// A finished frame for a socket to write at once, past the topic queue.
class SendMessageEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 200); // 1200
    explicit SendMessageEvent(const QByteArray &bytes, QEvent::Type type = EventType);
    ~SendMessageEvent() override;
    QByteArray bytes;
};

// Base of both ends' connection sockets. Wraps a QTcpSocket or a QLocalSocket, holds the
// frame reader's fields for the derived readers, and queues outgoing Topic frames per
// channel with flow control: one channel is handed to the device at a time, and only once
// the device has passed everything it was given before on to the system.
//
// Lives in the thread that runs the connection; only queueTopic() may be called from others.
class Socket : public QObject
{
    Q_OBJECT

public:
    static const QEvent::Type FlushEventType = QEvent::Type(QEvent::User + 100); // 1100
    static const QEvent::Type UrgentEventType = QEvent::Type(QEvent::User + 101); // 1101

    // Longest time, in ms, that queued topic data may wait without the device writing a
    // single byte before the connection is closed. Read by every socket of the process, in
    // their own threads; the server facade publishes it as Server::sendFailSocketTimeout.
    static std::atomic<int> sendFailSocketTimeout;
    // Unsent topic data a connection may hold before its peer counts as too slow.
    static constexpr qint64 kDefaultSendQueueLimit = 64 * 1024 * 1024;

    explicit Socket(const QString &name);
    ~Socket() override;

    // Attach a connection; the socket becomes this object's child. The reader starts over.
    void setTcpSocket(QTcpSocket *socket);
    // Also gives the connection the next process-wide local id.
    void setLocalSocket(QLocalSocket *socket);
    // Closes and releases the wrapped socket; queued topic data is dropped with it.
    void close();
    // Ends the writing side of a TCP connection: the system still delivers what it holds, and
    // the peer then reads the end. Nothing more is written: urgent frames not yet written are
    // dropped, queued topic data stays queued. False, and nothing changes, where there is no such side to end (a local socket,
    // whose bytes are with the peer once written; no connection; not a Unix system).
    bool shutDownWriting();

    QAbstractSocket::SocketState state() const;
    // The wrapped socket's error text; after a close, the text it had then, so that an
    // error reported while closing still has its reason.
    QString errorString() const;
    QHostAddress localAddress() const;
    QHostAddress peerAddress() const;
    // On a local connection both are the connection's local id.
    quint16 localPort() const;
    quint16 peerPort() const;
    quint16 localId() const { return m_localId; }
    bool isLocal() const { return m_localSocket != nullptr; }
    QIODevice *device() const { return m_device; }

    QString name() const;
    void setName(const QString &name);

    // The longest frame body the reader accepts, and the most unsent topic data the queue
    // holds; any thread, effective from the next frame.
    void setMaxBodyLength(qint64 bytes) { m_maxBodyLength = bytes; }
    qint64 maxBodyLength() const { return m_maxBodyLength; }
    void setSendQueueLimit(qint64 bytes);

    // Queues one Topic frame of the given channel id, with publisher info and payload, under
    // channelId (the frame's own id but for a value that must not replace the channel's own).
    // A channel that is not enqueued keeps only its newest unsent frame. When the unsent data
    // would grow past the send queue limit, the peer reads too slowly: the queue is dropped and
    // the connection closed, with a log line. Any thread.
    // The socket's thread is woken to write when the queue was empty; with deferFlush the
    // caller does that itself with postFlush(), once for many values, and true says that it
    // must.
    bool queueTopic(quint32 channelId, quint32 frameChannelId, const QByteArray &info, const QByteArray &payload,
                    bool enqueued, bool deferFlush = false);
    // Queues Topic frames of one channel that the caller has encoded already: frames holds
    // whole frames one after another, or, with largePayload, the head and info of one frame
    // whose payload that is. Shared with the caller, not copied, unless the frames join the
    // channel's newest waiting buffer. For an enqueued channel they follow the frames queued
    // before; otherwise they replace them (frames then holds one frame, the newest). Flushing
    // and the queue limit as for queueTopic(). Any thread.
    bool queueFrames(quint32 channelId, const QByteArray &frames, const QByteArray &largePayload, bool enqueued,
                     bool deferFlush = false);
    // Wakes the socket's thread to write what is queued. Any thread.
    void postFlush();
    // Sends a finished frame (a call or its answer, whose round trip waits for it). When the
    // connection has nothing else to write, neither queued topic data nor bytes on their way,
    // the calling thread writes it itself and no other thread is woken. Otherwise the socket's
    // thread writes it, after what was asked of it before, ahead of topic data queued later.
    // Frames sent this way keep their order. Dropped when the connection closes first. Any
    // thread.
    void sendUrgent(const QByteArray &frame);
    // Number of channels with unsent topic data, and their bytes.
    int queuedChannelCount() const;
    // Whether anything handed to this socket has not yet gone to the system: queued topic
    // data, urgent frames, or bytes the device still holds. Socket's thread.
    bool hasUnwritten() const;
    qint64 queuedBytes() const;

    // Sets the last local id handed out, so that tests can reach the counter's wrap.
    static void setNextLocalIdForTesting(quint16 lastGiven);

signals:
    void stateChanged(QAbstractSocket::SocketState state);
    void disconnected();
    void error(QAbstractSocket::SocketError socketError);
    void log(const QString &message, int level);

protected slots:
    void on_localSocket_error(QLocalSocket::LocalSocketError socketError);
    void on_localSocket_stateChanged(QLocalSocket::LocalSocketState socketState);
    void on_tcpSocket_stateChanged(QAbstractSocket::SocketState socketState);
    void on_tcpSocket_error(QAbstractSocket::SocketError socketError);

protected:
    // Handles the flush event and accepts it; leaves every other event unaccepted for the
    // derived class.
    void customEvent(QEvent *event) override;

    // Writes bytes to the device at once; dropped when there is none.
    void writeNow(const QByteArray &bytes);
    // Hands what the device holds to the system now rather than on the event loop's next
    // turn: for a call or its answer, whose round trip waits for it.
    void sendWritten();
    // While held, queued topic data stays queued (a client before the server's greeting).
    void setTopicSendingHeld(bool held);
    // The connection has been greeted: urgent frames may go out from now on. Until then they
    // wait; close() drops them.
    void setUrgentReady();
    void setLocalId(quint16 id) { m_localId = id; }

    // Frame reader fields for the derived classes.
    int m_readerState = 0;
    quint32 m_expectedBytes = 5;
    quint8 m_messageKind = 0;
    QByteArray m_frameBuffer;
    // Gives back what a large frame made the frame buffer take.
    void shrinkFrameBuffer();

private:
    // Frames of one channel as they go on the wire: small frames are copied one after another
    // into one buffer as they are queued, so that neither queueing nor writing costs an
    // allocation per frame; a large payload stays a buffer of its own and is passed on as it is.
    struct QueuedFrames
    {
        QByteArray bytes;
        QByteArray payload;
    };

    void flush();
    void writeFrames(std::vector<QueuedFrames> &frames);
    // Every write of the socket's thread starts here: it takes the descriptor back from the
    // other threads and first finishes a frame that one of them could write only in part.
    void beginDeviceWrite();
    // Lends the descriptor to sendUrgent() callers while there is nothing else to write.
    void lendDescriptorIfIdle();
    void writeUrgent();
    void dropUrgent();
    // Writes to the system directly while the device holds nothing, else through the device.
    void writeThrough(const QByteArray &bytes);
    // The connected socket's descriptor, or -1.
    qintptr connectedDescriptor() const;
    // Caller holds m_queueLock.
    void overflowLocked();
    // After frames were queued (caller holds m_queueLock): the first ones into an empty queue
    // end direct writes and ask for a flush, unless the caller defers it; returns what the
    // queueing call returns.
    bool queuedLocked(bool wasEmpty, bool deferFlush);
    // A written buffer to reuse, or a new one of the given capacity.
    QByteArray takeSpareBufferLocked(int capacity);
    void keepSpareBuffers(std::vector<QueuedFrames> &frames);
    void onBytesWritten();
    void onStallTimeout();
    void discardQueue();
    bool takeOverflow();

    QString m_name;
    mutable QMutex m_nameLock;
    quint16 m_localId = 0;
    QTcpSocket *m_tcpSocket = nullptr;
    QLocalSocket *m_localSocket = nullptr;
    QIODevice *m_device = nullptr;
    QString m_lastErrorString;

    std::atomic<qint64> m_maxBodyLength;
    mutable QMutex m_queueLock;
    ChannelQueue<QueuedFrames> m_queue;
    // Written buffers kept for the next frames, so that queueing in one thread and writing
    // in another does not hand every allocation across threads.
    std::vector<QByteArray> m_spareBuffers;
    // The queue overflowed; the socket's thread closes the connection at its next flush.
    bool m_queueOverflowed = false;

    // A queued buffer gathers small frames up to this size; a payload this large goes on its own.
    static constexpr int kGatheredBytes = 64 * 1024;
    // How many written buffers are kept.
    static constexpr size_t kSpareBuffers = 4;

    // Urgent frames. While the descriptor is lent (m_lentDescriptor >= 0), a caller holding
    // m_urgentLock writes to it directly; the socket's thread takes it back under the lock
    // before it writes anything itself, so writes never interleave. m_urgentRest is what the
    // system did not take of a frame written that way, m_urgent the frames that wait for the
    // socket's thread, in order. m_urgentLock is taken after m_queueLock.
    mutable QMutex m_urgentLock;
    qintptr m_lentDescriptor = -1;
    QByteArray m_urgentRest;
    QByteArray m_urgent;
    bool m_urgentReady = false;
    bool m_urgentPosted = false;

    // Socket thread only.
    QTimer *m_stallTimer = nullptr;
    bool m_waitingForDevice = false;
    bool m_sendingHeld = false;
};

} // namespace rpc
} // namespace zel
