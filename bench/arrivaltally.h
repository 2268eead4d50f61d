#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QVector>

namespace zel {
namespace bench {

// The subscribers' side of the benchmark: counts the values each subscriber connection has
// received, acknowledges the smallest count to the publisher every quarter window, and
// times the run from the first value to the moment every connection has them all.
class ArrivalTally : public QObject
{
    Q_OBJECT

public:
    ArrivalTally(int subscribers, qint64 count, qint64 window, QObject *parent = nullptr);

    // Opens the acknowledgement link to the publisher (blocking, bounded).
    bool connectLink(quint16 port);
    void add(int subscriber, qint64 values);

signals:
    void finished(qint64 elapsedNs);

private:
    QVector<qint64> m_counts;
    const qint64 m_count;
    const qint64 m_step;
    qint64 m_lastAcknowledged = 0;
    bool m_done = false;
    QElapsedTimer m_clock;
    QTcpSocket m_link;
};

} // namespace bench
} // namespace zel
