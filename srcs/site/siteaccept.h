#pragma once

#include "api2/ambrix4.h"
#include "srcs/base/noticeboard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class MasterDocument;

// One Accept of the site: the parts that the containers' acceptChanges() give it (the path
// network with its areas, the goal poses, the stations), checked as a whole and then sent
// together through the one component the send gate let through, or none of them. The path
// network and the stations name goal poses by id, so no part goes without the others; and each
// part replaces the master's own, so none goes while a kind is not the master's.
//
// A container that cannot give its part says why: refuse() for what the open edit cannot
// mend (a kind the console could not read), which discards the edit; hold() for what the
// operator can mend, which keeps it open.
class SiteAccept
{
public:
    struct Outcome
    {
        bool sent = false;
        // The edit stays open for the operator to mend (a station type that cannot be sent,
        // a topic the master does not take from this console now).
        bool open = false;
        // The edit waits, open, for a document of the master's still being read (SiteEdit): the
        // notices ask for another press, which the edit ending meanwhile makes moot.
        bool held = false;
        // Plain text, one notice each.
        QStringList notices;
        // What each notice speaks of, where it stops holding with something else than the
        // edit (in the order of `notices`; none past the end of this list).
        QList<NoticeBoard::Subject> subjects;
    };
    // Hands a part to the component and gives the content key of what it carried.
    using Part = std::function<QString(zel::veldo::api2::Ambrix4 *fleet)>;

    // No part may go, and the edit is to be discarded; `notice` tells the operator why, and
    // `subject` what it speaks of.
    void refuse(const QString &notice, NoticeBoard::Subject subject = NoticeBoard::Subject::None);
    // No part may go as the edit is; `reason` tells the operator what to mend.
    void hold(const QString &reason);
    // A part, sent on `send`'s topic once every part may go; `what` names what was edited for
    // the operator ("path network"). `document` awaits the master's answer to it.
    void add(const QString &what, zel::veldo::api2::Ambrix4::Send send, MasterDocument &document, Part part);

    // A part that is one fleet command (a replacement of goal poses or stations); the Accept is
    // refused when the command cannot travel. `key` gives the content key of what it carried.
    void addCommand(const QString &what, MasterDocument &document, const QString &command,
                    std::function<QString()> key);

    // Sends every part through `fleet`, which the send gate let through, or none of them.
    // Before the first goes, the connection is asked whether it may publish on each topic the
    // parts use (the master's configuration may keep one from this console); the master may
    // send another configuration at any time, so a part may still fail afterwards, which the
    // send gate tells.
    Outcome send(zel::veldo::api2::Ambrix4 *fleet);

    // One container's Accept on its own: the send gate asked for `what` (it tells the operator
    // when the connection is down), then `step`'s part sent. Whether it went; the step logs why
    // not.
    static bool sendAlone(const QString &what, const std::function<void(SiteAccept &)> &step);

    // Raises an editor's Accept's notices on the board, each with its subject: the ids of those
    // that speak of an edit the Accept kept open, which go when it ends (those that ended it say
    // why it did, and stay).
    static QList<NoticeBoard::Id> raise(const Outcome &outcome);

private:
    struct Entry
    {
        QString what;
        zel::veldo::api2::Ambrix4::Send send;
        MasterDocument *document;
        Part part;
    };

    QStringList m_refusals;
    QList<NoticeBoard::Subject> m_refusalSubjects;
    QStringList m_holds;
    QList<Entry> m_parts;
};

// What an editor's Accept did (the path-network editor's, the navigation-map editor's): the
// parts' outcome and, unless the edit stays open, why it ended (`EndReason`, which has
// `Accepted` and `NotSent`).
template <typename EndReason>
struct EditOutcome : SiteAccept::Outcome
{
    // Unless `open`: how the edit ended. Accepted or NotSent when this Accept ended it; the
    // reason of whatever ended it while the Accept took what the connection held (a lost
    // connection, the fleet's mapping mode, the master's documents), which the window has
    // followed already.
    EndReason reason = EndReason::Accepted;
    // Whether the window leaves the editor's mode for this Accept: it ended the edit itself.
    // Whatever else ended it meanwhile has moved the window already.
    bool leavesMode() const { return !open && (reason == EndReason::Accepted || reason == EndReason::NotSent); }
    // An editor's Accept told: what the editor's last Accept said of the edit it kept open
    // goes (this one says it again where it still holds), `send` decides, and what it says is
    // raised; `acceptNotices` keeps the ids of those that go when the edit ends.
    template <typename Send>
    static EditOutcome told(QList<NoticeBoard::Id> &acceptNotices, Send send)
    {
        NoticeBoard::withdrawFromBoard(acceptNotices);
        const EditOutcome outcome = send();
        acceptNotices = SiteAccept::raise(outcome);
        return outcome;
    }
    // For the scene: {"sent": bool, "open": bool, "held": bool, "notices": [plain texts],
    // "reason": EndReason, "leavesMode": bool}.
    QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("sent"), sent},
                {QStringLiteral("open"), open},
                {QStringLiteral("held"), held},
                {QStringLiteral("notices"), notices},
                {QStringLiteral("reason"), int(reason)},
                {QStringLiteral("leavesMode"), leavesMode()}};
    }
};
