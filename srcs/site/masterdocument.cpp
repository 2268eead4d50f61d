#include "srcs/site/masterdocument.h"

#include <QCoreApplication>

MasterDocument::MasterDocument(Kind kind)
    : m_kind(kind)
{
}

bool MasterDocument::arrives(const QByteArray &document)
{
    if (document == m_last && !m_readNextInFull)
        return false;
    m_last = document;
    m_readNextInFull = false;
    return true;
}

void MasterDocument::taken(const QByteArray &document)
{
    m_last = document;
    m_lastRead = document;
    m_reason.clear();
    m_told = false;
}

bool MasterDocument::refused(const QString &reason)
{
    // A refusal always has a reason; an empty one would read as taken.
    m_reason = reason.isEmpty() ? QStringLiteral("it was refused") : reason;
    if (m_told)
        return false;
    m_told = true;
    return true;
}

void MasterDocument::connectionLost()
{
    m_readNextInFull = true;
    m_told = false;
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
