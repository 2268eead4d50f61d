#include "srcs/site/masterdocument.h"

#include "srcs/base/fleetsendgate.h"

#include <QCoreApplication>

#include <atomic>
#include <optional>
#include <utility>

namespace {

std::atomic<int> answerBoundMs{MasterDocument::DefaultAnswerBoundMs};

// The topic a kind goes out on: the goal poses and the stations as fleet commands; the
// localisation map never goes.
std::optional<zel::veldo::api2::Ambrix4::Send> sendOf(MasterDocument::Kind kind)
{
    switch (kind) {
    case MasterDocument::GoalPoses:
    case MasterDocument::Stations:
        return zel::veldo::api2::Ambrix4::FleetcomRequest;
    case MasterDocument::PathNetwork:
        return zel::veldo::api2::Ambrix4::PathnetworkEdited;
    case MasterDocument::NavigationMap:
        return zel::veldo::api2::Ambrix4::MapPlannerEdited;
    case MasterDocument::LocalisationMap:
        break;
    }
    return std::nullopt;
}

} // namespace

MasterDocument::MasterDocument(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    // Which of the sends of a kind failed, the connection does not say: none of the kind is
    // awaited any more (a fleet command that failed may have been any command).
    connect(FleetSendGate::instance(), &FleetSendGate::failedOn, this,
            [this](zel::veldo::api2::Ambrix4::Send send) {
                if (sendOf(m_kind) == send)
                    sendFailed();
            });
}

MasterDocument::~MasterDocument() = default;

void MasterDocument::setAnswerBound(int ms)
{
    answerBoundMs = ms;
}

bool MasterDocument::arrives(const QByteArray &document)
{
    m_ofConnection = true;
    if (!wouldRead(document))
        return false;
    readsNow(document);
    return true;
}

void MasterDocument::readsWaiting(const QByteArray &document)
{
    // Whether the kind came in this connection stays as it was: a document that waited across
    // a lost connection must not pass for this connection's, whose own may still be to come
    // (an Accept is held for it).
    readsNow(document);
}

void MasterDocument::readsNow(const QByteArray &document)
{
    m_last = document;
    m_readNextInFull = false;
    m_sentSinceLast = false;
    m_lastSent.reset();
}

void MasterDocument::refused(const QString &reason)
{
    // A refusal always has a reason; an empty one would read as taken.
    m_reason = reason.isEmpty() ? QStringLiteral("it was refused") : reason;
    // What the open edit stood on, if it was not read yet, cannot be read: it stands on what
    // was read before, and the Accept sends nothing while this kind stays unread.
    if (m_edit && m_edit->unread())
        m_edit->unreadRefused(readKey());
    if (m_told)
        return;
    m_told = true;
    m_unreadNotice = NoticeBoard::raiseOnBoard(arrivalNotice());
    // Speaks of this edit's Accept: it holds while the edit is open.
    if (m_edit)
        m_unsentNotice = NoticeBoard::raiseOnBoard(
            QCoreApplication::translate("MasterDocument", "Accept will send nothing of this edit."));
    emit unread(arrivalNotice());
}

void MasterDocument::withdrawUnreadNotices()
{
    NoticeBoard::withdrawFromBoard(std::exchange(m_unreadNotice, 0));
    NoticeBoard::withdrawFromBoard(std::exchange(m_unsentNotice, 0));
}

QStringList MasterDocument::connectionLost()
{
    // An answer past its bound is no longer awaited, at the end as at any other time.
    dropExpired();
    QStringList awaited;
    for (const Awaited &send : qAsConst(m_awaited))
        awaited << send.key;
    m_readNextInFull = true;
    m_ofConnection = false;
    m_told = false;
    m_awaited.clear();
    // A document of the next connection may be read; until one says otherwise, nothing is
    // known to be unreadable.
    withdrawUnreadNotices();
    return awaited;
}

QStringList MasterDocument::answered(const QStringList &sends, const QString &key)
{
    const int answered = sends.indexOf(key);
    if (answered < 0)
        return sends;
    return sends.mid(answered + 1);
}

const QString &MasterDocument::readKey() const
{
    if (!m_readKey)
        m_readKey = readContentKey();
    return *m_readKey;
}

void MasterDocument::beginEdit()
{
    // A document of this connection that waits to be read (the stations for their types) is
    // the master's site the operator edits beside: once read it is shown and stood on, not held
    // against the edit.
    m_edit = m_waits && m_ofConnection ? EditBase::onUnread(m_last) : EditBase::onRead(m_ofConnection);
    // After a send the map shows what was sent, not what was read before it: the edit is made
    // on that. Should the master's next document be the site from before the send (the master
    // did not take it, or another console put that site back and the answer was replaced on
    // its way), it ends the edit as another site does, and is shown.
    if (m_lastSent)
        m_edit->pin(*m_lastSent);
}

