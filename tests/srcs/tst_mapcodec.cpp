// The site maps' pixel rules both ways, the round trip, the content key of a map's pixels
// (the same from the decoder, from the pixels and from the encoder's bytes read back), and the
// map decoder: parameters carried unchanged, the newest waiting map kept, refused maps logged,
// reported with their reason and not delivered.

#include "srcs/maps/mapcodec.h"
#include "srcs/maps/mapcompressor.h"
#include "srcs/maps/mapdecompressor.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/peerimages.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace PeerImages;

using Pixels = QVector<QRgb>;
Q_DECLARE_METATYPE(Pixels)

namespace {

QImage row(const Pixels &pixels, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(pixels.size(), 1, QImage::Format_ARGB32);
    for (int x = 0; x < pixels.size(); ++x)
        image.setPixel(x, 0, pixels.at(x));
    return image.convertToFormat(format);
}

Pixels pixelsOf(const QImage &image)
{
    Pixels out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out << image.pixel(x, y);
    return out;
}

// What the map decoder delivers for these bytes.
QImage decodedMap(const QByteArray &bytes)
{
    MapDecompressor decoder(QStringLiteral("NavigationMap"));
    QSignalSpy changed(&decoder, &MapDecompressor::mapChanged);
    decoder.setCompressedMap(bytes, QVariantMap());
    if (!changed.wait(zel::test::patience(20000)) && changed.isEmpty())
        return QImage();
    return changed.at(0).at(0).value<QImage>();
}

} // namespace

class TestMapCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodeRules_data();
    void decodeRules();
    void encodeRules_data();
    void encodeRules();
    void roundTrip();
    void pixelKeys_data();
    void pixelKeys();
    void decoderCarriesParameters();
    void decoderKeepsNewestWaitingMap();
    void refusedMapIsNotDelivered_data();
    void refusedMapIsNotDelivered();
    void destructionWithMapsQueued();
};

void TestMapCodec::decodeRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Pixels>("expected");

    QTest::newRow("only exact opaque grey becomes transparent")
        << encode(row({0xffcdcdcd, 0xffcdcdce, 0x00cdcdcd, 0x80cdcdcd, 0xffff0000}), "PNG")
        << Pixels{0x00000000, 0xffcdcdce, 0x00cdcdcd, 0x80cdcdcd, 0xffff0000};
    QTest::newRow("grey PNG without alpha")
        << encode(row({0xffcdcdcd, 0xff000000, 0xffffffff}, QImage::Format_Grayscale8), "PNG")
        << Pixels{0x00000000, 0xff000000, 0xffffffff};
    QTest::newRow("RGB PNG") << encode(row({0xffcdcdcd, 0xff102030}, QImage::Format_RGB32), "PNG")
                             << Pixels{0x00000000, 0xff102030};
    QTest::newRow("palette PNG") << encode(row({0xffcdcdcd, 0xff00ff00}).convertToFormat(QImage::Format_Indexed8, {0xff00ff00, 0xffcdcdcd}), "PNG")
                                 << Pixels{0x00000000, 0xff00ff00};
    QTest::newRow("PGM") << QByteArray("P2\n3 1\n255\n205 204 0\n") << Pixels{0x00000000, 0xffcccccc, 0xff000000};
    QTest::newRow("BMP") << encode(row({0xffcdcdcd, 0xffffffff}, QImage::Format_RGB32), "BMP")
                         << Pixels{0x00000000, 0xffffffff};
}

void TestMapCodec::decodeRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Pixels, expected);
    const QImage image = decodedMap(bytes);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(pixelsOf(image), expected);
}

void TestMapCodec::encodeRules_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<Pixels>("expected");

    QTest::newRow("transparent 0 becomes grey, others opaque")
        << row({0x00000000, 0x00ffffff, 0xff000000, 0x80ff0000, 0xffcdcdcd})
        << Pixels{0xffcdcdcd, 0xffffffff, 0xff000000, 0xffff0000, 0xffcdcdcd};
    QTest::newRow("RGB image") << row({0xff000000, 0xffffffff}, QImage::Format_RGB32)
                               << Pixels{0xff000000, 0xffffffff};
    QTest::newRow("premultiplied image") << row({0x00000000, 0xff00ff00}, QImage::Format_ARGB32_Premultiplied)
                                         << Pixels{0xffcdcdcd, 0xff00ff00};
    QTest::newRow("empty image") << QImage() << Pixels{};
}

