#pragma once

#include "rpc/frameinput.h"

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
// custom peer. A bus client's handshake chunk carries its name, up to the first control byte
// (a zero byte ends it and is consumed) or the end of the chunk; every byte after it is frame
// data, also before the server has written its greeting, so a client that writes its first
// call right behind the handshake is answered. The reader cuts frames and hands over those a
// server acts on. A frame beyond the limits (messages::checkFrameHeader) is refused and the
// reader stops for good.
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

    // The longest frame body accepted (messages::kDefaultMaxBodyLength unless set).
    void setMaxBodyLength(qint64 bytes) { m_maxBodyLength = bytes; }

    // Reads what the device holds: one chunk while unframed, every complete frame after.
    void read(QIODevice *device);
    // No more reading (the connection is gone).
    void stop() { m_state = Stopped; }

    Protocol protocol() const { return m_protocol; }
    QString name() const { return m_name; }
    bool isStopped() const { return m_state == Stopped; }
    bool isFraming() const { return m_state == Header || m_state == Body; }

    // The text a handshake name is shown as: its bytes as UTF-8, invalid sequences replaced,
    // control characters left out, so that a peer cannot put line breaks or escapes into
    // logs and signals.
    static QString sanitizedName(const QByteArray &bytes);

private:
    enum State { Unframed, Header, Body, Stopped };

    void readUnframed(QIODevice *device);
    void readHandshake(QIODevice *device, const QByteArray &chunk);
    void readFrames(QIODevice *device);
    void readBody(QIODevice *device);
    void refuse(const QString &reason);

    Handler *m_handler;
    State m_state = Unframed;
    Protocol m_protocol = NoProtocol;
    QString m_name;
    quint8 m_kind = 0;
    quint32 m_length = 0;
    qint64 m_maxBodyLength;
    FrameInput m_input;
};

} // namespace server
} // namespace rpc
} // namespace zel
