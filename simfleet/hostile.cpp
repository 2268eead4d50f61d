#include "simfleet/hostile.h"

#include "simfleet/simserver.h"
#include "simfleet/zipfile.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace zel {
namespace simfleet {

namespace {

const int kManyRanges = 20000;
const int kManyDrawings = 100000;
const int kDeepNesting = 100000;

QByteArray pngChunk(const QByteArray &type, const QByteArray &body)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(body.size()), chunk.data());
    const QByteArray typed = type + body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(typed), crc.data());
    return chunk + typed + crc;
}

QByteArray deepJson()
{
    return QByteArray(kDeepNesting, '[') + QByteArray(kDeepNesting, ']');
}

Document json(const QString &topic, const QByteArray &text, const QByteArray &payload = QByteArray())
{
    return Document{topic, text, payload, {}};
}

// A map directory listing `count` maps whose preview ranges are given by `range`. Written
// by hand: Qt's JSON arrays grow slowly past some thousand elements.
template <typename Range>
Document directory(int count, const QByteArray &payload, Range range)
{
    QByteArray text = "{\"DATA\":[";
    for (int i = 0; i < count; ++i) {
        const QPair<qint64, qint64> r = range(i);
        text += (i ? ",{\"name\":\"map " : "{\"name\":\"map ") + QByteArray::number(i) + "\",\"isdefault\":"
            + (i == 0 ? "1" : "0") + ",\"previewOffset\":" + QByteArray::number(r.first)
            + ",\"previewSize\":" + QByteArray::number(r.second) + '}';
    }
    return json(SimServer::channelTopic(35), text + "]}", payload);
}

// A cost map whose images are given by `info`.
Document costMap(const QJsonArray &info, const QByteArray &payload)
{
    return json(SimServer::channelTopic(36),
                compactJson({{QStringLiteral("resolution"), 0.05},
                         {QStringLiteral("offsetx"), 0},
                         {QStringLiteral("offsety"), 0},
                         {QStringLiteral("INFO"), info}}),
                payload);
}

QJsonObject costInfo(qint64 offset, qint64 size, const QString &type, bool eof)
{
    return QJsonObject{{QStringLiteral("dataOffset"), double(offset)},
                       {QStringLiteral("dataSize"), double(size)},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("EOF"), eof}};
}

// Text drawings whose fields a scene might take for code or markup.
Document hostileTexts()
{
    QJsonArray texts;
    texts << QJsonObject{{QStringLiteral("key"), QStringLiteral("parent.destroy()")},
                         {QStringLiteral("text"), QStringLiteral("parent.visible = false")},
                         {QStringLiteral("x"), 1},
                         {QStringLiteral("y"), 1}}
          << QJsonObject{{QStringLiteral("key"), QStringLiteral("rich")},
                         {QStringLiteral("text"), QStringLiteral("<b>bold</b>")},
                         {QStringLiteral("textFormat"), QStringLiteral("RichText")},
                         {QStringLiteral("x"), 2},
                         {QStringLiteral("y"), 2}}
          << QJsonObject{{QStringLiteral("key"), QStringLiteral("image")},
                         {QStringLiteral("text"), QStringLiteral("<img src=\"file:///etc/passwd\">")},
                         {QStringLiteral("x"), 3},
                         {QStringLiteral("y"), 3}};
    return json(SimServer::channelTopic(34), compactJson({{QStringLiteral("texts"), texts}}));
}

Document manyDrawings()
{
    // Written by hand: a hundred thousand JSON objects built one by one take seconds.
    QByteArray text = "{\"lines\":[";
    text.reserve(kManyDrawings * 100);
    for (int i = 0; i < kManyDrawings; ++i) {
        if (i)
            text += ',';
        const QByteArray x = QByteArray::number(i % 100), y = QByteArray::number(i / 1000);
        text += "{\"key\":\"" + QByteArray::number(i) + "\",\"x0\":" + x + ",\"y0\":" + y + ",\"x1\":" + x
            + ".5,\"y1\":" + y + ",\"width\":0.01,\"color\":\"red\"}";
    }
    text += "]}";
    return json(SimServer::channelTopic(34), text);
}

