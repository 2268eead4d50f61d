#pragma once

// Hostile documents and frames of a few hundred bytes to a few megabytes, as a fleet master or
// a robot might send them, and valid documents of the same size: shared by the test that sends
// them to a running model and the benchmark that times the model taking them.

#include "simfleet/document.h"
#include "simfleet/hostile.h"
#include "simfleet/simserver.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace hostile {

using zel::simfleet::Document;
using zel::simfleet::SimServer;

inline QByteArray imageFile(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header of 10000 x 10000 pixels at 24 bits, and nothing after it.
inline QByteArray bmpHeader()
{
    QImage small(4, 4, QImage::Format_RGB888);
    small.fill(Qt::red);
    QByteArray bytes = imageFile(small, "BMP").left(54);
    // Width and height, little-endian.
    const QByteArray side("\x10\x27\0\0", 4);
    bytes.replace(18, 4, side);
    bytes.replace(22, 4, side);
    return bytes + QByteArray(100, '\0');
}

inline Document drawing(const QString &key, const QByteArray &image)
{
    const QJsonObject element{{"key", key}, {"offset", 0}, {"size", image.size()}, {"opacity", 1}, {"x", 0}, {"y", 0}};
    return Document{SimServer::channelTopic(34), zel::simfleet::compactJson({{"images", QJsonArray{element}}}), image, {}};
}

inline Document drawings(const QVector<QByteArray> &images)
{
    QJsonArray elements;
    QByteArray payload;
    for (int i = 0; i < images.size(); ++i) {
        elements << QJsonObject{{"key", QStringLiteral("part %1").arg(i)}, {"offset", payload.size()},
                                {"size", images.at(i).size()}, {"opacity", 1}, {"x", i}, {"y", 0}};
        payload += images.at(i);
    }
    return Document{SimServer::channelTopic(34), zel::simfleet::compactJson({{"images", elements}}), payload, {}};
}

inline Document costMap(const QByteArray &image)
{
    const QJsonObject info{{"dataOffset", 0}, {"dataSize", image.size()}, {"type", "costMap"}, {"EOF", true}};
    return Document{SimServer::channelTopic(36),
                    zel::simfleet::compactJson({{"resolution", 0.05}, {"offsetx", 0}, {"offsety", 0}, {"INFO", QJsonArray{info}}}),
                    image, {}};
}

// Coordinates in coordinates: each level a path whose node's x holds the next level, each
// with some text of its own.
inline QByteArray nestedPathNetwork(int bytes)
{
    const QByteArray open = "<path id=\"1\"><nodes><node><x>1111111111";
    const QByteArray close = "</x><y>2</y></node></nodes></path>";
    const int depth = bytes / (open.size() + close.size());
    return "<root><paths>" + open.repeated(depth) + close.repeated(depth) + "</paths><areas/></root>";
}

// `count` entries, comma-separated, as a list holds them; cheap for long lists.
inline QByteArray listOf(const QByteArray &entry, int count)
{
    return count <= 0 ? QByteArray() : (entry + ',').repeated(count - 1) + entry;
}

// A list of `count` entries under "DATA".
inline QByteArray dataList(const QByteArray &entry, int count)
{
    return "{\"DATA\":[" + listOf(entry, count) + "]}";
}

// A list document of more than `values` values: each entry, {"id":1}, counts two.
inline QByteArray beyondValues(int values)
{
    return dataList("{\"id\":1}", values / 2 + 1);
}

// The document of a million small entries, 14 MB, that every kind of list document is sent.
inline QByteArray millionEntries()
{
    return dataList("{\"x\":1,\"y\":2}", 1 << 20);
}

// An object of a million members, 12.5 MB, and no list.
inline QByteArray millionMembers()
{
    QByteArray json = "{";
    json.reserve(13 << 20);
    for (int i = 0; i < 1 << 20; ++i)
        json += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
    return json + "}";
}

// One member whose key is about `bytes` long: German words, so not plain ASCII.
inline QByteArray longKey(int bytes)
{
    const QByteArray word = "Schl\xc3\xbcsselw\xc3\xb6rter ";
    return "{\"" + word.repeated(bytes / word.size()) + "\":1}";
}

// A key written once with an escaped byte-order mark and once with a raw one, the first
// holding a list of 60000 numbers (349 KB): the toolkit took them for one key twice and lost
// the list's memory.
inline QByteArray byteOrderMarkKeys()
{
    QByteArray list;
    for (int i = 0; i < 60000; ++i)
        list += (i ? "," : "") + QByteArray::number(i);
    return "{\"\\uFEFFk\":[" + list + "],\"\xef\xbb\xbfk\":1}";
}

// A valid locations document of about `bytes`: `poses` goal poses of 7 values each, whose
// names are as long as it takes.
inline QByteArray validLocations(int bytes, int poses)
{
    const int name = qMax(1, bytes / poses - 60);
    QByteArray json = "{\"DATA\":[";
    json.reserve(bytes + 1024);
    for (int i = 1; i <= poses; ++i) {
        json += (i > 1 ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + ",\"x\":" + QByteArray::number(i * 0.5)
            + ",\"y\":2,\"phi\":90,\"type\":\"pose\",\"name\":\"" + QByteArray(name, 'n') + "\"}";
    }
    return json + "]}";
}

// A valid path-network document of about `bytes`: paths of a hundred nodes each.
inline QByteArray validPathNetwork(int bytes)
{
    QByteArray xml = "<root>\n <paths>\n";
    for (int p = 1; xml.size() < bytes; ++p) {
        xml += "  <path id=\"" + QByteArray::number(p) + "\" direction=\"1\" width=\"1.5\">\n   <nodes>\n";
        for (int n = 0; n < 100; ++n) {
            xml += "    <node id=\"" + QByteArray::number(n + 1) + "\">\n     <x>" + QByteArray::number(p * 1.25, 'g', 6)
                + "</x>\n     <y>" + QByteArray::number(n * 0.75, 'g', 6) + "</y>\n    </node>\n";
        }
        xml += "   </nodes>\n  </path>\n";
    }
    return xml + " </paths>\n <areas/>\n</root>\n";
}

} // namespace hostile
