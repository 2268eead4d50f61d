#include "srcs/maps/mapcompressor.h"

#include "srcs/maps/mapcodec.h"

QString MapCompressor::compress(const QImage &image, const QVariantMap &parameters)
{
    QString key;
    const QByteArray data = MapCodec::encode(image, &key);
    emit mapChanged(data, parameters);
    return key;
}
