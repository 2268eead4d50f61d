#pragma once

// Image files for the tests of the peer-image decoder and its users: encoded by the toolkit,
// or with a header patched to announce another size.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace PeerImages {

inline QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An opaque image of the given size whose pixels differ from each other.
inline QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 40 % 256, y * 70 % 256, 128));
    return image;
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header announces width x height (its chunk checksum mended), its data that of 1 x 1.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = encode(pattern(1, 1), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    qToBigEndian(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

inline QByteArray bmpClaiming(qint32 width, qint32 height)
{
    QByteArray bytes = encode(pattern(1, 1), "BMP");
    qToLittleEndian(width, bytes.data() + 18);
    qToLittleEndian(height, bytes.data() + 22);
    return bytes;
}

inline QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray bytes = encode(pattern(8, 8), "JPEG");
    const int frame = bytes.indexOf("\xff\xc0");
    Q_ASSERT(frame > 0);
    qToBigEndian(height, bytes.data() + frame + 5);
    qToBigEndian(width, bytes.data() + frame + 7);
    return bytes;
}

} // namespace PeerImages
