#pragma once

#include <QByteArray>
#include <QString>

// The state of one kind of the fleet master's site documents (its goal poses, its stations, its
// path network with the navigation areas) as the console holds it: the last document that came,
// the last one that could be read, and whether the console still holds a faithful copy of the
// master's. When the master's last document of the kind could not be read, what the console
// shows of that kind is an older copy, or nothing: sending it back on Accept would replace the
// master's own with it. The operator is told of such a document once, however often the master
// sends it, until a readable one ends it.
class MasterDocument
{
public:
    enum Kind { GoalPoses, Stations, PathNetwork };
    static constexpr int KindCount = 3;

    explicit MasterDocument(Kind kind);

    Kind kind() const { return m_kind; }

    // Whether `document` is to be read: false for the bytes of the last one, within one
    // connection. Either way it is the last document now.
    bool arrives(const QByteArray &document);
    // The document was read: the copy here is the master's again, and the next refusal is
    // told again.
    void taken(const QByteArray &document);
    // The master's last document could not be read, for `reason`. True when the operator is
    // to be told: the first refusal since the last readable document or the last lost
    // connection.
    bool refused(const QString &reason);
    // The fleet controller's word that the connection to the master was lost: the next
    // document is read in full even when its bytes are the last one's, and one that cannot be
    // read is told again.
    void connectionLost();
    // The next document is read in full even when its bytes are the last one's.
    void readNextInFull() { m_readNextInFull = true; }

    // The last document that came, read or not.
    const QByteArray &last() const { return m_last; }
    // The last document that was read; empty before the first.
    const QByteArray &lastRead() const { return m_lastRead; }

    bool isUnread() const { return !m_reason.isEmpty(); }
    const QString &reason() const { return m_reason; }

    // Plain text (the reason may hold a peer's key): "The fleet master's goal poses could not
    // be read: <reason>".
    QString arrivalNotice() const;
    // What Accept tells while this kind is unread: it sends nothing at all. Empty otherwise.
    QString unsentNotice() const;

private:
    const Kind m_kind;
    QByteArray m_last;
    QByteArray m_lastRead;
    QString m_reason;
    bool m_told = false;
    bool m_readNextInFull = false;
};
