#pragma once

#include "rpc/serialization/serializable.h"
#include "rpc/serialization/streamread.h"

namespace zel {
namespace rpc {
namespace serialization {

// A Serializable holding one streamable Qt value.
template <typename T>
class Primitive : public Serializable
{
public:
    Primitive() : m_value() {}
    Primitive(const T &value) : m_value(value) {}
    Primitive(const Primitive &other) : Serializable(other), m_value(other.m_value) {}
    Primitive &operator=(const Primitive &other)
    {
        m_value = other.m_value;
        return *this;
    }
    ~Primitive() override = default;

    T value() const { return m_value; }
    T &ref() { return m_value; }
    const T &ref() const { return m_value; }
    operator T &() { return m_value; }
    operator const T &() const { return m_value; }
    void setValue(const T &value) { m_value = value; }

private:
    void serialize(QDataStream &stream) const override { stream << m_value; }
    void deserialize(QDataStream &stream) override { readValue(stream, m_value); }

    T m_value;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