void MasterDocument::endEdit()
{
    m_edit.reset();
    NoticeBoard::withdrawFromBoard(std::exchange(m_unsentNotice, 0));
}

void MasterDocument::dropExpired()
{
    while (!m_awaited.isEmpty() && m_awaited.first().deadline.hasExpired())
        m_awaited.removeFirst();
}

void MasterDocument::sent(const QString &key)
{
    dropExpired();
    if (key != readKey())
        m_sentSinceLast = true;
    m_lastSent = key;
    const QString &holds = m_awaited.isEmpty() ? readKey() : m_awaited.last().key;
    if (key == holds)
        return;
    m_awaited.append({key, QDeadlineTimer(answerBoundMs.load())});
    while (m_awaited.size() > MaxAwaited)
        m_awaited.removeFirst();
}

void MasterDocument::sendFailed()
{
    m_awaited.clear();
}

bool MasterDocument::comparesArrivals()
{
    dropExpired();
    pinBase();
    return m_edit || !m_awaited.isEmpty();
}

MasterDocument::Taken MasterDocument::taken(const QByteArray &document, std::optional<QString> key)
{
    m_last = document;
    m_reason.clear();
    m_told = false;
    withdrawUnreadNotices();
    m_readKey = std::move(key);
    if (!m_readKey)
        return Taken::Show;
    // The master answers in order: sends before the one answered will not be.
    int answered = -1;
    for (int i = 0; answered < 0 && i < m_awaited.size(); ++i) {
        if (m_awaited.at(i).key == *m_readKey)
            answered = i;
    }
    if (answered >= 0)
        m_awaited.erase(m_awaited.begin(), m_awaited.begin() + answered + 1);
    if (!m_edit)
        return Taken::Show;
    if (const QByteArray *unread = m_edit->unread()) {
        if (document == *unread) {
            // The document that waited when the editor opened, read at last: the edit stands on
            // it, and it is shown.
            m_edit->standOn(*m_readKey, m_ofConnection);
            return Taken::ShowInEdit;
        }
        // A later document read without the one the edit stands on: nothing to hold it
        // against, so the edit goes, as for another site. (The container reads that one
        // first.)
        emit changedUnderEdit(Change::Another);
        return Taken::Show;
    }
    const QString *base = m_edit->key();
    if (!base)
        return Taken::Show;
    if (answered >= 0 || *m_readKey == *base) {
        // The edit now stands on this document: one of this connection, unless it waited across
        // the last connection's end (its types came only now).
        m_edit->standOn(*m_readKey, m_ofConnection);
        return Taken::KeepEdit;
    }
    // Someone else's site: the edit would be read over it, or sent over it. Or the master's site
    // of this connection, come after the editor opened on what was held before.
    emit changedUnderEdit(m_edit->ofConnection() ? Change::Another : Change::Arrived);
    return Taken::Show;
}

void MasterDocument::differsWhereEdited()
{
    if (m_edit)
        emit changedUnderEdit(Change::DiffersWhereEdited);
}

void MasterDocument::pinBase()
{
    if (m_edit && !m_edit->key() && !m_edit->unread())
        m_edit->pin(readKey());
}

void MasterDocument::forgotten()
{
    m_readKey.reset();
}

QString MasterDocument::arrivalNotice() const
{
    switch (m_kind) {
    case GoalPoses:
        return QCoreApplication::translate("MasterDocument", "The fleet master's goal poses could not be read: %1").arg(m_reason);
    case Stations:
        return QCoreApplication::translate("MasterDocument", "The fleet master's stations could not be read: %1").arg(m_reason);
    case LocalisationMap:
        return QCoreApplication::translate("MasterDocument", "The fleet master's localisation map could not be read: %1").arg(m_reason);
    case NavigationMap:
        return QCoreApplication::translate("MasterDocument", "The fleet master's navigation map could not be read: %1").arg(m_reason);
    case PathNetwork:
        break;
    }
    return QCoreApplication::translate("MasterDocument", "The fleet master's path network could not be read: %1").arg(m_reason);
}

QString MasterDocument::unsentNotice() const
{
    if (!isUnread())
        return QString();
    // The path network and the stations name goal poses by id: no part goes without the others.
    switch (m_kind) {
    case GoalPoses:
        return QCoreApplication::translate("MasterDocument",
                                           "Nothing was sent: the fleet master's last goal poses could not be read.");
    case Stations:
        return QCoreApplication::translate("MasterDocument",
                                           "Nothing was sent: the fleet master's last stations could not be read.");
    case LocalisationMap:
        return QCoreApplication::translate("MasterDocument",
                                           "Nothing was sent: the fleet master's last localisation map could not be read.");
    case NavigationMap:
        return QCoreApplication::translate("MasterDocument",
                                           "Nothing was sent: the fleet master's last navigation map could not be read.");
    case PathNetwork:
        break;
    }
    return QCoreApplication::translate("MasterDocument",
                                       "Nothing was sent: the fleet master's last path network could not be read.");
}
