#include "srcs/mapcodec.h"

#include <QBuffer>

namespace MapCodec {

QImage fromWire(QImage image)
{
    // A 32-bit RGB image already holds opaque ARGB words: relabelling it spares a copy.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    else
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (pixel[x] == WireUnknown)
                pixel[x] = Unknown;
        }
    }
    return image;
}

QImage toWire(const QImage &image)
{
    const QImage source = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    // Written in one pass into a new image, so the caller's image is neither copied nor changed.
    QImage wire(source.size(), QImage::Format_RGB32);
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(wire.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = in[x] == Unknown ? WireUnknown : in[x] | 0xff000000u;
    }
    return wire;
}

QByteArray encode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    toWire(image).save(&buffer, "PNG", -1);
    return bytes;
}

} // namespace MapCodec
