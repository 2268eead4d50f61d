#include "rpc/serialization/serializable.h"

#include "rpc/exception.h"

#include <cstring>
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

// A read-only sequential device over bytes it does not own. Unlike a QBuffer it needs no
// opening, closing or byte array of its own for each value.
class Reader::Source : public QIODevice
{
public:
    Source() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    void setBytes(const char *data, qint64 size)
    {
        if (QIODevice::bytesAvailable() > 0) {
            // Bytes a value put back (peek, a transaction) belong to that value only.
            close();
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
        m_data = data;
        m_size = size;
        m_position = 0;
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_size - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_size - m_position);
        if (count <= 0)
            return 0;
        memcpy(data, m_data + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const char *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_position = 0;
};

Reader::Reader()
    : m_source(new Source)
    , m_stream(m_source.get())
{
}

Reader::~Reader() = default;

void Reader::read(const QByteArray &bytes, Serializable &value)
{
    m_source->setBytes(bytes.constData(), bytes.size());
    // A value may have changed them for itself; every value starts from a fresh stream's.
    m_stream.resetStatus();
    m_stream.setByteOrder(QDataStream::BigEndian);
    m_stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    struct Release
    {
        Source &source;
        ~Release() { source.setBytes(nullptr, 0); }
    } release{*m_source};
    readValue(m_stream, value, &Serializable::deserialize);
}

} // namespace serialization
} // namespace rpc
} // namespace zel
