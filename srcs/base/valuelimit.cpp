#include "srcs/base/valuelimit.h"

ValueLimit::ValueLimit(RepeatedWarning::Category category, const char *document, int values)
    : m_document(document)
    , m_values(values)
    , m_refusals(category, "Document refused:")
{
}

QString ValueLimit::refuse(const QString &fault) const
{
    const QString reason = QStringLiteral("the %1 %2").arg(QLatin1String(m_document), fault);
    m_refusals.warn(reason);
    return reason;
}