void TestMapCodec::encodeRules()
{
    QFETCH(QImage, image);
    QFETCH(Pixels, expected);
    const QImage before = image.copy();

    MapCompressor compressor;
    QSignalSpy changed(&compressor, &MapCompressor::mapChanged);
    const QVariantMap parameters{{QStringLiteral("resolution"), 0.05}};
    compressor.compress(image, parameters);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).toMap(), parameters);
    QCOMPARE(image, before);

    const QByteArray png = changed.at(0).at(0).toByteArray();
    if (expected.isEmpty())
        return;
    QVERIFY(png.startsWith("\x89PNG"));
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer);
    const QImage written = reader.read();
    QVERIFY(!written.hasAlphaChannel());
    QCOMPARE(pixelsOf(written), expected);
}

void TestMapCodec::roundTrip()
{
    QImage map(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            map.setPixel(x, y, (x + y) % 3 == 0 ? 0x00000000u : qRgb(x * 6, y * 8, x == y ? 204 : 255));
    QCOMPARE(decodedMap(MapCodec::encode(map)), map);
}

void TestMapCodec::pixelKeys_data()
{
    QTest::addColumn<QImage>("sent");  // what the console encodes
    QTest::addColumn<QByteArray>("answer"); // what the master sends back
    QTest::addColumn<bool>("same");    // the answer holds the pixels the console reads back from what it sent

    QImage map(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            map.setPixel(x, y, (x + y) % 3 == 0 ? 0x00000000u : qRgb(x * 6, y * 8, 255));
    // The wire's form of it: grey for unknown space, no alpha.
    QImage wire = map.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < wire.height(); ++y)
        for (int x = 0; x < wire.width(); ++x)
            if (map.pixel(x, y) == 0)
                wire.setPixel(x, y, 0xffcdcdcd);
    QImage other = map.copy();
    other.setPixel(39, 29, 0xff000001);
    // Pixels the wire cannot carry as they are: half transparent, transparent but not 0, and
    // the wire's own grey. The console reads back what it wrote.
    const QImage odd = row({0x80ff0000, 0x00ffffff, 0xffcdcdcd, 0x00000000});
    QTest::newRow("the bytes sent") << map << MapCodec::encode(map) << true;
    QTest::newRow("other PNG bytes") << map << encode(wire, "PNG") << true;
    QTest::newRow("BMP") << map << encode(wire, "BMP") << true;
    QTest::newRow("one pixel other") << map << MapCodec::encode(other) << false;
    QTest::newRow("another size") << map << MapCodec::encode(map.copy(0, 0, 40, 29)) << false;
    QTest::newRow("pixels read back as written") << odd << encode(row({0xffff0000, 0xffffffff, 0xffcdcdcd, 0xffcdcdcd}, QImage::Format_RGB32), "PNG") << true;
    QTest::newRow("not as they were before encoding") << odd << encode(odd, "PNG") << false;
}

// The key an Accept awaits is that of the pixels the console reads back from the bytes it sent,
// worked out as it writes them; the key of a map received is worked out where it is decoded.
// A master that answers with the same pixels in any bytes answers with the same key.
void TestMapCodec::pixelKeys()
{
    QFETCH(QImage, sent);
    QFETCH(QByteArray, answer);
    QFETCH(bool, same);
    MapCompressor compressor;
    QSignalSpy written(&compressor, &MapCompressor::mapChanged);
    const QString sentKey = compressor.compress(sent, QVariantMap());
    const QByteArray bytes = written.first().at(0).toByteArray();
    QString key;
    QCOMPARE(MapCodec::encode(sent, &key), bytes);
    QCOMPARE(key, sentKey);
    QCOMPARE(sentKey, MapCodec::pixelKey(decodedMap(bytes)));

    MapDecompressor decoder(QStringLiteral("NavigationMap"));
    QSignalSpy changed(&decoder, &MapDecompressor::mapChanged);
    decoder.setCompressedMap(answer, QVariantMap());
    QTRY_COMPARE(changed.count(), 1);
    const QImage image = changed.first().at(0).value<QImage>();
    QCOMPARE(changed.first().at(2).toByteArray(), answer);
    const QString answerKey = changed.first().at(3).toString();
    QCOMPARE(answerKey, MapCodec::pixelKey(image));
    QCOMPARE(answerKey == sentKey, same);
}

void TestMapCodec::decoderCarriesParameters()
{
    // A map given right after construction is decoded.
    MapDecompressor decoder(QStringLiteral("LocalisationMap"));
    QCOMPARE(decoder.name(), QStringLiteral("LocalisationMap"));
    QSignalSpy changed(&decoder, &MapDecompressor::mapChanged);
    const QVariantMap parameters{{QStringLiteral("offsetx"), -12.5f},
                                 {QStringLiteral("offsety"), -7.25f},
                                 {QStringLiteral("resolution"), 0.05f},
                                 {QStringLiteral("extra"), QStringLiteral("kept")}};
    decoder.setCompressedMap(encode(pattern(8, 6), "PNG"), parameters);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QImage>().size(), QSize(8, 6));
    QCOMPARE(changed.at(0).at(1).toMap(), parameters);
}

