#include "srcs/maps/mapdecompressor.h"

#include "srcs/maps/mapcodec.h"

namespace {

// What travels with a map through its decoding.
struct MapRequest
{
    QByteArray data;
    QVariantMap parameters;
};

} // namespace

Q_DECLARE_METATYPE(MapRequest)

MapDecompressor::MapDecompressor(const QString &name, QObject *parent)
    : QObject(parent)
    , m_decoder(name, [name](QImage image, int, const QVariant &tag, QVariant *note) {
        qCDebug(lcImages).noquote() << "MapDecompressor: decoded" << name << image.width() << image.height()
                                    << tag.value<MapRequest>().parameters;
        QString key;
        image = MapCodec::fromWire(std::move(image), &key);
        *note = key;
        return image;
    })
{
    connect(&m_decoder, &PeerImageDecoder::decoded, this,
            [this](const QImage &image, const QVariant &tag, const QVariant &key) {
                const MapRequest request = tag.value<MapRequest>();
                emit mapChanged(image, request.parameters, request.data, key.toString());
            });
    connect(&m_decoder, &PeerImageDecoder::refused, this, [this](const QVariant &tag, const QString &reason) {
        emit mapRefused(tag.value<MapRequest>().data, reason);
    });
}

MapDecompressor::~MapDecompressor()
{
    qCDebug(lcImages).noquote() << "MapDecompressor::~MapDecompressor name:" << name();
}

void MapDecompressor::setCompressedMap(const QByteArray &data, const QVariantMap &parameters)
{
    m_decoder.decode(data, QVariant::fromValue(MapRequest{data, parameters}));
}
