#pragma once

#include <QBuffer>
#include <QDataStream>
#include <QSharedPointer>

#include <memory>

namespace zel {
namespace rpc {
namespace serialization {

class Complex;

// Base of every value that crosses the bus. A bare Serializable carries no data: its
// stream form is empty.
class Serializable
{
public:
    Serializable() = default;
    Serializable(const Serializable &) {}
    Serializable &operator=(const Serializable &) { return *this; }
    virtual ~Serializable();

    // The one shared data-less value; never changed.
    static const QSharedPointer<Serializable> empty;

protected:
    virtual void serialize(QDataStream &stream) const;
    virtual void deserialize(QDataStream &stream);

    friend class Complex;
    friend QByteArray toByteArray(const Serializable &value);
    friend void fromByteArray(const QByteArray &bytes, Serializable &value);
    friend class Reader;
    friend class Writer;
};

// The stream version every payload and data-stream message body uses (Qt 4.5).
constexpr int kStreamVersion = QDataStream::Qt_4_5;

// Writes the value's stream form into a new byte array.
QByteArray toByteArray(const Serializable &value);
// Reads the value from the bytes; throws Exception(WrongDataFormat) when the stream does
// not hold a complete value. Bytes after the value are ignored.
void fromByteArray(const QByteArray &bytes, Serializable &value);

// Reads values as fromByteArray does, with one device and stream kept for every value: for
// a thread that reads many. Used by one thread at a time; holds no bytes between reads.
class Reader
{
public:
    Reader();
    ~Reader();
    void read(const QByteArray &bytes, Serializable &value);

private:
    class Source;
    std::unique_ptr<Source> m_source;
    QDataStream m_stream;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
