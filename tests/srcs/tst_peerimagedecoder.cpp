// The one decoder of peer images: the formats it reads and refuses, the pixel limit checked on
// the header, one request at a time with the newest waiting one kept, results back in the
// owner's thread with what the finishing noted of them in the decoding thread, a refusal's
// reason, requests dropped, and destruction with work still queued.

#include "srcs/base/peerimagedecoder.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/peerimages.h"

#include <QAtomicPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace PeerImages;

class TestPeerImageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void pixelLimit_data();
    void pixelLimit();
    void newestWaitingRequestWins();
    void decodeAll();
    void decodeAllWithinTotal();
    void noteMadeWhereDecoded();
    void dropped_data();
    void dropped();
    void destructionWithWorkQueued();
};

void TestPeerImageDecoder::formats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // invalid: refused
    QTest::addColumn<QString>("refusal");

    const QImage image = pattern(3, 2);
    const QString unknown = QStringLiteral("not a PNG, JPEG, BMP, PGM or PPM image");
    const QString tooLarge = QStringLiteral("more than 100000000");

    QTest::newRow("png") << encode(image, "PNG") << QSize(3, 2) << QString();
    QTest::newRow("jpeg") << encode(image, "JPEG") << QSize(3, 2) << QString();
    QTest::newRow("bmp") << encode(image, "BMP") << QSize(3, 2) << QString();
    QTest::newRow("pgm") << encode(image.convertToFormat(QImage::Format_Grayscale8), "PGM") << QSize(3, 2) << QString();
    QTest::newRow("ppm") << encode(image, "PPM") << QSize(3, 2) << QString();
    QTest::newRow("pgm text") << QByteArray("P2\n2 1\n255\n0 255\n") << QSize(2, 1) << QString();
    QTest::newRow("ppm text") << QByteArray("P3\n1 1\n255\n1 2 3\n") << QSize(1, 1) << QString();

    QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13) << QSize() << unknown;
    QTest::newRow("ico") << QByteArray("\x00\x00\x01\x00\x01\x00", 6) << QSize() << unknown;
    QTest::newRow("xpm") << encode(image, "XPM") << QSize() << unknown;
    QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>") << QSize() << unknown;
    QTest::newRow("pbm") << QByteArray("P1\n1 1\n1\n") << QSize() << unknown;
    QTest::newRow("empty") << QByteArray() << QSize() << unknown;
    QTest::newRow("garbage") << QByteArray("hello, map") << QSize() << unknown;
    QTest::newRow("png announcing 100000 x 100000") << pngClaiming(100000, 100000) << QSize() << tooLarge;
    QTest::newRow("png one row over the limit") << pngClaiming(10000, 10001) << QSize() << tooLarge;
    QTest::newRow("bmp announcing 11000 x 10000") << bmpClaiming(11000, 10000) << QSize() << tooLarge;
    QTest::newRow("jpeg announcing 20000 x 20000") << jpegClaiming(20000, 20000) << QSize() << tooLarge;
    QTest::newRow("ppm announcing 20000 x 20000") << QByteArray("P6\n20000 20000\n255\n") << QSize() << tooLarge;
    // Beyond what the toolkit's own header readers take.
    QTest::newRow("ppm announcing 100000 x 100000") << QByteArray("P6\n100000 100000\n255\n") << QSize()
                                                    << QStringLiteral("PPM image without a readable size");
    const QByteArray png = encode(image, "PNG");
    QTest::newRow("png cut short") << png.left(png.size() - 16) << QSize() << QStringLiteral("PNG image does not decode");
    QTest::newRow("bmp header only") << QByteArray("BM") << QSize() << QStringLiteral("BMP image without a readable size");
}

void TestPeerImageDecoder::formats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QString, refusal);

    PeerImageDecoder decoder(QStringLiteral("Test"));
    QSignalSpy decoded(&decoder, &PeerImageDecoder::decoded);
    QSignalSpy refused(&decoder, &PeerImageDecoder::refused);
    if (!refusal.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Peer image refused: Test: .*")
                                                              + QRegularExpression::escape(refusal)));
    }
    decoder.decode(bytes, 42);
    QTRY_COMPARE_WITH_TIMEOUT(decoded.count() + refused.count(), 1, zel::test::patience(20000));
    if (size.isValid()) {
        QCOMPARE(decoded.count(), 1);
        QCOMPARE(decoded.at(0).at(0).value<QImage>().size(), size);
        QCOMPARE(decoded.at(0).at(1), QVariant(42));
    } else {
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0), QVariant(42));
    }
    QString error;
    QCOMPARE(PeerImageDecoder::decodeBytes(bytes, &error).size(), size.isValid() ? size : QSize(0, 0));
    QVERIFY2(error.contains(refusal), qPrintable(error));
}

