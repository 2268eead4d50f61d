#include "srcs/maps/mapdirectory.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"

#include <QJsonArray>

#include <cmath>

JsonReader::Result MapDirectory::read(const QByteArray &json, const QByteArray &payload, MapDirectory *directory)
{
    const JsonReader::Result document = JsonReader::parse(json, DocumentLimits::Maps);
    if (!document.isValid())
        return document;
    MapDirectory read;
    const QJsonArray entries = document.object().value(QLatin1String("DATA")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString name = JsonReader::toString(entry.value(QLatin1String("name")));
        read.names << name;
        if (JsonReader::toDouble(entry.value(QLatin1String("isdefault"))) > 0) {
            qCDebug(lcFleet).noquote() << logExcerpt(name.toUtf8()) << "is default map";
            read.defaultIndex = read.names.size() - 1;
        }
        // Compared as reals: a peer's numbers may lie far beyond any integer type.
        const double offset = JsonReader::toDouble(entry.value(QLatin1String("previewOffset")));
        const double size = JsonReader::toDouble(entry.value(QLatin1String("previewSize")));
        if (!(size > 0))
            continue;
        if (!(offset >= 0) || !(size >= 1) || offset + size > double(payload.size())) {
            ++read.badRanges;
            continue;
        }
        if (read.previews.size() >= MaxPreviews) {
            ++read.droppedPreviews;
            continue;
        }
        // A copy: the payload may be a view of memory that is gone once the document is read.
        read.previews << QByteArray(payload.constData() + int(offset), int(size));
        read.previewNames << name;
    }
    *directory = read;
    return document;
}
