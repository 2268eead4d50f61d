#include "rpc/serialization/serializable.h"

#include "rpc/exception.h"

#include <new>

namespace zel {
namespace rpc {
namespace serialization {

const QSharedPointer<Serializable> Serializable::empty = QSharedPointer<Serializable>::create();

Serializable::~Serializable() = default;

void Serializable::serialize(QDataStream &) const {}

void Serializable::deserialize(QDataStream &) {}

QByteArray toByteArray(const Serializable &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    value.serialize(stream);
    return bytes;
}

namespace {

void readValue(QDataStream &stream, Serializable &value, void (Serializable::*deserialize)(QDataStream &))
{
    stream.setVersion(kStreamVersion);
    try {
        (value.*deserialize)(stream);
    } catch (const std::bad_alloc &) {
        // A count that slipped past the readers' checks must not end the process.
        throw Exception(WrongDataFormat);
    }
    if (stream.status() != QDataStream::Ok)
        throw Exception(WrongDataFormat);
}

} // namespace

void fromByteArray(const QByteArray &bytes, Serializable &value)
{
    QDataStream stream(bytes);
    readValue(stream, value, &Serializable::deserialize);
}

Reader::Reader()
    : m_stream(&m_buffer)
{
}

void Reader::read(const QByteArray &bytes, Serializable &value)
{
    m_buffer.setData(bytes);
    m_buffer.open(QIODevice::ReadOnly);
    // A value may have changed them for itself; every value starts from a fresh stream's.
    m_stream.resetStatus();
    m_stream.setByteOrder(QDataStream::BigEndian);
    m_stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    struct Release
    {
        QBuffer &buffer;
        ~Release()
        {
            buffer.close();
            buffer.setData(QByteArray());
        }
    } release{m_buffer};
    readValue(m_stream, value, &Serializable::deserialize);
}

} // namespace serialization
} // namespace rpc
} // namespace zel
