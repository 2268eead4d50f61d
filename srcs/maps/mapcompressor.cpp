#include "srcs/maps/mapcompressor.h"

#include "srcs/maps/mapcodec.h"

void MapCompressor::compress(const QImage &image, const QVariantMap &parameters)
{
    emit mapChanged(MapCodec::encode(image), parameters);
}
