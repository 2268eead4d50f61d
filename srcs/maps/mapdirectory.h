#pragma once

#include "srcs/base/jsonreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The fleet master's list of stored maps: their names in the order listed, which one is the
// default, and the bytes of each preview image cut from the document's payload (not decoded).
struct MapDirectory
{
    // Previews taken from one document at most; the maps beyond are listed without one.
    static constexpr int MaxPreviews = 256;

    QStringList names;
    int defaultIndex = -1;
    // A preview's bytes and the name of its map, in the order listed.
    QVector<QByteArray> previews;
    QStringList previewNames;
    // Entries whose preview range lies outside the payload, and previews past MaxPreviews.
    int badRanges = 0;
    int droppedPreviews = 0;

    bool sameListAs(const MapDirectory &other) const
    {
        return names == other.names && defaultIndex == other.defaultIndex;
    }

    // Reads {"DATA": [{"name", "isdefault", "previewOffset", "previewSize"}, ...]} with the
    // previews one after another in `payload`. What became of the document: when it was
    // refused, `directory` is left alone.
    static JsonReader::Result read(const QByteArray &json, const QByteArray &payload, MapDirectory *directory);
};
