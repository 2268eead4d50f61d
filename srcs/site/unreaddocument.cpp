#include "srcs/site/unreaddocument.h"

#include <QCoreApplication>

UnreadDocument::UnreadDocument(const char *kind)
    : m_kind(kind)
{
}

void UnreadDocument::taken(const QByteArray &document)
{
    m_lastRead = document;
    m_reason.clear();
}

bool UnreadDocument::refused(const QString &reason)
{
    // A refusal always has a reason; an empty one would read as taken.
    m_reason = reason.isEmpty() ? QStringLiteral("it was refused") : reason;
    if (m_told)
        return false;
    m_told = true;
    return true;
}

QString UnreadDocument::arrivalNotice() const
{
    return QCoreApplication::translate("UnreadDocument", "The fleet master's %1 could not be read: %2")
        .arg(QLatin1String(m_kind), m_reason);
}

QString UnreadDocument::unsentNotice() const
{
    if (!isUnread())
        return QString();
    return QCoreApplication::translate("UnreadDocument",
                                       "The %1 were not sent: the fleet master's last document of them could not be read.")
        .arg(QLatin1String(m_kind));
}
