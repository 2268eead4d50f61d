#pragma once

// A read-only sequential device whose bytes become available chunk by chunk, to drive a
// reader the way a socket does without a socket (tests and fuzz targets).

#include <QByteArray>
#include <QIODevice>

#include <cstring>

namespace zel {
namespace rpc {
namespace test {

class ChunkDevice : public QIODevice
{
public:
    ChunkDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    void append(const QByteArray &bytes) { m_data.append(bytes); }
    qint64 bytesAvailable() const override { return qint64(m_data.size()) - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_data.size()) - m_position);
        if (count <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

} // namespace test
} // namespace rpc
} // namespace zel
