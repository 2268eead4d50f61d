#pragma once

// A stand-in for the far end of a bus connection in tests: listens on loopback (TCP) or on
// the bus's local-socket name, plays a table of steps to each connection it accepts and
// records every byte it receives. A frame hook lets a test answer what the client sends.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QIODevice;
class QLocalServer;
class QLocalSocket;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zel {
namespace rpc {
namespace test {

class ScriptedPeer : public QObject
{
    Q_OBJECT

public:
    enum Transport { Tcp, Local };

    struct Step
    {
        enum Kind { Write, Pause, WaitForBytes, WaitForHandshake, Close };
        Kind kind = Write;
        QByteArray bytes;
        int value = 0;
    };

    // One frame received after the handshake.
    struct Frame
    {
        quint8 kind = 0;
        QByteArray body;
    };

    static Step write(const QByteArray &bytes);
    // Writes each byte on its own, with a pause between them.
    static QList<Step> writeBytewise(const QByteArray &bytes, int pauseMs = 2);
    // Writes bytes in the given number of pieces, with a pause between them.
    static QList<Step> writeSplit(const QByteArray &bytes, int pieces, int pauseMs = 10);
    static Step pause(int ms);
    // Waits until this connection has received at least the given number of bytes.
    static Step waitForBytes(int count);
    // Waits until the client's handshake ("ZEL_RPC_" and a name) has arrived.
    static Step waitForHandshake();
    static Step close();

    // The server's greeting line as it goes on the wire.
    static QByteArray greeting(const QByteArray &text = "ZEL RPC Server 100");
    // A configuration frame with the given document.
    static QByteArray configurationFrame(const QByteArray &document);
    // A topic frame (info length 0 unless info is given).
    static QByteArray topicFrame(quint32 channelId, const QByteArray &payload, const QByteArray &info = QByteArray());

    explicit ScriptedPeer(Transport transport = Tcp, QObject *parent = nullptr);
    ~ScriptedPeer() override;

    // TCP: 127.0.0.1 on the given port, or a free one for 0. Local: the bus's socket name
    // for the port (a port must be given).
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString address() const;

    // Steps played to every connection accepted from now on.
    void setScript(const QList<Step> &steps) { m_script = steps; }
    // Called for every complete frame received after the handshake.
    void setFrameHook(std::function<void(ScriptedPeer &, const Frame &)> hook) { m_hook = std::move(hook); }
    // Reading: -1 reads everything at once (default); 0 reads nothing; n > 0 reads n bytes per tick.
    void setReadPace(int bytesPerTick, int tickMs = 50);
    // Where frames start: by default the handshake is everything received before the peer
    // first writes; 0 parses frames from the first byte (a peer of a bare socket).
    void setHandshakeLength(int length) { m_fixedHandshakeLength = length; }
    // Keeps the kernel's receive buffer small (about the given size) on connections accepted
    // from now on.
    void setSmallReceiveBuffer(bool small, int bytes = 16 * 1024)
    {
        m_smallReceiveBuffer = small;
        m_receiveBufferBytes = bytes;
    }

    // Writes on the current connection, outside the script.
    void send(const QByteArray &bytes);
    // Closes the current connection.
    void dropConnection();

    int connectionCount() const { return m_connections; }
    bool isConnected() const;
    // Bytes received on the current (or last) connection.
    QByteArray received() const { return m_received; }
    qint64 receivedCount() const { return m_receivedCount; }
    // The client name from the handshake of the current connection, once complete.
    QString handshakeName() const;
    // Frames received on the current connection after the handshake.
    QList<Frame> frames() const { return m_frames; }
    // Channel registrations received, in order, as "+id" and "-id".
    QStringList registrations() const;
    bool scriptFinished() const { return m_step >= m_script.size(); }

signals:
    void frameReceived(quint8 kind, const QByteArray &body);
    void connectionClosed();

private:
    void onNewConnection();
    void attach(QIODevice *device);
    void onReadyRead();
    void readSome(qint64 max);
    void parseFrames();
    void runScript();
    void onDisconnected();

    Transport m_transport;
    QTcpServer *m_tcpServer = nullptr;
    QLocalServer *m_localServer = nullptr;
    QPointer<QIODevice> m_device;
    quint16 m_port = 0;

    QList<Step> m_script;
    int m_step = 0;
    bool m_stepWaiting = false;
    std::function<void(ScriptedPeer &, const Frame &)> m_hook;

    int m_readPerTick = -1;
    int m_tickMs = 50;
    QTimer *m_readTimer = nullptr;
    bool m_smallReceiveBuffer = false;
    int m_receiveBufferBytes = 16 * 1024;

    int m_connections = 0;
    QByteArray m_received;
    qint64 m_receivedCount = 0;
    int m_fixedHandshakeLength = -1;
    int m_handshakeEnd = -1;
    int m_parsed = 0;
    QList<Frame> m_frames;
};

} // namespace test
} // namespace rpc
} // namespace zel
