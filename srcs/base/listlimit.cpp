#include "srcs/base/listlimit.h"

ListLimit::ListLimit(RepeatedWarning::Category category, const char *document, int entries)
    : m_document(document)
    , m_entries(entries)
    , m_refusals(category, "Document refused:")
{
}

QString ListLimit::refuse(const QString &fault) const
{
    const QString reason = QStringLiteral("the %1 %2").arg(QLatin1String(m_document), fault);
    m_refusals.warn(reason);
    return reason;
}
