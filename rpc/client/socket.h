#pragma once

#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/frameinput.h"
#include "rpc/messages.h"
#include "rpc/socket.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSharedPointer>

#include <functional>
#include <vector>

namespace zel {
namespace rpc {
namespace client {

// Starts a call's time limit in the connection's thread; the timer goes with the socket.
class RequestTimerEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 201); // 1201
    RequestTimerEvent(int ms, std::function<void()> timeout);
    int ms;
    std::function<void()> timeout;
};

// Open the connection.
class ConnectToHostEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 202); // 1202
    ConnectToHostEvent(const QHostAddress &address, int port, bool localIPC);
    QHostAddress address;
    int port;
    bool localIPC;
};

// Close the connection: at once, or once `written` holds and nothing handed to the socket is
// left unwritten, but after msLimit ms at the latest.
class CloseEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 203); // 1203
    CloseEvent();
    CloseEvent(std::function<bool()> written, int msLimit);
    std::function<bool()> written;
    int msLimit = 0;
};

class RegisterChannelEvent : public SendMessageEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 204); // 1204
    explicit RegisterChannelEvent(const QByteArray &bytes);
};

class UnregisterChannelEvent : public SendMessageEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 205); // 1205
    explicit UnregisterChannelEvent(const QByteArray &bytes);
};

// One Topic frame as read: the publisher is shared by the frames of an unchanged info.
struct ReceivedTopic
{
    quint32 channelId = 0;
    QSharedPointer<const ClientInfo> publisher;
    // Valid while the signal that hands the frame over runs: a small payload lies in a
    // buffer that the socket fills again with the next frames. Socket::keptPayload() makes a
    // copy that lasts.
    QByteArray payload;
};

// The client's end of a bus connection: opens it over TCP or a local socket, writes the
// handshake, reads the server's greeting and then the frames the client acts on.
//
// Nothing but the handshake is written before the greeting has been read: the server
// takes the whole first chunk it receives as the handshake, so an early frame would be lost.
class Socket : public zel::rpc::Socket
{
    Q_OBJECT

public:
    static const int DefaultPort = 9280;
    // A greeting of at most 1024 characters and its two line-end bytes; on a local socket
    // the id line shares the budget.
    static const int GreetingBudget = 1026;
    static const int LocalConnectWaitMs = 30000;
    // The reader takes bytes from the device in chunks of at most this size (FrameInput); a
    // frame larger than this is taken once it has arrived whole, its payload straight from
    // the device.
    static const int ReadChunkBytes = messages::kReadAheadBytes;
    // Topic payloads below this size are read into one buffer per hand-over rather than a
    // buffer each: a stream of small values then costs the heap nothing per value.
    static const int SmallPayloadBytes = 4096;

    // The payload of a ReceivedTopic in a form that outlives the hand-over.
    static QByteArray keptPayload(const QByteArray &payload);

    explicit Socket(const QString &name);
    ~Socket() override;

    // Runs the reader on the bytes the device has available now. on_readyRead() uses the
    // connection's device; a test or fuzzer may hand in any device.
    void readFrom(QIODevice *device, bool localGreeting);
    bool isGreeted() const { return m_greeted; }
    // Called while greetingReceived is handled: the greeting is not the one expected, so
    // nothing held for the server is written and nothing more is read.
    void refuseGreeting();

signals:
    void greetingReceived(const QString &greeting);
    void configurationReceived(const zel::rpc::configuration::Configuration &config);
    void rpcResponseReceived(const QString &name, quint32 sequenceNumber, quint16 errorCode,
                             const QByteArray &result);
    // Topic frames in the order read, handed on together: before any other signal of the
    // reader, when a read pass ends, and whenever their payloads reach ReadChunkBytes.
    void topicsReceived(const std::vector<zel::rpc::client::ReceivedTopic> &topics);
    // A frame beyond what the reader accepts; the connection is closed right after.
    void frameRefused(const QString &reason);

public slots:
    void on_stateChanged(QAbstractSocket::SocketState state);
    void on_readyRead();

protected:
    void customEvent(QEvent *event) override;

private:
    enum ReaderState { Greeting = 0, Header = 1, Body = 2, Stopped = 3 };

    void open(const ConnectToHostEvent &event);
    // Closes once the event's condition holds and everything is written, or its limit has
    // passed; the socket's writing goes on meanwhile. Over TCP, written means taken by the
    // peer: the writing side is ended, and the input drained until the peer ends too.
    void closeWhenWritten(const CloseEvent &event);
    void closeIfWritten();
    void stopClosing();
    void writeHandshake();
    void sendFrame(const QByteArray &bytes);
    bool readGreeting(QIODevice *device, bool localGreeting);
    bool readHeader(const char *header);
    // The frame whose body length m_expectedBytes is, which has arrived whole.
    void takeBody(QIODevice *device);
    void takeTopicBody(QIODevice *device, int length);
    void takeOtherBody(const QByteArray &body);
    void endTopicBatch();
    void refuse(const QString &reason);

    // Greeting lines in progress: 0 first line, 1 its carriage return, 2 id line, 3 its
    // carriage return.
    int m_greetingPhase = 0;
    int m_greetingConsumed = 0;
    QByteArray m_greetingLine;
    QByteArray m_idLine;
    bool m_handshakeWritten = false;
    bool m_greeted = false;
    // Frames handed in before the greeting arrived, written once it has.
    QList<QByteArray> m_heldFrames;
    FrameInput m_input;
    // Topic frames read and not yet handed on, and their payload bytes.
    std::vector<ReceivedTopic> m_topics;
    qint64 m_topicBytes = 0;
    // The small payloads of m_topics, one after the other, and where each one lies; their
    // ReceivedTopic gets a view of its bytes once no more are added.
    QByteArray m_smallPayloads;
    struct SmallPayload
    {
        std::size_t topic;
        int offset;
        int length;
    };
    std::vector<SmallPayload> m_smallPayloadPlaces;
    // The views handed out for small payloads, kept from batch to batch, up to this many.
    static constexpr std::size_t kKeptPayloadViews = 4096;
    std::vector<QByteArray> m_payloadViews;
    // The publisher info of the last topic frame and its reading: the values a connection
    // carries come from few publishers, so an unchanged info is not read again.
    QByteArray m_lastPublisherInfo;
    QSharedPointer<const ClientInfo> m_lastPublisher;
    // A close that waits for the last writes; checked on a short timer.
    QTimer *m_closeTimer = nullptr;
    std::function<bool()> m_closeWhen;
    QDeadlineTimer m_closeDeadline;
    // The writing side has been ended: what arrives is discarded until the peer's end.
    bool m_writingShut = false;
};

// True when the address names this machine, so that a local socket can reach it.
bool isLocalHostAddress(const QHostAddress &address);

} // namespace client
} // namespace rpc
} // namespace zel
