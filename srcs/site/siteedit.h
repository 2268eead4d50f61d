#pragma once

#include "srcs/base/editorend.h"
#include "srcs/base/noticeboard.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/siteaccept.h"
#include "srcs/site/sitearrival.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The path-network editor's edit of the site: the paths, the navigation areas, the goal poses
// and the stations, edited in place in their containers. The path network and the stations
// name goal poses by id, so one Accept sends the three kinds together or none of them
// (SiteAccept, whose parts the containers' acceptChanges() give).
//
// While the edit is open, each kind's MasterDocument holds the master's documents against what
// the edit stands on and against the console's own sends the master has not answered yet: a
// document equal to one of these by content leaves the edit as it is (and becomes what Cancel
// returns to); any other ends the edit, its changes discarded, before the document is shown.
// The stations document that waited for the station types when the editor opened is what the
// edit stands on once its types come: it is then shown, beside the operator's edit, which
// stays open (StationsContainer).
//
// The edit's whole life is here. It opens once (opening an open edit changes nothing) and ends
// for one reason (EndReason): the operator's Accept or Cancel, the master's documents, a lost
// connection or the fleet's localisation mode. What it told the operator while open
// (NoticeBoard) holds while it is open and goes when it ends; how it ended is told as it ends.
// The main window follows: it leaves the editor's mode, and shows the board.
class SiteEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    // Why the edit ended.
    enum EndReason {
        // Sent by an Accept.
        Accepted,
        // The operator cancelled it, or left the editor's mode.
        Cancelled,
        // An Accept sent nothing and ended it: no connection, a kind that cannot be read, the
        // station types not come.
        NotSent,
        // Another console's site came while it was open.
        MasterChanged,
        // The master's site of this connection came only after the editor opened.
        SiteArrived,
        // The stations it stands on, shown once their types came, differ where the operator
        // changed them.
        DiffersWhereEdited,
        // The connection to the fleet master was lost.
        ConnectionLost,
        // The fleet's localisation mode switched (a map recording began or ended), or a
        // connection's first localisation document reports a map recording under way.
        LocalizationModeChanged,
    };
    Q_ENUM(EndReason)

    using Outcome = EditOutcome<EndReason>;
    // The fleet component through which `what` may be sent now, or nullptr (FleetSendGate).
    using SendCheck = std::function<zel::veldo::api2::Ambrix4 *(const QString &what)>;
    // What of the master's site may be still to come (SiteArrival::check).
    using ArrivalCheck = std::function<SiteArrival::State()>;

    // Follows the master documents of the process's containers, which are made before it.
    explicit SiteEdit(QObject *parent = nullptr);
    ~SiteEdit() override;

    bool isOpen() const { return m_open; }

    // The operator opens the editor: the master's documents read now are what the edit stands on.
    Q_INVOKABLE void begin();
    // {"sent": bool, "open": bool, "held": bool, "notices": [plain texts], "reason": EndReason,
    // "leavesMode": bool}: see acceptEdit() and EditOutcome.
    Q_INVOKABLE QVariantMap accept();
    // Asks for the connection once, first (without it nothing is sent, the edit is discarded and
    // ends, and the send gate tells the operator), then sends the three kinds through it, or
    // none of them: while the master's site may still be other than what is shown (a document
    // of it being read, or a kind not come yet in this connection: SiteArrival) the edit is held
    // open with a notice, and what comes decides it; while a kind cannot be read (the stations
    // also while their types have not come) the edit is discarded and ends, with a notice
    // naming the kind; a station whose type cannot be sent, or a topic the master does not take
    // from this console, keeps it open.
    Outcome acceptEdit();
    // Back to the master's last documents; the edit ends. Nothing while none is open.
    Q_INVOKABLE void cancel();
    // The connection to the fleet master was lost, or the fleet's localisation mode switched: an
    // open edit ends, discarded, and says so (UnaskedEnds, which then has the window leave the
    // mode).
    void endUnasked(EditorEnd::Reason reason);

    // For tests: how accept asks for the connection.
    void setSendCheck(SendCheck check) { m_sendCheck = std::move(check); }
    // For tests: how accept asks whether the master's site is still arriving; none asks nothing.
    void setArrivalCheck(ArrivalCheck check) { m_arrivalCheck = std::move(check); }

signals:
    void openChanged();
    // The master's documents ended the edit: another site, its site arriving only after the
    // editor opened, or its stations differing where the operator changed them. `text` says so.
    // (A lost connection and the localisation mode end it without this: the window hears of
    // them from UnaskedEnds.)
    void ended(const QString &text);

private:
    // The master's documents of the three kinds, each told that the edit opens or ends.
    void forEachDocument(const std::function<void(MasterDocument &)> &f) const;
    void setOpen(bool open);
    void discard();
    // A document of the master's that is someone else's site came while the edit is open, or
    // the connection's first of its kind, come after the editor opened, or the one the edit
    // stands on differs where the operator changed it while it waited (MasterDocument).
    void masterChanged(MasterDocument::Change change);

    // Ends an open edit for `reason`: closed first, then what was told of it while open
    // withdrawn, then its changes discarded unless sent.
    void end(EndReason reason);
    // The Accept itself, without its notices.
    Outcome send();
    // What an Accept held for `arrival` tells the operator.
    static QString heldNotice(const SiteArrival::State &arrival);

    bool m_open = false;
    EndReason m_endReason = Cancelled;
    // The notices of the last Accept that kept the edit open: they speak of the open edit, and go
    // when it ends. (What a document that cannot be read adds to its notice while the edit is
    // open is its MasterDocument's, which hears that the edit ends.)
    QList<NoticeBoard::Id> m_acceptNotices;
    SendCheck m_sendCheck;
    ArrivalCheck m_arrivalCheck;
};
