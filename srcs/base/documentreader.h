#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

// Reads peers' documents away from the owner's thread (the GUI thread), and applies what was
// read on it, one document a turn of the event loop: a fleet master that changes sites sends
// its goal poses, stations, path layout and path network at once, each at its caps tens of
// milliseconds to parse, which the window would otherwise stand still for, one after the other.
//
// Each kind of document has its reader. Documents are read one at a time, on a thread of the
// reader's own, and applied in the order they were given; reading starts on the turn after a
// document is given. A document given while another of its kind waits to be read replaces the
// waiting one and goes to the end of the order, as if the older one had never come: a burst of
// a kind's documents, as a master replacing its site sends, applies only the newest, and no
// document is applied before one of another kind that came before it (a path status is never
// applied before the layout it belongs to).
class DocumentReader : public QObject
{
    Q_OBJECT

public:
    // Applies what was read; on the owner's thread.
    using Apply = std::function<void()>;
    // Reads a document on the reader's thread and returns what applies it. Must not touch the
    // owner's state.
    using Read = std::function<Apply(const QByteArray &bytes)>;

    explicit DocumentReader(QObject *parent = nullptr);
    // Drops the documents waiting, waits for the one being read and drops what was read of it.
    ~DocumentReader() override;

    // A kind of document, read by `read`; its number for read(). Before any document is given.
    int addKind(Read read);
    // Owner's thread; returns at once.
    void read(int kind, const QByteArray &bytes);
    // Drops the documents waiting and what is being read: documents of a connection that has
    // ended are not applied after the end was.
    void drop();
    // True while no document waits, is being read, or is on its way to be applied.
    bool isIdle() const { return !m_busy && m_order.isEmpty(); }
    // The bytes of the kind's documents that wait, are being read, or are on their way to be
    // applied, in the order they will be applied; a document dropped no longer counts.
    QList<QByteArray> pending(int kind) const;

private:
    void startNext();
    void deliver(quint64 generation, const std::shared_ptr<Apply> &apply);

    QThreadPool m_pool;
    std::vector<Read> m_readers;
    // The kinds waiting, in the order their documents came, and each kind's document.
    QList<int> m_order;
    std::vector<QByteArray> m_waiting;
    bool m_busy = false;
    // The kind being read or on its way to be applied, while m_busy, and its bytes; -1 once
    // dropped.
    int m_busyKind = -1;
    QByteArray m_busyBytes;
    bool m_startAsked = false;
    quint64 m_generation = 0;
};
