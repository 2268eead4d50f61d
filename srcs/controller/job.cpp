#include "srcs/controller/job.h"

#include "srcs/base/jsonreader.h"

Job::Job(const QVariantMap &properties)
    : m_properties(properties)
{
}

int Job::jobId() const
{
    return JsonReader::toInt(m_properties.value(QStringLiteral("id")), -1);
}

int Job::robotId() const
{
    return JsonReader::toInt(m_properties.value(QStringLiteral("robotid")), -1);
}

QString Job::jobType() const
{
    return JsonReader::toString(m_properties.value(QStringLiteral("type")));
}

QString Job::jobError() const
{
    return JsonReader::toString(m_properties.value(QStringLiteral("error-state")));
}

QString Job::jobState() const
{
    return JsonReader::toString(m_properties.value(QStringLiteral("state")));
}

void Job::setJobProperties(const QVariantMap &properties)
{
    if (properties == m_properties)
        return;
    m_properties = properties;
    emit jobPropertiesChanged();
}