Document hugeDrawnImage()
{
    const QByteArray image = pngHeaderClaiming(100000, 100000);
    return json(SimServer::channelTopic(34),
                compactJson({{QStringLiteral("images"),
                          QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("huge")},
                                                 {QStringLiteral("offset"), 0},
                                                 {QStringLiteral("size"), image.size()},
                                                 {QStringLiteral("opacity"), 1},
                                                 {QStringLiteral("x"), 0},
                                                 {QStringLiteral("y"), 0}}}}}),
                image);
}

} // namespace

QByteArray pngHeaderClaiming(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bit depth; grey, deflate, no filter, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray(16, 'x'))
        + pngChunk("IEND", QByteArray());
}

QByteArray jpegHeaderClaiming(quint16 width, quint16 height)
{
    // A real small JPEG whose frame header is made to claim the size; its scan data stays
    // that of 8 x 8 pixels.
    QImage small(8, 8, QImage::Format_RGB888);
    small.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPG");
    const int frame = bytes.indexOf("\xff\xc0");
    if (frame >= 0 && frame + 9 <= bytes.size()) {
        qToBigEndian(height, bytes.data() + frame + 5);
        qToBigEndian(width, bytes.data() + frame + 7);
    }
    return bytes;
}

QByteArray hostileStationTypes()
{
    return compactJson({{QStringLiteral("station-types"),
                     QJsonArray{QJsonObject{{QStringLiteral("type-name"), QStringLiteral("Belt Conveyor 2")},
                                            {QStringLiteral("number-of-belts"), 2}},
                                QJsonObject{{QStringLiteral("type-name"), QStringLiteral(" Lathe ")},
                                            {QStringLiteral("number-of-belts"), 1}},
                                QJsonObject{{QStringLiteral("type-name"), QString()}}}}});
}

QVector<HostileDocument> hostileMasterDocuments()
{
    const QByteArray preview = pngHeaderClaiming(8, 8);
    QVector<HostileDocument> list;
    list << HostileDocument{
        QStringLiteral("robot addresses"),
        json(QStringLiteral("smartrobotinfo"),
             compactJson(dataObject(QJsonArray{
                 QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("state"), QStringLiteral("idle")},
                             {QStringLiteral("fleet-type"), QStringLiteral("master")},
                             {QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")}},
                 QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("state"), QStringLiteral("BUSY")},
                             {QStringLiteral("ipaddress"), QStringLiteral("robot-two.example")}},
                 QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("ipaddress"), QStringLiteral("127.0.0.3:99999")}},
                 QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("ipaddress"), QStringLiteral("127.0.0.4:port")}},
                 QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("ipaddress"), QStringLiteral("127.0.0.5:0")}},
                 QJsonObject{{QStringLiteral("id"), 6.5}, {QStringLiteral("ipaddress"), 6}}})))};
    list << HostileDocument{
        QStringLiteral("map names with quotes and line breaks"),
        json(SimServer::channelTopic(35),
             compactJson(dataObject(QJsonArray{
                 QJsonObject{{QStringLiteral("name"), QStringLiteral("Hall \"A\"")}, {QStringLiteral("isdefault"), 1},
                             {QStringLiteral("previewOffset"), 0}, {QStringLiteral("previewSize"), preview.size()}},
                 QJsonObject{{QStringLiteral("name"), QStringLiteral("line\nbreak\r\n")}},
                 QJsonObject{{QStringLiteral("name"), QStringLiteral("back\\slash' & <tag>")}}})),
             preview)};
    list << HostileDocument{
        QStringLiteral("station types with blanks"),
        json(QStringLiteral("smartstations"),
             compactJson(dataObject(QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                 {QStringLiteral("x"), 2},
                                                 {QStringLiteral("y"), 2},
                                                 {QStringLiteral("phi"), 0},
                                                 {QStringLiteral("stationType"), QStringLiteral("Belt Conveyor 2")},
                                                 {QStringLiteral("approachLocation"), -1}}})))};
    list << HostileDocument{QStringLiteral("map directory with 20000 ranges"),
                            directory(kManyRanges, preview, [&](int i) { return qMakePair(qint64(i % 7), qint64(preview.size())); })};
    list << HostileDocument{QStringLiteral("map directory with overlapping ranges"),
                            directory(6, preview, [&](int i) {
                                const qint64 ranges[][2] = {{0, 0},  {0, 1 << 30}, {-8, 16},
                                                            {4, 8}, {qint64(1) << 40, 8}, {2, qint64(1) << 62}};
                                return qMakePair(ranges[i][0], ranges[i][1]);
                            })};
    list << HostileDocument{QStringLiteral("map claiming 100000 x 100000 pixels"),
                            Document{QStringLiteral("map"), pngHeaderClaiming(100000, 100000), {},
                                     MapGeometry{100000, 100000, 0.05, 0, 0}}};
    list << HostileDocument{QStringLiteral("deep JSON locations"), json(QStringLiteral("smartlocations"), deepJson())};
    list << HostileDocument{QStringLiteral("deep JSON robot table"), json(QStringLiteral("smartrobotinfo"), deepJson())};
    list << HostileDocument{QStringLiteral("job list not JSON"), json(QStringLiteral("smartjoblist"), "{\"DATA\": [")};
    list << HostileDocument{QStringLiteral("invalid XML"),
                            json(QStringLiteral("pathnetwork"), "<root><paths><path id=\"1\"><nodes></paths></root>")};
    list << HostileDocument{
        QStringLiteral("entity expansion"),
        json(QStringLiteral("pathnetwork"),
             "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\">"
             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
             "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
             "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
             "<root><paths><path id=\"1\" direction=\"1\" width=\"1\"><nodes><node id=\"1\"><x>&g;</x><y>0</y>"
             "</node></nodes></path></paths><areas/></root>")};
    list << HostileDocument{QStringLiteral("texts naming parent, textFormat and img"), hostileTexts()};
    list << HostileDocument{QStringLiteral("100000 drawings"), manyDrawings()};
    list << HostileDocument{QStringLiteral("drawn image claiming 100000 x 100000 pixels"), hugeDrawnImage()};
    return list;
}

