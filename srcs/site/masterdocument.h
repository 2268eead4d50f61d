#pragma once

#include "srcs/base/noticeboard.h"
#include "srcs/site/editbase.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One kind of the fleet master's site documents (its goal poses, its stations, its path network
// with the navigation areas, its localisation map and its navigation map) as the console holds
// it, all of it in one place: the last document that came, what was read of the last readable
// one with its content key, whether the master's last document could not be read (with the
// reason), and the bookkeeping of an editor's edit of the kind: what the edit stands on, and the
// master's answers awaited to the console's own sends. The container of the kind holds it
// (MasterCopy, with what was read; the fleet controller for the maps, whose images the map
// provider holds) and asks it; the editor learns from it through its signals: the path-network
// editor for the first three kinds, the navigation-map editor for the navigation map.
//
// For this bookkeeping two documents are the same when their content keys are: what the wire
// carries of them, numbers to the six significant digits that commands and documents write them
// with, and a map's pixels as the console decodes them. (The model's own tolerance for whether a value changed, which decides its change
// signals, is another matter.) A key is worked out from what was read, once, when first asked;
// never by parsing a document again.
//
// When the master's last document of the kind could not be read, what the console shows of the
// kind is an older copy, or nothing: sending it back on Accept would replace the master's own
// with it. The operator is told of such a document once (unread(), and on the notice board),
// however often the master sends it, until a readable one or a lost connection ends it; the
// notice holds until then, and an open edit's addition to it (its Accept will send nothing)
// until the edit ends as well.
class MasterDocument : public QObject
{
    Q_OBJECT

public:
    enum Kind { GoalPoses, Stations, PathNetwork, LocalisationMap, NavigationMap };
    // What became of a readable document taken (MasterCopy::take()).
    enum class Taken {
        // The caller shows it; an edit it changed under has ended, discarded, before.
        Show,
        // An open edit stays as it is: the document is only what Cancel returns to.
        KeepEdit,
        // The document the open edit stands on, read only now (it waited when the editor
        // opened): the caller shows it beside what the operator did meanwhile, and the edit
        // stays open.
        ShowInEdit,
    };
    // Whether the caller shows what it took: all but KeepEdit (ShowInEdit beside the operator's
    // changes, where the container holds any that a waiting document kept apart).
    static bool shows(Taken taken) { return taken != Taken::KeepEdit; }
    // Why the master's document ends an open edit (changedUnderEdit()).
    enum class Change {
        // Someone else's site: neither what the edit stands on nor an answer to a send.
        Another,
        // The connection's first document of the kind, come after the editor opened on what an
        // earlier connection left, or on nothing: the site arrived, it need not have changed.
        Arrived,
        // The document the edit stands on, read once what it needed came, differs at an object
        // the operator changed meanwhile (the stations, while they waited for their types).
        DiffersWhereEdited,
    };
    // How long the master's answer to a send of the console's is awaited. Its 2 MB echo of a
    // path network came 1.6 to 2.0 s after the send; an answer awaited too long would let
    // another console's site, equal to a stale send, pass for the answer, while one given up
    // too early only ends an open edit with its notice.
    static constexpr int DefaultAnswerBoundMs = 20000;
    // Sends awaited at once, at most; the oldest give way.
    static constexpr int MaxAwaited = 8;

    explicit MasterDocument(Kind kind, QObject *parent = nullptr);
    ~MasterDocument() override;

    Kind kind() const { return m_kind; }

    // Whether `document` would be read if it came now: false for the bytes of the last one,
    // within one connection (after a lost connection, or when asked, the next is read in full),
    // unless the console has sent the kind since that one came.
    // What is read and what holds an Accept (a site still arriving) both ask it.
    bool wouldRead(const QByteArray &document) const
    {
        return m_readNextInFull || m_sentSinceLast || document != m_last;
    }
    // Whether `document`, which came, is to be read (wouldRead()). Either way it is the last
    // document now, and the kind has come in this connection.
    bool arrives(const QByteArray &document);
    // `document`, which came before and waited to be read (isWaiting()), is read now in full. It
    // is no document of this connection unless it came in it: one that waited across a lost
    // connection is an earlier connection's, and this connection's own may still be another site.
    void readsWaiting(const QByteArray &document);
    // Whether the last document that came is held unread until something it needs comes (the
    // stations wait for the station types): an edit opened meanwhile stands on it, once read
    // (beginEdit()). Set by the container, which knows what it needs.
    bool isWaiting() const { return m_waits; }
    void setWaiting(bool waits) { m_waits = waits; }
    // The bytes of the document the open edit stands on while it is not read yet, or nullptr:
    // the container reads it, when it can, before any document that came after it.
    const QByteArray *unreadBase() const { return m_edit ? m_edit->unread() : nullptr; }
    // The document the edit stands on, read only now, differs at an object the operator changed
    // while it waited: the edit ends (changedUnderEdit()), before the caller shows the document.
    void differsWhereEdited();
    // The master's last document could not be read, for `reason`. The first refusal since the
    // last readable document or the last lost connection is told (unread()).
    void refused(const QString &reason);
    // The connection to the master was lost: the next document is read in full even when its
    // bytes are the last one's, one that cannot be read is told again, and no answer is awaited
    // any more. A document that waits goes on waiting, but is of an earlier connection now.
    // Returns the content keys of the console's sends whose answers were awaited (within their
    // bound), oldest first: what of them the master took, the console cannot know, unless a
    // document of the kind handed over before the end answers them (answered()).
    QStringList connectionLost();
    // Those of `sends` (content keys, oldest first) that a document with content key `key` leaves
    // unanswered: the master answers in order, so it answers the send it equals and those before.
    static QStringList answered(const QStringList &sends, const QString &key);
    // The next document is read in full even when its bytes are the last one's.
    void readNextInFull() { m_readNextInFull = true; }
    // Whether it will be: until the first document after a lost connection (or one asked for
    // in full) has come, what is held may still be replaced by it.
    bool readsNextInFull() const { return m_readNextInFull; }

