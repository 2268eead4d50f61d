#include "srcs/site/masterdocument.h"

#include "srcs/base/fleetsendgate.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::atomic<int> answerBoundMs{MasterDocument::DefaultAnswerBoundMs};

// The topic a kind goes out on: the goal poses and the stations as fleet commands.
zel::veldo::api2::Ambrix4::Send sendOf(MasterDocument::Kind kind)
{
    return kind == MasterDocument::PathNetwork ? zel::veldo::api2::Ambrix4::PathnetworkEdited
                                               : zel::veldo::api2::Ambrix4::FleetcomRequest;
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
                if (send == sendOf(m_kind))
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
    if (document == m_last && !m_readNextInFull)
        return false;
    m_last = document;
    m_readNextInFull = false;
    return true;
}

void MasterDocument::refused(const QString &reason)
{
    // A refusal always has a reason; an empty one would read as taken.
    m_reason = reason.isEmpty() ? QStringLiteral("it was refused") : reason;
    if (m_told)
        return;
    m_told = true;
    emit unread(arrivalNotice());
}

void MasterDocument::connectionLost()
{
    m_readNextInFull = true;
    m_told = false;
    m_awaited.clear();
}

const QString &MasterDocument::readKey() const
{
    if (!m_readKey)
        m_readKey = readContentKey();
    return *m_readKey;
}

void MasterDocument::beginEdit()
{
    m_editing = true;
    m_base.reset();
}

void MasterDocument::endEdit()
{
    m_editing = false;
    m_base.reset();
}

void MasterDocument::dropExpired()
{
    while (!m_awaited.isEmpty() && m_awaited.first().deadline.hasExpired())
        m_awaited.removeFirst();
}

void MasterDocument::sent(const QString &key)
{
    dropExpired();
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
    return m_editing || !m_awaited.isEmpty();
}

bool MasterDocument::taken(const QByteArray &document, std::optional<QString> key)
{
    m_last = document;
    m_reason.clear();
    m_told = false;
    m_readKey = std::move(key);
    if (!m_readKey)
        return false;
    // The master answers in order: sends before the one answered will not be.
    int answered = -1;
    for (int i = 0; answered < 0 && i < m_awaited.size(); ++i) {
        if (m_awaited.at(i).key == *m_readKey)
            answered = i;
    }
    if (answered >= 0)
        m_awaited.erase(m_awaited.begin(), m_awaited.begin() + answered + 1);
    if (!m_editing || !m_base)
        return false;
    if (answered >= 0 || *m_readKey == *m_base) {
        m_base = m_readKey;
        return true;
    }
    // Someone else's site: the edit would be read over it, or sent over it.
    emit changedUnderEdit();
    return false;
}

void MasterDocument::pinBase()
{
    if (m_editing && !m_base)
        m_base = readKey();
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
    case PathNetwork:
        break;
    }
    return QCoreApplication::translate("MasterDocument",
                                       "Nothing was sent: the fleet master's last path network could not be read.");
}