QVector<HostileDocument> hostileRobotDocuments()
{
    const QByteArray huge = pngHeaderClaiming(100000, 100000);
    QVector<HostileDocument> list;
    QByteArray many = "{\"resolution\":0.05,\"offsetx\":0,\"offsety\":0,\"INFO\":[";
    for (int i = 0; i < kManyRanges; ++i)
        many += (i ? ",{\"dataOffset\":" : "{\"dataOffset\":") + QByteArray::number(i % 5)
            + ",\"dataSize\":4,\"type\":\"costMap\",\"EOF\":" + (i == kManyRanges - 1 ? "true}" : "false}");
    list << HostileDocument{QStringLiteral("cost map with 20000 ranges"),
                            json(SimServer::channelTopic(36), many + "]}", QByteArray(16, 'c'))};
    list << HostileDocument{QStringLiteral("cost map with overlapping ranges"),
                            costMap(QJsonArray{costInfo(0, huge.size(), QStringLiteral("costMap"), false),
                                               costInfo(4, huge.size(), QStringLiteral("alphaMask"), false),
                                               costInfo(-4, 8, QStringLiteral("costMap"), false),
                                               costInfo(qint64(1) << 40, 8, QStringLiteral("costMap"), false),
                                               costInfo(2, qint64(1) << 62, QStringLiteral("alphaMask"), true)},
                                    huge)};
    list << HostileDocument{QStringLiteral("cost map claiming 100000 x 100000 pixels"),
                            costMap(QJsonArray{costInfo(0, huge.size(), QStringLiteral("costMap"), true)}, huge)};
    list << HostileDocument{QStringLiteral("camera frame claiming 65500 x 65500 pixels"),
                            Document{QStringLiteral("image0"), jpegHeaderClaiming(65500, 65500), {}, {}}};
    list << HostileDocument{QStringLiteral("texts naming parent, textFormat and img"), hostileTexts()};
    list << HostileDocument{QStringLiteral("100000 drawings"), manyDrawings()};
    list << HostileDocument{QStringLiteral("drawn image claiming 100000 x 100000 pixels"), hugeDrawnImage()};
    list << HostileDocument{QStringLiteral("deep JSON carrot"), json(SimServer::channelTopic(1), deepJson())};
    list << HostileDocument{QStringLiteral("deep JSON plan"), json(SimServer::channelTopic(32), deepJson())};
    list << HostileDocument{QStringLiteral("persons not JSON"), json(SimServer::channelTopic(2), "persons: [")};
    list << HostileDocument{QStringLiteral("docking view not JSON"), json(QStringLiteral("smartdockingvis"), "\xff\xfe")};
    return list;
}

} // namespace simfleet
} // namespace zel
