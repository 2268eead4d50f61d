#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What an open edit of the site stands on, for one kind of the fleet master's documents (its
// MasterDocument holds one while the edit is open). An Accept replaces the master's document of
// the kind with the edit, so the edit may only be sent while the master holds what it stands on:
// any document of the master's that says otherwise ends the edit.
//
// It is one of three:
// - what was read last of the kind when the editor opened, its content key not yet worked out
//   (opening the editor keys nothing): the key is pinned before what was read is replaced;
// - a document whose content key is known: the one read when a document first came during the
//   edit, or a later one equal to it, or the master's answer to the console's own send;
// - a document of this connection that had come but was not read yet when the editor opened
//   (the stations wait for their types: MasterDocument::isWaiting()): the edit stands on its
//   bytes until it is read, and then on its key; the container shows it beside what the
//   operator did meanwhile.
// And it knows whether, when the editor opened, a document of the kind had come in this
// connection: if none had, the edit stood on what an earlier connection left, or on nothing, and
// the connection's first document that differs only arrived, it need not have changed.
class EditBase
{
public:
    // On what was read last: `ofConnection` when a document of the kind has come in this
    // connection.
    static EditBase onRead(bool ofConnection) { return EditBase(ofConnection); }
    // On a document of this connection not read yet.
    static EditBase onUnread(const QByteArray &document)
    {
        EditBase base(true);
        base.m_unread = document;
        return base;
    }

    // The bytes of the document stood on while it is not read; nullptr otherwise.
    const QByteArray *unread() const { return m_unread ? &*m_unread : nullptr; }
    // The content key stood on; nullptr while it is what was read, not keyed yet, or unread.
    const QString *key() const { return m_key ? &*m_key : nullptr; }
    bool ofConnection() const { return m_ofConnection; }

    // What was read is about to be replaced: an edit that stands on it keeps its key.
    void pin(const QString &readKey)
    {
        if (!m_key && !m_unread)
            m_key = readKey;
    }
    // The document stood on cannot be read: the edit stands on what was read before it.
    void unreadRefused(const QString &readKey)
    {
        m_unread.reset();
        pin(readKey);
    }
    // The edit stands on the document with this key now; `ofConnection` when a document of the
    // kind has come in this connection.
    void standOn(const QString &key, bool ofConnection)
    {
        m_unread.reset();
        m_key = key;
        m_ofConnection = ofConnection;
    }

private:
    explicit EditBase(bool ofConnection)
        : m_ofConnection(ofConnection)
    {
    }

    std::optional<QString> m_key;
    std::optional<QByteArray> m_unread;
    bool m_ofConnection;
};
