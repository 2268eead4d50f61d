#include "srcs/drawings/debugobject.h"

DebugObject::DebugObject(DebugObjectType type, const QString &key, int robotId, const QString &cs)
    : m_type(type)
    , m_key(key)
    , m_robotId(robotId)
    , m_cs(cs)
{
}

DebugObject::~DebugObject()
{
    emit removed();
}

void DebugObject::setData(const QVariantMap &data)
{
    if (data == m_data)
        return;
    m_data = data;
    emit dataChanged();
}
