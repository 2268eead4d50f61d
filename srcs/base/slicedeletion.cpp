#include "srcs/base/slicedeletion.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 SliceNs = 8 * 1000 * 1000;

} // namespace

SlicedDeletion::SlicedDeletion(QObject *owner, int bound)
    : m_owner(owner)
    , m_bound(std::max(bound, 1))
{
}

SlicedDeletion::~SlicedDeletion()
{
    QQueue<QObject *> gone = std::exchange(m_gone, {});
    while (!gone.isEmpty())
        delete gone.dequeue();
}

// On a later pass of the event loop: a timer of 0 ms is a posted event, which runs in the same
// pass as the turn that gave the objects (a document's, long already).
void SlicedDeletion::add(QObject *object)
{
    if (m_gone.isEmpty())
        QTimer::singleShot(1, m_owner, [this] { deleteSome(); });
    else if (m_gone.size() >= m_bound)
        delete m_gone.dequeue();
    m_gone.enqueue(object);
}

void SlicedDeletion::deleteSome()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_gone.isEmpty() && clock.nsecsElapsed() < SliceNs)
        delete m_gone.dequeue();
    if (!m_gone.isEmpty())
        QTimer::singleShot(1, m_owner, [this] { deleteSome(); });
}
