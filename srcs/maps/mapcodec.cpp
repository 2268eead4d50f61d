#include "srcs/maps/mapcodec.h"

#include <QCryptographicHash>

#include <png.h>

#include <vector>

namespace MapCodec {

namespace {

// The digest of a map's pixels, fed row by row in the host's word order (keys are compared
// within one process). A map the console stands on may have been made by another console, which
// could craft a second map for the same digest were the hash one that colliding pairs are known
// for (SHA-1): hence SHA-256.
class PixelDigest
{
public:
    PixelDigest(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_hash(QCryptographicHash::Sha256)
    {
    }

    void addRow(const QRgb *row) { m_hash.addData(reinterpret_cast<const char *>(row), m_width * int(sizeof(QRgb))); }

    QString key() const
    {
        return QStringLiteral("%1x%2 %3").arg(m_width).arg(m_height).arg(QString::fromLatin1(m_hash.result().toHex()));
    }

private:
    const int m_width;
    const int m_height;
    QCryptographicHash m_hash;
};

// A wire pixel (8-bit RGB) as the console reads it back.
QRgb readBack(png_byte red, png_byte green, png_byte blue)
{
    const QRgb pixel = qRgb(red, green, blue);
    return pixel == WireUnknown ? Unknown : pixel;
}

void append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

void flush(png_structp) {}

// One row of a console map as the wire's 8-bit RGB, and, with `back`, as the console reads
// that back.
void wireRow(const QRgb *in, int width, png_byte *out, QRgb *back)
{
    for (int x = 0; x < width; ++x, out += 3) {
        const QRgb pixel = in[x] == Unknown ? WireUnknown : in[x];
        out[0] = png_byte(qRed(pixel));
        out[1] = png_byte(qGreen(pixel));
        out[2] = png_byte(qBlue(pixel));
        if (back)
            back[x] = readBack(out[0], out[1], out[2]);
    }
}

// libpng reports its errors by a long jump back here, so nothing in this frame may need a
// destructor: the caller owns the buffers (and the digest). False when the writer failed.
bool writePng(const QImage &source, png_byte *row, QRgb *back, PixelDigest *digest, QByteArray *bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, bytes, append, flush);
    png_set_IHDR(png, info, png_uint_32(source.width()), png_uint_32(source.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < source.height(); ++y) {
        wireRow(reinterpret_cast<const QRgb *>(source.constScanLine(y)), source.width(), row, back);
        if (digest)
            digest->addRow(back);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QImage fromWire(QImage image, QString *key)
{
    // A 32-bit RGB image already holds opaque ARGB words: relabelling it spares a copy.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    else
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    PixelDigest digest(width, image.height());
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (pixel[x] == WireUnknown)
                pixel[x] = Unknown;
        }
        if (key)
            digest.addRow(pixel);
    }
    if (key)
        *key = digest.key();
    return image;
}

QString pixelKey(const QImage &map)
{
    const QImage source = map.format() == QImage::Format_ARGB32 ? map : map.convertToFormat(QImage::Format_ARGB32);
    PixelDigest digest(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        digest.addRow(reinterpret_cast<const QRgb *>(source.constScanLine(y)));
    return digest.key();
}

QByteArray encode(const QImage &image, QString *key)
{
    if (image.isNull())
        return QByteArray();
    const QImage source = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    // Written row by row from the caller's pixels: no whole copy of a map is made, which for
    // large maps costs more than the compression itself.
    std::vector<png_byte> row(size_t(source.width()) * 3);
    std::vector<QRgb> back(key ? size_t(source.width()) : 0);
    PixelDigest digest(source.width(), source.height());
    QByteArray bytes;
    if (!writePng(source, row.data(), key ? back.data() : nullptr, key ? &digest : nullptr, &bytes))
        return QByteArray();
    if (key)
        *key = digest.key();
    return bytes;
}

} // namespace MapCodec
