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

// The images below patch the header of a file the toolkit wrote. One too short to hold the
// fields patched (the toolkit wrote no such file) is returned as it is, unpatched, so that the
// test that uses it fails.

// Puts a field, its value already in the file's byte order, at offset. Through QByteArray's own
// replace() rather than a pointer from data(): gcc 12 takes such a pointer for one into the
// array's header and warns of an overflow.
template <typename T>
inline void putField(QByteArray &bytes, int offset, T value)
{
    bytes.replace(offset, int(sizeof(T)), reinterpret_cast<const char *>(&value), int(sizeof(T)));
}

// A PNG whose header announces width x height (its chunk checksum mended), its data that of 1 x 1.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = encode(pattern(1, 1), "PNG");
    if (bytes.size() < 33)
        return bytes;
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC.
    putField(bytes, 16, qToBigEndian(width));
    putField(bytes, 20, qToBigEndian(height));
    putField(bytes, 29, qToBigEndian(crc32(bytes.mid(12, 17))));
    return bytes;
}

inline QByteArray bmpClaiming(qint32 width, qint32 height)
{
    QByteArray bytes = encode(pattern(1, 1), "BMP");
    // File header (14), then the info header's size (4), width (4) and height (4).
    if (bytes.size() < 26)
        return bytes;
    putField(bytes, 18, qToLittleEndian(width));
    putField(bytes, 22, qToLittleEndian(height));
    return bytes;
}

inline QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray bytes = encode(pattern(8, 8), "JPEG");
    // The frame marker, its length (2), precision (1), height (2) and width (2).
    const int frame = bytes.indexOf("\xff\xc0");
    if (frame < 0 || bytes.size() < frame + 9)
        return bytes;
    putField(bytes, frame + 5, qToBigEndian(height));
    putField(bytes, frame + 7, qToBigEndian(width));
    return bytes;
}

} // namespace PeerImages
