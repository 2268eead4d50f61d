#include "srcs/site/pathnetworkreader.h"

#include <QMetaObject>

PathNetworkReader::PathNetworkReader(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

PathNetworkReader::~PathNetworkReader()
{
    m_waiting.reset();
    // The result the running parse posts is removed with this object's pending events.
    m_pool.waitForDone();
}

void PathNetworkReader::read(const QByteArray &bytes)
{
    if (m_busy)
        m_waiting = bytes;
    else
        start(bytes);
}

void PathNetworkReader::drop()
{
    m_waiting.reset();
    // A parse under way still ends in deliver(), which then only starts the next.
    ++m_generation;
}

void PathNetworkReader::start(QByteArray bytes)
{
    m_busy = true;
    m_pool.start([this, generation = m_generation, bytes = std::move(bytes)] {
        auto document = std::make_shared<PathNetworkDocument::Reading>(bytes);
        QString error;
        document->content(&error);
        // The destructor waits for this task, so the object is still there to post to.
        QMetaObject::invokeMethod(
            this, [this, generation, document] { deliver(generation, document); }, Qt::QueuedConnection);
    });
}

void PathNetworkReader::deliver(quint64 generation, const std::shared_ptr<PathNetworkDocument::Reading> &document)
{
    m_busy = false;
    if (m_waiting) {
        QByteArray next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    if (generation == m_generation)
        emit parsed(document.get());
}
