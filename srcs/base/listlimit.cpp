#include "srcs/base/listlimit.h"

ListLimit::ListLimit(RepeatedWarning::Category category, const char *document, int entries)
    : m_document(document)
    , m_entries(entries)
    , m_refusals(category, "Document refused:")
{
}

QString ListLimit::refuse() const
{
    return refuse(QStringLiteral("the %1 holds more than %2 list entries").arg(QLatin1String(m_document)).arg(m_entries));
}

QString ListLimit::refuse(const QString &reason) const
{
    m_refusals.warn(reason);
    return reason;
}