void TestPeerImageDecoder::pixelLimit_data()
{
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("exactly at the limit") << qint64(30) << true;
    QTest::newRow("one pixel over") << qint64(29) << false;
}

void TestPeerImageDecoder::pixelLimit()
{
    QFETCH(qint64, maxPixels);
    QFETCH(bool, decodes);
    for (const char *format : {"PNG", "JPEG", "BMP", "PPM"}) {
        QString error;
        const QImage image = PeerImageDecoder::decodeBytes(encode(pattern(6, 5), format), &error, maxPixels);
        QVERIFY2(image.isNull() != decodes, format);
        QVERIFY2(error.isEmpty() == decodes, qPrintable(error));
    }
}

void TestPeerImageDecoder::newestWaitingRequestWins()
{
    QAtomicPointer<QThread> finishedIn;
    PeerImageDecoder decoder(QStringLiteral("Order"), [&](QImage image, int index, const QVariant &) {
        finishedIn.storeRelaxed(QThread::currentThread());
        return image.scaled(image.width() * 2, image.height());
    });
    QList<int> tags;
    QList<int> widths;
    connect(&decoder, &PeerImageDecoder::decoded, this, [&](const QImage &image, const QVariant &tag) {
        QCOMPARE(QThread::currentThread(), thread());
        tags << tag.toInt();
        widths << image.width();
    });

    // One turn of the event loop: the first is under way, the third replaces the second.
    for (int n = 1; n <= 3; ++n)
        decoder.decode(encode(pattern(n, 1), "PNG"), n);
    QTRY_COMPARE(tags.size(), 2);
    QCOMPARE(tags, QList<int>({1, 3}));
    QCOMPARE(widths, QList<int>({2, 6}));
    QVERIFY(finishedIn.loadRelaxed() && finishedIn.loadRelaxed() != thread());

    // Nothing is left: a request made now is decoded on its own.
    QCoreApplication::processEvents();
    QCOMPARE(tags.size(), 2);
    decoder.decode(encode(pattern(4, 1), "PNG"), 4);
    QTRY_COMPARE(tags.size(), 3);
    QCOMPARE(tags.last(), 4);
}

