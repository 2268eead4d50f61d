#pragma once

#include "srcs/site/pathnetworkdocument.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

// Parses the fleet master's path-network documents away from the GUI thread: one at the caps
// (4096 paths, 256 areas, about 2 MB of XML) takes the parse tens of milliseconds, which the
// window would otherwise stand still for. The owner's thread then only applies what was read.
//
// One document is parsed at a time. A document given while another is still on its way waits,
// and a newer one replaces the waiting one: the master's newest network is the one that counts.
// Results arrive queued, in the reader's thread, in the order the documents were given.
class PathNetworkReader : public QObject
{
    Q_OBJECT

public:
    explicit PathNetworkReader(QObject *parent = nullptr);
    // Drops the waiting document, waits for the one being parsed and drops its result.
    ~PathNetworkReader() override;

    // Owner's thread; returns at once.
    void read(const QByteArray &bytes);
    // Drops the waiting document and the result of the one being parsed: documents of a
    // connection that has ended are not applied after the end was.
    void drop();
    // True while no document is being parsed, waiting, or being delivered.
    bool isIdle() const { return !m_busy && !m_waiting; }

signals:
    // A document parsed (or refused: its content() then gives the reason). Valid during the
    // emission; a receiver may move out the parts it reads.
    void parsed(PathNetworkDocument::Reading *document);

private:
    void start(QByteArray bytes);
    void deliver(quint64 generation, const std::shared_ptr<PathNetworkDocument::Reading> &document);

    QThreadPool m_pool;
    bool m_busy = false;
    std::optional<QByteArray> m_waiting;
    quint64 m_generation = 0;
};