void TestMapCodec::decoderKeepsNewestWaitingMap()
{
    MapDecompressor decoder(QStringLiteral("NavigationMap"));
    QSignalSpy changed(&decoder, &MapDecompressor::mapChanged);
    for (int n = 1; n <= 3; ++n)
        decoder.setCompressedMap(encode(pattern(n, 1), "PNG"), {{QStringLiteral("n"), n}});
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(1).toMap().value(QStringLiteral("n")), QVariant(1));
    QCOMPARE(changed.at(1).at(1).toMap().value(QStringLiteral("n")), QVariant(3));
    QCOMPARE(changed.at(1).at(0).value<QImage>().width(), 3);
}

void TestMapCodec::refusedMapIsNotDelivered_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("100000 x 100000") << pngClaiming(100000, 100000) << QStringLiteral("more than 100000000");
    QTest::newRow("unknown format") << QByteArray("GIF89a\x01\x00\x01\x00", 10) << QStringLiteral("not a PNG");
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n garbage") << QStringLiteral("without a readable size");
}

void TestMapCodec::refusedMapIsNotDelivered()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    MapDecompressor decoder(QStringLiteral("LocalisationMap"));
    QSignalSpy changed(&decoder, &MapDecompressor::mapChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Peer image refused: LocalisationMap: .*")
                                                          + QRegularExpression::escape(reason)));
    // The refused map lies between two good ones; receivers keep the first until the third.
    decoder.setCompressedMap(encode(pattern(2, 2), "PNG"), {{QStringLiteral("n"), 1}});
    QTRY_COMPARE(changed.count(), 1);
    QSignalSpy refused(&decoder, &MapDecompressor::mapRefused);
    decoder.setCompressedMap(bytes, {{QStringLiteral("n"), 2}});
    decoder.setCompressedMap(bytes, {{QStringLiteral("n"), 2}}); // waits, and the next replaces it
    decoder.setCompressedMap(encode(pattern(3, 3), "PNG"), {{QStringLiteral("n"), 3}});
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(1).toMap().value(QStringLiteral("n")), QVariant(3));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toByteArray(), bytes);
    QVERIFY2(refused.first().at(1).toString().contains(reason), qPrintable(refused.first().at(1).toString()));
}

void TestMapCodec::destructionWithMapsQueued()
{
    int results = 0;
    QObject receiver;
    auto *decoder = new MapDecompressor(QStringLiteral("NavigationMap"));
    connect(decoder, &MapDecompressor::mapChanged, &receiver, [&] { ++results; });
    const QByteArray map = encode(pattern(1200, 1200), "PNG");
    decoder->setCompressedMap(map, QVariantMap());
    decoder->setCompressedMap(map, QVariantMap());
    delete decoder;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(results, 0);
}

QTEST_GUILESS_MAIN(TestMapCodec)
#include "tst_mapcodec.moc"
