#include "simfleet/zipfile.h"

#include <QtEndian>

namespace zel {
namespace simfleet {

namespace {

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray storedZip(const QString &fileName, const QByteArray &content)
{
    const QByteArray name = fileName.toUtf8();
    const quint32 crc = crc32(content);
    const auto common = [&](QByteArray &out) {
        put16(out, 20);      // version needed
        put16(out, 0x0800);  // flags: UTF-8 name
        put16(out, 0);       // stored
        put16(out, 0);       // time
        put16(out, 0x21);    // date: 1980-01-01
        put32(out, crc);
        put32(out, quint32(content.size()));
        put32(out, quint32(content.size()));
        put16(out, quint16(name.size()));
        put16(out, 0);       // extra field
    };
    QByteArray zip;
    put32(zip, 0x04034b50);
    common(zip);
    zip += name + content;
    const quint32 directory = quint32(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, 20);          // version made by
    common(zip);
    put16(zip, 0);           // comment
    put16(zip, 0);           // disk
    put16(zip, 0);           // internal attributes
    put32(zip, 0);           // external attributes
    put32(zip, 0);           // offset of the local header
    zip += name;
    const quint32 directorySize = quint32(zip.size()) - directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

} // namespace simfleet
} // namespace zel