void TestPeerImageDecoder::decodeAll()
{
    QList<int> indexes;
    PeerImageDecoder decoder(QStringLiteral("All"), [&](QImage image, int index, const QVariant &tag) {
        indexes << index + 100 * tag.toInt();
        return image;
    });
    QSignalSpy all(&decoder, &PeerImageDecoder::decodedAll);
    QSignalSpy decoded(&decoder, &PeerImageDecoder::decoded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Peer image refused: All: not a PNG")));
    decoder.decodeAll({encode(pattern(2, 2), "PNG"), QByteArray("junk"), encode(pattern(5, 1), "BMP")}, 1);
    decoder.decodeAll({}, 2);
    QTRY_COMPARE(all.count(), 2);
    QVERIFY(decoder.isIdle());
    const auto images = all.at(0).at(0).value<QVector<QImage>>();
    QCOMPARE(images.size(), 3);
    QCOMPARE(images.at(0).size(), QSize(2, 2));
    QVERIFY(images.at(1).isNull());
    QCOMPARE(images.at(2).size(), QSize(5, 1));
    QCOMPARE(all.at(0).at(1), QVariant(1));
    QVERIFY(all.at(1).at(0).value<QVector<QImage>>().isEmpty());
    QCOMPARE(all.at(1).at(1), QVariant(2));
    QCOMPARE(indexes, QList<int>({100, 102}));
    QCOMPARE(decoded.count(), 0);

}

void TestPeerImageDecoder::decodeAllWithinTotal()
{
    // Together at most 5 pixels: the second 2 x 2 image would make 8, the 1 x 1 one makes 5.
    PeerImageDecoder decoder(QStringLiteral("Total"));
    QSignalSpy all(&decoder, &PeerImageDecoder::decodedAll);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Peer image refused: Total: PNG image of 2 x 2 pixels, more than 1$")));
    decoder.decodeAll({encode(pattern(2, 2), "PNG"), encode(pattern(2, 2), "PNG"), encode(pattern(1, 1), "PNG")}, 3, 5);
    QVERIFY(!decoder.isIdle());
    QTRY_COMPARE(all.count(), 1);
    const auto budgeted = all.at(0).at(0).value<QVector<QImage>>();
    QCOMPARE(budgeted.size(), 3);
    QCOMPARE(budgeted.at(0).size(), QSize(2, 2));
    QVERIFY(budgeted.at(1).isNull());
    QCOMPARE(budgeted.at(2).size(), QSize(1, 1));
}

// What the finishing learns of an image is learnt in the decoding thread, in the pass it makes
// anyway, and delivered with the image; the owner's thread does not go over the pixels again.
void TestPeerImageDecoder::noteMadeWhereDecoded()
{
    QAtomicPointer<QThread> notedIn;
    PeerImageDecoder decoder(QStringLiteral("Note"), [&](QImage image, int, const QVariant &tag, QVariant *note) {
        notedIn.storeRelaxed(QThread::currentThread());
        *note = QStringLiteral("%1 wide, tag %2").arg(image.width()).arg(tag.toInt());
        return image;
    });
    QSignalSpy decoded(&decoder, &PeerImageDecoder::decoded);
    QSignalSpy refused(&decoder, &PeerImageDecoder::refused);
    decoder.decode(encode(pattern(7, 2), "PNG"), 5);
    QTRY_COMPARE(decoded.count(), 1);
    QCOMPARE(decoded.first().at(2).toString(), QStringLiteral("7 wide, tag 5"));
    QVERIFY(notedIn.loadRelaxed() && notedIn.loadRelaxed() != thread());

    // A refusal comes with its reason, as it was logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Peer image refused: Note: not a PNG")));
    decoder.decode(QByteArray("junk"), 6);
    QTRY_COMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0), QVariant(6));
    QCOMPARE(refused.first().at(1).toString(), QStringLiteral("not a PNG, JPEG, BMP, PGM or PPM image (4 bytes)"));
}

void TestPeerImageDecoder::dropped_data()
{
    QTest::addColumn<bool>("waiting"); // a second request waits when the first is dropped
    QTest::addColumn<bool>("after");   // a request made after the drop
    QTest::newRow("the request being decoded") << false << false;
    QTest::newRow("being decoded and waiting") << true << false;
    QTest::newRow("a request made afterwards is delivered") << true << true;
}

// Requests of a connection that ended are dropped: neither the one being decoded nor the one
// waiting is delivered, and none counts as still to come; one made afterwards is decoded and
// delivered as any.
void TestPeerImageDecoder::dropped()
{
    QFETCH(bool, waiting);
    QFETCH(bool, after);
    PeerImageDecoder decoder(QStringLiteral("Dropped"));
    QList<int> tags;
    connect(&decoder, &PeerImageDecoder::decoded, this, [&](const QImage &, const QVariant &tag) { tags << tag.toInt(); });
    decoder.decode(encode(pattern(300, 300), "PNG"), 1);
    if (waiting)
        decoder.decode(encode(pattern(2, 2), "PNG"), 2);
    QVERIFY(decoder.isDecoding());
    decoder.drop();
    QVERIFY(!decoder.isDecoding());
    if (after) {
        decoder.decode(encode(pattern(3, 3), "PNG"), 3);
        QVERIFY(decoder.isDecoding());
    }
    QTRY_VERIFY(decoder.isIdle());
    QCoreApplication::processEvents();
    QCOMPARE(tags, after ? QList<int>{3} : QList<int>());
    QVERIFY(!decoder.isDecoding());
}

void TestPeerImageDecoder::destructionWithWorkQueued()
{
    const QByteArray large = encode(pattern(1500, 1500), "PNG");
    int results = 0;
    QObject receiver;
    auto *decoder = new PeerImageDecoder(QStringLiteral("Gone"));
    connect(decoder, &PeerImageDecoder::decoded, &receiver, [&] { ++results; });
    connect(decoder, &PeerImageDecoder::refused, &receiver, [&] { ++results; });
    decoder->decode(large);
    decoder->decode(large);
    delete decoder; // waits for the decode under way
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(results, 0);

    delete new PeerImageDecoder(QStringLiteral("Idle"));
}

QTEST_GUILESS_MAIN(TestPeerImageDecoder)
#include "tst_peerimagedecoder.moc"
