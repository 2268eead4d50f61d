#pragma once

#include "rpc/server/connectionsettings.h"
#include "rpc/server/framereader.h"
#include "rpc/socket.h"

class QLocalSocket;
class QTcpSocket;
class QTimer;

namespace zel {
namespace rpc {
namespace server {

// The server's end of one connection, in that connection's thread. Detects the peer's
// protocol from its first data, reads a bus client's frames (FrameReader) or an HTTP or
// custom peer's requests (one per chunk), writes what the connection thread posts (greeting,
// configuration, responses, HTTP and custom answers), and closes a connection that stays
// silent.
class Socket : public zel::rpc::Socket, private FrameReader::Handler
{
    Q_OBJECT

public:
    using Protocol = FrameReader::Protocol;
    static const Protocol NoProtocol = FrameReader::NoProtocol;
    static const Protocol RPCProtocol = FrameReader::RPCProtocol;
    static const Protocol HTTPProtocol = FrameReader::HTTPProtocol;
    static const Protocol CustomProtocol = FrameReader::CustomProtocol;

    explicit Socket(ConnectionSettings *settings);
    ~Socket() override;

    // Attach the accepted connection and start the silence timer.
    void setLocalSocket(QLocalSocket *socket);
    void setTcpSocket(QTcpSocket *socket);

    Protocol protocol() const { return m_reader.protocol(); }

signals:
    // Never emitted by the server; they complete the set the client side uses.
    void greetingReceived(const QString &greeting);
    void rpcResponseReceived(const QString &name, uint seqNum, ushort errorCode, const QByteArray &result);

    void rpcRequestReceived(const QString &name, uint seqNum, const QByteArray &serParam);
    void topicReceived(uint id, const QByteArray &serData);
    void registerChannelReceived(uint id);
    void unregisterChannelReceived(uint id);
    void protocolReceived(zel::rpc::server::FrameReader::Protocol protocol);
    void httpGetRequestReceived(const QString &request, const QString &host);
    void customRequestReceived(const QByteArray &request);
    // Everything that had arrived has been read.
    void framesRead();

public slots:
    void on_closeTimer_timeout();
    void on_readyRead();

protected:
    void customEvent(QEvent *event) override;

private:
    void attached();
    void afterCallback();
    void restartCloseTimer(int seconds, int defaultSeconds);
    // A bus message, held until the greeting has gone out.
    void writeToClient(const QByteArray &bytes);
    void writeHttpResponse(const QString &header, const QByteArray &body);
    void writeCustomResponse(const QByteArray &answer);
    void closeIfWritten();

    // FrameReader::Handler
    void protocolDetected(Protocol protocol) override;
    void sideDoorChunk(Protocol protocol, const QByteArray &chunk) override;
    void rpcRequest(const QString &name, quint32 sequenceNumber, const QByteArray &parameter) override;
    void topic(quint32 channelId, const QByteArray &payload) override;
    void registerChannel(quint32 channelId) override;
    void unregisterChannel(quint32 channelId) override;
    void frameRefused(const QString &reason) override;

    FrameReader m_reader;
    QTimer *m_closeTimer;
    ConnectionSettings *m_settings;
    // HTTP: the keep-alive wish of the last chunk (HttpRequest::KeepAlive) and the number
    // of chunks so far, which decide whether an answer keeps the connection.
    int m_keepAlive = -1;
    int m_requestCount = 0;
    // A bus client's greeting has been written; what was meant for the client before it
    // waits here (topic data waits in the base's queue).
    bool m_greeted = false;
    // An HTTP answer that ends the connection is still being written.
    bool m_closeWhenWritten = false;
    QList<QByteArray> m_heldMessages;
};

} // namespace server
} // namespace rpc
} // namespace zel
