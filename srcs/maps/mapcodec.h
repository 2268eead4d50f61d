#pragma once

// The pixel rules of the site maps between the wire and the console. On the wire a map is an
// image file whose opaque grey 205 marks unknown space; inside the console maps are 32-bit ARGB
// images (not premultiplied) in which unknown space is transparent 0x00000000.

#include <QByteArray>
#include <QImage>
#include <QRgb>

namespace MapCodec {

// Unknown space on the wire: opaque grey, red = green = blue = 205.
constexpr QRgb WireUnknown = 0xffcdcdcd;
// Unknown space in the console.
constexpr QRgb Unknown = 0x00000000;

// A decoded wire image as the console keeps it: ARGB32, every pixel that is exactly
// WireUnknown turned into Unknown, every other pixel unchanged. One pass over the pixels, which
// also gives the map's pixelKey() when `key` is given.
QImage fromWire(QImage image, QString *key = nullptr);

// A console map as PNG for the wire: 8-bit RGB without alpha (every pixel made opaque), every
// pixel that is exactly Unknown written as WireUnknown, default compression. The caller's
// image stays as it was. Empty for an empty image. With `key`, also the pixelKey() of the map
// the console reads back from these bytes (fromWire() of their decoding), worked out as the
// rows are written.
QByteArray encode(const QImage &image, QString *key = nullptr);

// The content key of a console map (ARGB32): its size and a digest of its pixels. Two maps
// with the same pixels have the same key, whatever bytes they came in; the master's map is
// told apart from another by it (MasterDocument). A pass over the pixels: worked out where the
// map is decoded or encoded, never on the GUI thread for a received map.
QString pixelKey(const QImage &map);

} // namespace MapCodec
