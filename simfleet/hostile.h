#pragma once

#include "simfleet/document.h"

#include <QString>
#include <QVector>

namespace zel {
namespace simfleet {

// A malformed or oversized document of a hostile fleet, and what it tries.
struct HostileDocument
{
    QString label;
    Document document;
};

// What a hostile fleet master publishes in turn: robot addresses that are names, with bad
// ports or 127.0.0.1 for id 1; map names with quotes and line breaks; stations whose types
// hold blanks; map directories with 20,000 or overlapping preview ranges; a map whose image
// header claims 100,000 x 100,000 pixels; deep JSON; invalid XML and entity expansion; text
// drawings that name `parent.…`, `textFormat` or `<img src=…>`; 100,000 drawings.
QVector<HostileDocument> hostileMasterDocuments();
// What a hostile robot publishes in turn: cost maps with 20,000 or overlapping ranges and
// image headers claiming 100,000 x 100,000 pixels (65,535 for the camera's JPEG), hostile
// and countless drawings, deep JSON.
QVector<HostileDocument> hostileRobotDocuments();
// A station-type catalogue whose type names hold blanks.
QByteArray hostileStationTypes();

// The bytes of an image file whose header claims the given size; nothing decodable follows.
QByteArray pngHeaderClaiming(quint32 width, quint32 height);
QByteArray jpegHeaderClaiming(quint16 width, quint16 height);

} // namespace simfleet
} // namespace zel
