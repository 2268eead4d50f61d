#include "rpc/serialization/complex.h"

namespace zel {
namespace rpc {
namespace serialization {

Complex::Complex(const QString &typeName)
    : m_typeName(typeName)
{
}

Complex::~Complex() = default;

Complex::Complex(const Complex &other)
    : Serializable(other)
    , m_typeName(other.m_typeName)
{
}

Complex &Complex::operator=(const Complex &other)
{
    m_typeName = other.m_typeName;
    return *this;
}

void Complex::addChild(Serializable *child)
{
    m_children.append(child);
}

void Complex::serialize(QDataStream &stream) const
{
    stream << m_typeName;
    for (const Serializable *child : m_children)
        child->serialize(stream);
}

void Complex::deserialize(QDataStream &stream)
{
    QString name;
    stream >> name;
    if (stream.status() != QDataStream::Ok)
        return;
    if (name != m_typeName) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (Serializable *child : m_children) {
        child->deserialize(stream);
        if (stream.status() != QDataStream::Ok)
            return;
    }
}

} // namespace serialization
} // namespace rpc
} // namespace zel
