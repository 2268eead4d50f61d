#include "bench/publishwindow.h"

#include <QTcpSocket>
#include <QtEndian>

namespace zel {
namespace bench {

PublishWindow::PublishWindow(qint64 count, qint64 window, int intervalMs, std::function<void()> publishOne,
                             QObject *parent)
    : QObject(parent)
    , m_count(count)
    , m_window(window)
    , m_publishOne(std::move(publishOne))
{
    m_pace.setTimerType(Qt::PreciseTimer);
    m_pace.setInterval(intervalMs);
    connect(&m_pace, &QTimer::timeout, this, &PublishWindow::publishOne);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *link = m_server.nextPendingConnection();
        if (m_link) {
            link->deleteLater();
            return;
        }
        m_link = link;
        m_link->setParent(this);
        m_link->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_link, &QTcpSocket::readyRead, this, &PublishWindow::readAcknowledgements);
    });
}

quint16 PublishWindow::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0;
}

void PublishWindow::start()
{
    m_started = true;
    m_clock.start();
    if (m_pace.interval() > 0)
        m_pace.start();
    else
        topUp();
}

void PublishWindow::readAcknowledgements()
{
    m_pending += m_link->readAll();
    const int whole = m_pending.size() / 8 * 8;
    if (whole == 0)
        return;
    // Counts only grow; the newest is all that matters.
    m_acknowledged = qMax(m_acknowledged, qint64(qFromLittleEndian<quint64>(m_pending.constData() + whole - 8)));
    m_pending.remove(0, whole);
    if (m_acknowledged >= m_count) {
        emit finished(m_clock.nsecsElapsed());
        return;
    }
    if (!m_pace.isActive())
        topUp();
}

void PublishWindow::topUp()
{
    if (!m_started)
        return;
    while (m_sent < m_count && m_sent < m_acknowledged + m_window) {
        m_publishOne();
        ++m_sent;
    }
}

void PublishWindow::publishOne()
{
    if (m_sent >= m_count) {
        m_pace.stop();
        return;
    }
    if (m_sent < m_acknowledged + m_window) {
        m_publishOne();
        ++m_sent;
    }
}

} // namespace bench
} // namespace zel
