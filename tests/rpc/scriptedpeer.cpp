#include "tests/rpc/scriptedpeer.h"

#include "rpc/messages.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>

namespace zel {
namespace rpc {
namespace test {

ScriptedPeer::Step ScriptedPeer::write(const QByteArray &bytes)
{
    Step step;
    step.kind = Step::Write;
    step.bytes = bytes;
    return step;
}

QList<ScriptedPeer::Step> ScriptedPeer::writeBytewise(const QByteArray &bytes, int pauseMs)
{
    QList<Step> steps;
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            steps << pause(pauseMs);
        steps << write(bytes.mid(i, 1));
    }
    return steps;
}

QList<ScriptedPeer::Step> ScriptedPeer::writeSplit(const QByteArray &bytes, int pieces, int pauseMs)
{
    QList<Step> steps;
    const int size = (bytes.size() + pieces - 1) / pieces;
    for (int offset = 0; offset < bytes.size(); offset += size) {
        if (offset > 0)
            steps << pause(pauseMs);
        steps << write(bytes.mid(offset, size));
    }
    return steps;
}

ScriptedPeer::Step ScriptedPeer::pause(int ms)
{
    Step step;
    step.kind = Step::Pause;
    step.value = ms;
    return step;
}

ScriptedPeer::Step ScriptedPeer::waitForBytes(int count)
{
    Step step;
    step.kind = Step::WaitForBytes;
    step.value = count;
    return step;
}

ScriptedPeer::Step ScriptedPeer::waitForHandshake()
{
    Step step;
    step.kind = Step::WaitForHandshake;
    return step;
}

ScriptedPeer::Step ScriptedPeer::close()
{
    Step step;
    step.kind = Step::Close;
    return step;
}

QByteArray ScriptedPeer::greeting(const QByteArray &text)
{
    return text + "\n\r";
}

QByteArray ScriptedPeer::configurationFrame(const QByteArray &document)
{
    QByteArray frame(5, '\0');
    frame[0] = char(messages::ConfigurationKind);
    qToLittleEndian<quint32>(quint32(document.size()), frame.data() + 1);
    return frame + document;
}

QByteArray ScriptedPeer::topicFrame(quint32 channelId, const QByteArray &payload, const QByteArray &info)
{
    return messages::Topic::encode(channelId, info.size(), payload.size()) + info + payload;
}

ScriptedPeer::ScriptedPeer(Transport transport, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
{
    m_readTimer = new QTimer(this);
    connect(m_readTimer, &QTimer::timeout, this, [this] {
        if (m_readPerTick > 0)
            readSome(m_readPerTick);
    });
}

ScriptedPeer::~ScriptedPeer()
{
    if (m_device)
        m_device->disconnect(this);
}

bool ScriptedPeer::listen(quint16 port)
{
    if (m_transport == Tcp) {
        m_tcpServer = new QTcpServer(this);
        if (!m_tcpServer->listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_tcpServer->serverPort();
        connect(m_tcpServer, &QTcpServer::newConnection, this, &ScriptedPeer::onNewConnection);
        return true;
    }
    m_localServer = new QLocalServer(this);
    const QString name = QStringLiteral("__ZEL__RPC__%1__").arg(port);
    QLocalServer::removeServer(name);
    if (!m_localServer->listen(name))
        return false;
    m_port = port;
    connect(m_localServer, &QLocalServer::newConnection, this, &ScriptedPeer::onNewConnection);
    return true;
}

QString ScriptedPeer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void ScriptedPeer::setReadPace(int bytesPerTick, int tickMs)
{
    m_readPerTick = bytesPerTick;
    m_tickMs = tickMs;
    if (auto *tcp = qobject_cast<QTcpSocket *>(m_device.data()))
        tcp->setReadBufferSize(bytesPerTick < 0 ? 0 : qMax(bytesPerTick, 1));
    if (auto *local = qobject_cast<QLocalSocket *>(m_device.data()))
        local->setReadBufferSize(bytesPerTick < 0 ? 0 : qMax(bytesPerTick, 1));
    if (bytesPerTick > 0)
        m_readTimer->start(tickMs);
    else
        m_readTimer->stop();
    if (bytesPerTick < 0 && m_device)
        readSome(-1);
}

void ScriptedPeer::onNewConnection()
{
    QIODevice *device = nullptr;
    if (m_tcpServer) {
        QTcpSocket *tcp = m_tcpServer->nextPendingConnection();
        if (m_smallReceiveBuffer) {
            const int size = m_receiveBufferBytes;
            ::setsockopt(int(tcp->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        }
        connect(tcp, &QTcpSocket::disconnected, this, &ScriptedPeer::onDisconnected);
        device = tcp;
    } else {
        QLocalSocket *local = m_localServer->nextPendingConnection();
        connect(local, &QLocalSocket::disconnected, this, &ScriptedPeer::onDisconnected);
        device = local;
    }
    if (m_device) {
        // One connection at a time: a new one replaces the old.
        m_device->disconnect(this);
        m_device->deleteLater();
    }
    attach(device);
}

void ScriptedPeer::attach(QIODevice *device)
{
    m_device = device;
    ++m_connections;
    m_received.clear();
    m_receivedCount = 0;
    m_handshakeEnd = m_fixedHandshakeLength;
    m_parsed = 0;
    m_frames.clear();
    m_step = 0;
    m_stepWaiting = false;
    connect(device, &QIODevice::readyRead, this, &ScriptedPeer::onReadyRead);
    setReadPace(m_readPerTick, m_tickMs);
    runScript();
}

bool ScriptedPeer::isConnected() const
{
    if (auto *tcp = qobject_cast<QTcpSocket *>(m_device.data()))
        return tcp->state() == QAbstractSocket::ConnectedState;
    if (auto *local = qobject_cast<QLocalSocket *>(m_device.data()))
        return local->state() == QLocalSocket::ConnectedState;
    return false;
}

QString ScriptedPeer::handshakeName() const
{
    const int end = m_handshakeEnd >= 0 ? m_handshakeEnd : m_received.size();
    if (!m_received.startsWith("ZEL_RPC_"))
        return QString();
    return QString::fromLatin1(m_received.mid(8, end - 8));
}

void ScriptedPeer::send(const QByteArray &bytes)
{
    if (!m_device)
        return;
    if (m_handshakeEnd < 0)
        m_handshakeEnd = m_received.size();
    m_device->write(bytes);
}

void ScriptedPeer::dropConnection()
{
    if (auto *tcp = qobject_cast<QTcpSocket *>(m_device.data()))
        tcp->abort();
    else if (auto *local = qobject_cast<QLocalSocket *>(m_device.data()))
        local->abort();
}

void ScriptedPeer::onReadyRead()
{
    if (m_readPerTick < 0)
        readSome(-1);
}

void ScriptedPeer::readSome(qint64 max)
{
    if (!m_device)
        return;
    const qint64 available = m_device->bytesAvailable();
    const qint64 count = max < 0 ? available : qMin(max, available);
    if (count <= 0)
        return;
    m_received += m_device->read(count);
    m_receivedCount += count;
    parseFrames();
    runScript();
}

void ScriptedPeer::parseFrames()
{
    if (m_handshakeEnd < 0)
        return;
    if (m_parsed < m_handshakeEnd)
        m_parsed = m_handshakeEnd;
    for (;;) {
        quint8 kind = 0;
        quint32 length = 0;
        if (!messages::decodeHeader(m_received.constData() + m_parsed, m_received.size() - m_parsed, &kind, &length))
            return;
        if (qint64(m_received.size() - m_parsed - 5) < qint64(length))
            return;
        Frame frame;
        frame.kind = kind;
        frame.body = m_received.mid(m_parsed + 5, int(length));
        m_parsed += 5 + int(length);
        m_frames << frame;
        emit frameReceived(frame.kind, frame.body);
        if (m_hook)
            m_hook(*this, frame);
    }
}

void ScriptedPeer::runScript()
{
    if (m_stepWaiting)
        return;
    while (m_step < m_script.size() && m_device) {
        const Step &step = m_script.at(m_step);
        switch (step.kind) {
        case Step::Write:
            send(step.bytes);
            ++m_step;
            break;
        case Step::Pause: {
            m_stepWaiting = true;
            QPointer<QIODevice> device = m_device;
            QTimer::singleShot(step.value, this, [this, device] {
                if (device != m_device)
                    return;
                m_stepWaiting = false;
                ++m_step;
                runScript();
            });
            return;
        }
        case Step::WaitForBytes:
            if (m_received.size() < step.value)
                return;
            ++m_step;
            break;
        case Step::WaitForHandshake:
            if (m_received.size() <= 8 || !m_received.startsWith("ZEL_RPC_"))
                return;
            ++m_step;
            break;
        case Step::Close:
            ++m_step;
            dropConnection();
            return;
        }
    }
}

void ScriptedPeer::onDisconnected()
{
    if (sender() == m_device.data())
        emit connectionClosed();
}

QStringList ScriptedPeer::registrations() const
{
    QStringList out;
    for (const Frame &frame : m_frames) {
        if (frame.kind == messages::RegisterChannelKind)
            out << QStringLiteral("+%1").arg(messages::RegisterChannel::decode(frame.body));
        else if (frame.kind == messages::UnregisterChannelKind)
            out << QStringLiteral("-%1").arg(messages::UnregisterChannel::decode(frame.body));
    }
    return out;
}

} // namespace test
} // namespace rpc
} // namespace zel
