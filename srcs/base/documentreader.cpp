#include "srcs/base/documentreader.h"

#include <QMetaObject>
#include <QTimer>

#include <utility>

DocumentReader::DocumentReader(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

DocumentReader::~DocumentReader()
{
    m_order.clear();
    // What the running read posts is removed with this object's pending events.
    m_pool.waitForDone();
}

int DocumentReader::addKind(Read read)
{
    m_readers.push_back(std::move(read));
    m_waiting.emplace_back();
    return int(m_readers.size()) - 1;
}

void DocumentReader::read(int kind, const QByteArray &bytes)
{
    Q_ASSERT(kind >= 0 && size_t(kind) < m_readers.size());
    m_waiting[size_t(kind)] = bytes;
    // The replaced document's place goes with it: the newest of each kind is applied in the
    // order the newest came, so that a status never overtakes the layout that came before it.
    m_order.removeOne(kind);
    m_order.append(kind);
    // Started on the next turn, so that the documents a master sends together are all given
    // first and only the newest of each kind is read.
    if (!m_busy && !m_startAsked) {
        m_startAsked = true;
        QMetaObject::invokeMethod(this, [this] {
            m_startAsked = false;
            if (!m_busy)
                startNext();
        }, Qt::QueuedConnection);
    }
}

void DocumentReader::drop()
{
    m_order.clear();
    for (QByteArray &waiting : m_waiting)
        waiting.clear();
    // A read under way still ends in deliver(), which then only starts the next.
    ++m_generation;
    m_busyKind = -1;
    m_busyBytes.clear();
}

QList<QByteArray> DocumentReader::pending(int kind) const
{
    QList<QByteArray> documents;
    if (m_busy && m_busyKind == kind)
        documents << m_busyBytes;
    if (m_order.contains(kind))
        documents << m_waiting[size_t(kind)];
    return documents;
}

void DocumentReader::startNext()
{
    if (m_order.isEmpty())
        return;
    const size_t kind = size_t(m_order.takeFirst());
    QByteArray bytes = std::exchange(m_waiting[kind], QByteArray());
    m_busy = true;
    m_busyKind = int(kind);
    // Shares the bytes with the read, for pending().
    m_busyBytes = bytes;
    m_pool.start([this, generation = m_generation, read = m_readers[kind], bytes = std::move(bytes)] {
        auto apply = std::make_shared<Apply>(read(bytes));
        // The destructor waits for this task, so the object is still there to post to.
        QMetaObject::invokeMethod(
            this, [this, generation, apply] { deliver(generation, apply); }, Qt::QueuedConnection);
    });
}

void DocumentReader::deliver(quint64 generation, const std::shared_ptr<Apply> &apply)
{
    // Applied from a zero-time timer, not in this event: the event loop lets the window's own
    // events (a ping, a frame) in before such a timer more readily than before an event posted
    // here, and live a whole other site's longest stalls came out some 10 ms shorter.
    QTimer::singleShot(0, this, [this, generation, apply] {
        m_busy = false;
        const bool current = generation == m_generation;
        m_busyKind = -1;
        m_busyBytes.clear();
        // The next is read while this one is applied.
        startNext();
        if (current && *apply)
            (*apply)();
    });
}