    // The last document that came, read or not.
    const QByteArray &last() const { return m_last; }
    // Whether a document of the kind has come since the connection came up (read, refused or
    // waiting to be read).
    bool cameInConnection() const { return m_ofConnection; }

    bool isUnread() const { return !m_reason.isEmpty(); }
    const QString &reason() const { return m_reason; }
    // Plain text (the reason may hold a peer's key): "The fleet master's goal poses could not
    // be read: <reason>".
    QString arrivalNotice() const;
    // What Accept tells while this kind is unread: it sends nothing at all. Empty otherwise.
    QString unsentNotice() const;

    // The content key of what was last read; that of nothing before the first.
    const QString &readKey() const;

    // An edit of the kind opens (the path-network editor's, or the navigation-map editor's): it
    // stands on what the console shows of the kind. That is what was read; or, after a send of
    // the kind that no document has followed yet, what was sent; or, while the last document of
    // this connection waits to be read, that document, once read.
    void beginEdit();
    void endEdit();
    bool isEditing() const { return m_edit.has_value(); }
    // Whether the console shows its last send of the kind: no document has been read since it.
    bool showsSend() const { return m_lastSent.has_value(); }
    // The console sent the kind with this content key. The master's answer is awaited, unless
    // the master holds that content already (or will, once the answers awaited have come):
    // an Accept that changes nothing the master can see awaits nothing.
    void sent(const QString &key);
    // A send of the kind failed, or may not have gone: its answer will not come.
    void sendFailed();
    // Whether an answer to a send is awaited (one past its bound goes with the next document,
    // or when an edit opens).
    bool awaitsAnswer() const { return !m_awaited.isEmpty(); }

    // For tests: how long answers are awaited from the next send on.
    static void setAnswerBound(int ms);

signals:
    // The master's last document could not be read; `notice` says so in plain text.
    void unread(const QString &notice);
    // While the edit is open, a readable document came that is neither what the edit stands on
    // nor an answer to the console's sends: the master's site changed under the edit, which is
    // to end before the document is shown. Emitted once the document is the one read.
    // `change` says how (Change).
    void changedUnderEdit(MasterDocument::Change change);

protected:
    // Whether a document about to be taken is to be compared (its key worked out): an edit is
    // open or answers are awaited. Called before what was read is replaced (pinBase()).
    bool comparesArrivals();
    // A readable document was read into the copy; `key` is its content key when it was worked
    // out.
    Taken taken(const QByteArray &document, std::optional<QString> key);
    // Before what was read is replaced, or forgotten (a document that is not a site at all): an
    // open edit that stands on it has its key now, so that the master's documents are held
    // against what the edit started from.
    void pinBase();
    // What was read is gone: its key too.
    void forgotten();
    // The content key of what the copy holds as read.
    virtual QString readContentKey() const = 0;

private:
    struct Awaited
    {
        QString key;
        QDeadlineTimer deadline;
    };

    void dropExpired();
    // `document` is read now: it is the last one, and what the map shows once taken.
    void readsNow(const QByteArray &document);
    // What was told of a document that could not be read goes: the notice, and an open edit's
    // addition to it.
    void withdrawUnreadNotices();

    const Kind m_kind;
    QByteArray m_last;
    QString m_reason;
    bool m_told = false;
    bool m_readNextInFull = false;
    // The console sent the kind, other than what was read, since the last document came: the map
    // shows what was sent, not what that document says. The robot API hands over only the
    // newest document of a topic, and the site reader reads only the newest of a kind, so the
    // master's answer may never be read: if the master holds its earlier site again by then,
    // its document comes in the last one's bytes, and must still be read.
    bool m_sentSinceLast = false;
    // The content key of the console's last send of the kind since the last document was read:
    // what the map shows of the kind until the master's next document is read.
    std::optional<QString> m_lastSent;
    // Whether a document of the kind has come in this connection, read, refused or waiting.
    bool m_ofConnection = false;
    // Whether the last one waits to be read (isWaiting()).
    bool m_waits = false;
    mutable std::optional<QString> m_readKey;
    // What the open edit stands on; none while no edit is open.
    std::optional<EditBase> m_edit;
    // The console's sends not answered yet, oldest first: the master answers in order.
    QList<Awaited> m_awaited;
    // On the notice board while they hold: that the last document could not be read, and that
    // the open edit's Accept will send nothing for it.
    NoticeBoard::Id m_unreadNotice = 0;
    NoticeBoard::Id m_unsentNotice = 0;
};
