#include "srcs/mapcompressor.h"

#include "srcs/mapcodec.h"

void MapCompressor::compress(const QImage &image, const QVariantMap &parameters)
{
    emit mapChanged(MapCodec::encode(image), parameters);
}
