#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace zel {
namespace bench {

// The publisher's side of the benchmark's flow control. It publishes a fixed number of
// values, never more than a window ahead of what the subscribers have acknowledged over a
// link of their own (one loopback connection beside the measured path), so that no queue on
// the way grows without bound and no bound of the bus is hit. With an interval, values go
// out one at a time at that pace instead of as fast as the window allows.
class PublishWindow : public QObject
{
    Q_OBJECT

public:
    PublishWindow(qint64 count, qint64 window, int intervalMs, std::function<void()> publishOne,
                  QObject *parent = nullptr);

    // Listens for the acknowledgement link on loopback; the port, or 0.
    quint16 listen();
    void start();

signals:
    // Every value has been acknowledged; the time since start().
    void finished(qint64 elapsedNs);

private:
    void readAcknowledgements();
    void topUp();
    void publishOne();

    const qint64 m_count;
    const qint64 m_window;
    std::function<void()> m_publishOne;
    QTimer m_pace;
    QTcpServer m_server;
    QTcpSocket *m_link = nullptr;
    QByteArray m_pending;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
    qint64 m_acknowledged = 0;
    bool m_started = false;
};

} // namespace bench
} // namespace zel
