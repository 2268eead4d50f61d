#include "srcs/maps/mapdecompressor.h"

#include "srcs/maps/mapcodec.h"

MapDecompressor::MapDecompressor(const QString &name, QObject *parent)
    : QObject(parent)
    , m_decoder(name, [name](QImage image, int, const QVariant &parameters) {
        qCDebug(lcImages).noquote() << "MapDecompressor: decoded" << name << image.width() << image.height()
                                    << parameters.toMap();
        return MapCodec::fromWire(std::move(image));
    })
{
    connect(&m_decoder, &PeerImageDecoder::decoded, this,
            [this](const QImage &image, const QVariant &parameters) { emit mapChanged(image, parameters.toMap()); });
}

MapDecompressor::~MapDecompressor()
{
    qCDebug(lcImages).noquote() << "MapDecompressor::~MapDecompressor name:" << name();
}

void MapDecompressor::setCompressedMap(const QByteArray &data, const QVariantMap &parameters)
{
    m_decoder.decode(data, parameters);
}
