#pragma once

#include "srcs/site/masterdocument.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

namespace zel {
namespace veldo {
namespace api2 {
class Ambrix4;
}
} // namespace veldo
} // namespace zel

// The path-network editor's edit of the site: the paths, the navigation areas, the goal poses
// and the stations, edited in place in their containers. The path network and the stations
// name goal poses by id, so one Accept sends the three kinds together or none of them.
//
// While the edit is open, the fleet master's site documents are held against what the edit
// started from: a document equal by content to the master's document the edit started from, or
// to one of the console's own sends the master has not answered yet, leaves the edit as it is
// (and becomes what Cancel returns to); any other ends the edit, its changes discarded, before
// the document is read.
class SiteEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    // What one Accept did.
    struct Outcome
    {
        bool sent = false;
        // The edit stays open for the operator to mend (a station type that cannot be sent).
        bool open = false;
        // Plain text, one notice each.
        QStringList notices;
    };
    // The fleet component through which `what` may be sent now, or nullptr (FleetSendGate).
    using SendCheck = std::function<zel::veldo::api2::Ambrix4 *(const QString &what)>;

    // Follows the refusals of the process's containers, which are made before it.
    explicit SiteEdit(QObject *parent = nullptr);
    ~SiteEdit() override;

    // The process's instance: the one made last and not yet destroyed.
    static SiteEdit *instance();

    bool isOpen() const { return m_open; }

    // The operator opens the editor: the master's documents held now are what the edit starts from.
    Q_INVOKABLE void begin();
    // {"sent": bool, "open": bool, "notices": [plain texts]}: see acceptEdit().
    Q_INVOKABLE QVariantMap accept();
    // Asks for the connection once and sends the three kinds through it, or sends nothing:
    // while a kind cannot be read (the stations also while their types have not come) the
    // edit is discarded and ends, with a notice naming the kind; a station whose type cannot be
    // sent keeps it open; without the connection it is discarded and ends (the send gate tells
    // the operator).
    Outcome acceptEdit();
    // Back to the master's last documents; the edit ends. Nothing while none is open.
    Q_INVOKABLE void cancel();

    // A readable site document of the master's of `kind`, before it is read; `key` gives its
    // content key, asked only while an edit is open or a send of the kind awaits its answer
    // (the key of thousands of goal poses is not built for every document). True: the edit
    // stays as it is and the caller takes the document only as what Cancel returns to. False:
    // the caller reads it; an open edit that it does not match has been discarded and ended
    // (ended()). `bytes`, when given, are the document's own: a copy of a send, byte for byte,
    // needs no key.
    using KeyOf = std::function<QString()>;
    static bool keepsEdit(MasterDocument::Kind kind, const KeyOf &key, const QByteArray &bytes = QByteArray());

    // For tests: how accept asks for the connection.
    void setSendCheck(SendCheck check) { m_sendCheck = std::move(check); }

signals:
    void openChanged();
    // A notice for the operator that no Accept or Cancel asked for (plain text): a site
    // document of the master's that could not be read.
    void notice(const QString &text);
    // The edit ended without the operator: the master changed the site. `text` says so.
    void ended(const QString &text);

private:
    // A send of the console's: its content key, or the document whose key it is, worked out
    // only when a document of the master's is not the same bytes (the path network's key
    // reads the whole document again).
    struct Sent
    {
        QByteArray document;
        std::optional<QString> key;
        const QString &keyOf();
    };

    bool arrived(MasterDocument::Kind kind, const KeyOf &keyOf, const QByteArray &bytes);
    // The content key of the master's last document of `kind` that was read.
    static QString readKey(MasterDocument::Kind kind);
    void documentRefused(const QString &arrivalNotice);
    void setOpen(bool open);
    void discard();

    bool m_open = false;
    // Per kind: the content of the master's document the edit stands on (worked out when a
    // document of the kind first comes during the edit: until then it is the last one read),
    // and the console's own sends not answered yet, oldest first.
    std::array<std::optional<QString>, MasterDocument::KindCount> m_base;
    std::array<QList<Sent>, MasterDocument::KindCount> m_pending;
    SendCheck m_sendCheck;
};
