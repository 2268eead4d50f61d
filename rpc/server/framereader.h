#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;

namespace zel {
namespace rpc {
namespace server {

// The reading half of a server connection, apart from any socket so that it can be driven
// from any QIODevice (the fuzz target feeds it a device of its own).
//
// The first chunk decides the protocol: "ZEL_RPC_" a bus client, "GET" HTTP, anything else a
// custom peer. A bus client's chunk carries its name; everything that arrives before the
// server has written its greeting still belongs to the handshake (a client sends nothing
// else before it has read the greeting), so a handshake split across reads cannot spill
// into the frames. After the greeting the reader cuts frames and hands over those a server
// acts on. Frames beyond the bounds below are refused and the reader stops for good.
class FrameReader
{
    Q_GADGET

public:
    enum Protocol { NoProtocol = 0, RPCProtocol = 1, HTTPProtocol = 2, CustomProtocol = 3 };
    Q_ENUM(Protocol)

    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void protocolDetected(Protocol protocol) = 0;
        // A chunk of an HTTP or custom connection, whole.
        virtual void sideDoorChunk(Protocol protocol, const QByteArray &chunk) = 0;
        virtual void rpcRequest(const QString &name, quint32 sequenceNumber, const QByteArray &parameter) = 0;
        // The publisher info that a client sends is read past: the server puts its own.
        virtual void topic(quint32 channelId, const QByteArray &payload) = 0;
        virtual void registerChannel(quint32 channelId) = 0;
        virtual void unregisterChannel(quint32 channelId) = 0;
        // The reader has stopped; the owner closes the connection.
        virtual void frameRefused(const QString &reason) = 0;
    };

    // A handshake name longer than this is cut.
    static const int kMaxNameBytes = 1024;

    explicit FrameReader(Handler *handler);

    // Reads what the device holds: one chunk while unframed, every complete frame after.
    void read(QIODevice *device);
    // The greeting has been written: from now on a bus connection carries frames.
    void startFrames(QIODevice *device);
    // No more reading (the connection is gone).
    void stop() { m_state = Stopped; }

    Protocol protocol() const { return m_protocol; }
    QString name() const { return m_name; }
    bool isStopped() const { return m_state == Stopped; }
    bool isFraming() const { return m_state == Header || m_state == Body; }

private:
    enum State { Unframed, Handshake, Header, Body, Stopped };

    void readUnframed(const QByteArray &chunk);
    void appendName(const char *data, int size);
    void readBody(QIODevice *device);
    void refuse(const QString &reason);

    Handler *m_handler;
    State m_state = Unframed;
    Protocol m_protocol = NoProtocol;
    QString m_name;
    QByteArray m_nameBytes;
    bool m_nameComplete = false;
    quint8 m_kind = 0;
    quint32 m_length = 0;
};

} // namespace server
} // namespace rpc
} // namespace zel
