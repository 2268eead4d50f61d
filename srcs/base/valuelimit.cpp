#include "srcs/base/valuelimit.h"

#include <utility>

namespace {

template<std::size_t... Kind>
std::array<RepeatedWarning, sizeof...(Kind)> refusalCounts(RepeatedWarning::Category category,
                                                           std::index_sequence<Kind...>)
{
    return {{(static_cast<void>(Kind), RepeatedWarning(category, "Document refused:"))...}};
}

} // namespace

ValueLimit::ValueLimit(RepeatedWarning::Category category, const char *document, int values)
    : m_document(document)
    , m_values(values)
    , m_refusals(refusalCounts(category, std::make_index_sequence<JsonReader::RefusalKinds>()))
{
}

ValueLimit::ValueLimit(RepeatedWarning::Category category, const char *document, int values, const EntryCap &cap)
    : ValueLimit(category, document, values)
{
    m_cap = cap;
}

QString ValueLimit::refuse(JsonReader::Refusal refusal, const QString &fault) const
{
    const QString reason = QStringLiteral("the %1 %2").arg(QLatin1String(m_document), fault);
    m_refusals[std::size_t(refusal)].warn(reason);
    return reason;
}

quint64 ValueLimit::refusals() const
{
    quint64 count = 0;
    for (const RepeatedWarning &refusals : m_refusals)
        count += refusals.count();
    return count;
}

quint64 ValueLimit::refusals(JsonReader::Refusal refusal) const
{
    return m_refusals[std::size_t(refusal)].count();
}
