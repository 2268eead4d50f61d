// Feeds arbitrary bytes to the peer-image decoder as a site map, then through the map codec
// both ways. A refusal is fine; a decoded map must be ARGB32 without a pixel of the wire's
// grey, and its encoding must decode to a map of the same size. The pixel limit is lowered so
// that a run stays quick (the limit itself is the decoder's, tested elsewhere).

#include "srcs/maps/mapcodec.h"
#include "srcs/base/peerimagedecoder.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_model_mapimage";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the JPEG reader is a plugin found through it
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet)

    const qint64 maxPixels = 1 << 20;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QString error;
    const QImage image = PeerImageDecoder::decodeBytes(bytes, &error, maxPixels);
    if (image.isNull()) {
        if (error.isEmpty())
            qFatal("refused without a reason");
        return 0;
    }
    if (qint64(image.width()) * image.height() > maxPixels)
        qFatal("decoded %d x %d beyond the limit", image.width(), image.height());
    const QImage map = MapCodec::fromWire(image);
    if (map.format() != QImage::Format_ARGB32 || map.size() != image.size())
        qFatal("map not ARGB32 of the image's size");
    for (int y = 0; y < map.height(); ++y) {
        const auto *pixel = reinterpret_cast<const QRgb *>(map.constScanLine(y));
        for (int x = 0; x < map.width(); ++x) {
            if (pixel[x] == MapCodec::WireUnknown)
                qFatal("wire grey left at %d, %d", x, y);
        }
    }
    const QImage again = PeerImageDecoder::decodeBytes(MapCodec::encode(map), &error, maxPixels);
    if (again.size() != map.size())
        qFatal("encoded map decodes to another size: %s", qPrintable(error));
    return 0;
}
