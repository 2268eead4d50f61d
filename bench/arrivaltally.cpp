#include "bench/arrivaltally.h"

#include <QHostAddress>
#include <QtEndian>

#include <algorithm>

namespace zel {
namespace bench {

ArrivalTally::ArrivalTally(int subscribers, qint64 count, qint64 window, QObject *parent)
    : QObject(parent)
    , m_counts(subscribers, 0)
    , m_count(count)
    , m_step(qMax<qint64>(1, window / 4))
{
}

bool ArrivalTally::connectLink(quint16 port)
{
    m_link.connectToHost(QHostAddress::LocalHost, port);
    // Acknowledgements are tiny: held back by Nagle's algorithm they would pace the publisher.
    m_link.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return m_link.waitForConnected(10000);
}

void ArrivalTally::add(int subscriber, qint64 values)
{
    if (values <= 0 || m_done)
        return;
    if (!m_clock.isValid())
        m_clock.start();
    m_counts[subscriber] += values;
    const qint64 least = *std::min_element(m_counts.cbegin(), m_counts.cend());
    if (least < m_count && least < m_lastAcknowledged + m_step)
        return;
    m_lastAcknowledged = least;
    char bytes[8];
    qToLittleEndian<quint64>(quint64(least), bytes);
    m_link.write(bytes, sizeof bytes);
    if (least >= m_count) {
        m_done = true;
        m_link.flush();
        emit finished(m_clock.nsecsElapsed());
    }
}

} // namespace bench
} // namespace zel
