#include "srcs/base/slicedeletion.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace {

constexpr qint64 SliceNs = 8 * 1000 * 1000;

} // namespace

SlicedDeletion::~SlicedDeletion()
{
    qDeleteAll(std::exchange(m_gone, {}));
}

// On a later pass of the event loop: a timer of 0 ms is a posted event, which runs in the same
// pass as the turn that gave the objects (a document's, long already).
void SlicedDeletion::add(QObject *object)
{
    if (m_gone.isEmpty())
        QTimer::singleShot(1, m_owner, [this] { deleteSome(); });
    m_gone << object;
}

void SlicedDeletion::deleteSome()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_gone.isEmpty() && clock.nsecsElapsed() < SliceNs)
        delete m_gone.takeLast();
    if (!m_gone.isEmpty())
        QTimer::singleShot(1, m_owner, [this] { deleteSome(); });
}
