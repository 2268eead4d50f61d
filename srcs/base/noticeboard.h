#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The operator's one box of notices: what became of an edit, a send or a document. A notice
// stays until the operator closes the box, or until whoever raised it withdraws it because it
// no longer holds (the edit it spoke of ended, the station types it missed came). Notices are
// told apart by what they are, the id given when one is raised or the subject it speaks of,
// never by their text; the same text raised twice shows once, and stays while either holds.
// The main window shows text() and calls dismiss() when the operator closes the box.
class NoticeBoard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // What a notice speaks of beyond who raised it, for those that stop holding together.
    enum class Subject {
        None,
        // The stations wait for station types that have not come.
        StationTypesAwaited,
        // The request for the station types on its way (MasterRestClient): its answer is awaited.
        StationTypesRequest,
    };
    using Id = quint64;

    explicit NoticeBoard(QObject *parent = nullptr);
    ~NoticeBoard() override;

    // The process's board: the one made last and not yet destroyed; nullptr without one (a
    // model test), where notices go nowhere.
    static NoticeBoard *instance();

    // A notice of the console's own words in markup; a peer's text goes in escaped.
    Q_INVOKABLE void showMarkup(const QString &markup);
    // A notice in plain text, its lines kept.
    Q_INVOKABLE void showPlain(const QString &text);
    // A notice in plain text that may be withdrawn; its id.
    Id raise(const QString &text, Subject subject = Subject::None);
    // On the process's board, if there is one; 0 otherwise.
    static Id raiseOnBoard(const QString &text, Subject subject = Subject::None);
    // Takes the notice out; nothing when it is gone already (the operator closed the box).
    void withdraw(Id id);
    void withdraw(Subject subject);
    static void withdrawFromBoard(Id id);
    static void withdrawFromBoard(Subject subject);
    // Each of these, and the list is emptied.
    static void withdrawFromBoard(QList<Id> &ids);
    // The operator closed the box: every notice goes.
    Q_INVOKABLE void dismiss();

    // The box's markup: each notice once, in the order raised, a blank line between them;
    // empty while there is none.
    QString text() const;

signals:
    void textChanged();

private:
    struct Entry
    {
        Id id;
        QString markup;
        Subject subject;
    };
    Id add(const QString &markup, Subject subject);
    void removeIf(const std::function<bool(const Entry &)> &drop);

    QList<Entry> m_entries;
    Id m_next = 1;
};
