#pragma once

#include <QByteArray>
#include <QString>

// Whether the console still holds a faithful copy of one kind of the fleet master's site
// documents (its goal poses, its stations, its path network). When the master's last document
// of the kind could not be read, what the console shows of that kind is an older copy, or
// nothing: sending it back on Accept would replace the master's own with it. The operator is
// told of such a document once in each connection, however often the master sends it.
class UnreadDocument
{
public:
    // `kind` names the documents' content for the operator, in the plural: "goal poses".
    explicit UnreadDocument(const char *kind);

    // The master's last document was read: the copy here is the master's again.
    void taken(const QByteArray &document);
    // The last document of the kind that was read; empty before the first.
    const QByteArray &lastRead() const { return m_lastRead; }
    // The master's last document could not be read, for `reason`. True when the operator is
    // to be told: the first time in this connection.
    bool refused(const QString &reason);
    // The next refusal is told again.
    void connectionLost() { m_told = false; }

    bool isUnread() const { return !m_reason.isEmpty(); }
    const QString &reason() const { return m_reason; }

    // Plain text (the reason may hold a peer's key): "The fleet master's goal poses could not
    // be read: <reason>".
    QString arrivalNotice() const;
    // What Accept tells of this kind while it is unread, which it does not send; empty otherwise.
    QString unsentNotice() const;

private:
    const char *m_kind;
    QByteArray m_lastRead;
    QString m_reason;
    bool m_told = false;
};
