#include "rpc/errorcode.h"
#include "rpc/serialization/primitive.h"
#include "rpc/sharedsegment.h"
#include "tests/common/testtiming.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QSharedMemory>
#include <QtTest>

#include <climits>
#include <cstring>

using namespace zel::rpc;

namespace {

// Keys are system-wide: keep them apart from other runs and other tests.
QString uniqueKey()
{
    static int counter = 0;
    return QStringLiteral("tst_sharedsegment_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QByteArray pattern(int bytes, int seed)
{
    QByteArray value(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        value[i] = char((i * 31 + seed) & 0xff);
    return value;
}

// What another process may leave in the length field, written behind the layer's back.
void pokeLength(const QString &key, qint32 length)
{
    QSharedMemory raw(key);
    QVERIFY(raw.attach());
    QVERIFY(raw.lock());
    std::memcpy(raw.data(), &length, sizeof length);
    raw.unlock();
}

QProcess *startPeer(QObject *parent, const QStringList &arguments)
{
    auto *peer = new QProcess(parent);
    peer->start(QStringLiteral(SEGMENT_PEER), arguments);
    return peer;
}

} // namespace

class TestSharedSegment : public QObject
{
    Q_OBJECT

private slots:
    void pageRoundedSize_data();
    void pageRoundedSize();
    void storedLength_data();
    void storedLength();
    void writeBounds_data();
    void writeBounds();
    void typedRead();
    void keyLifetime();
    void secondObject();
    void twoProcesses();
    void peerRefusedTooLarge();
};

void TestSharedSegment::pageRoundedSize_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("rounded");
    QTest::newRow("1") << 1 << 4096;
    QTest::newRow("4096") << 4096 << 4096;
    QTest::newRow("4097") << 4097 << 8192;
    QTest::newRow("0: no segment") << 0 << 0;
    QTest::newRow("negative: no segment") << -4096 << 0;
    QTest::newRow("beyond int when rounded") << INT_MAX << 0;
}

void TestSharedSegment::pageRoundedSize()
{
    QFETCH(int, requested);
    QTEST(SharedSegment::pageRoundedSize(requested), "rounded");
}

void TestSharedSegment::storedLength_data()
{
    QTest::addColumn<qint32>("length");
    QTest::addColumn<int>("code");

    // Segment of 4096 bytes: 4092 of them can hold a value.
    QTest::newRow("zero") << qint32(0) << int(NullLocalSharedMemData);
    QTest::newRow("negative") << qint32(-1) << int(NullLocalSharedMemData);
    QTest::newRow("most negative") << qint32(INT_MIN) << int(NullLocalSharedMemData);
    QTest::newRow("one beyond the segment") << qint32(4093) << int(WrongDataFormat);
    QTest::newRow("far beyond the segment") << qint32(INT_MAX) << int(WrongDataFormat);
    QTest::newRow("fills the segment") << qint32(4092) << int(NoError);
    QTest::newRow("valid") << qint32(5) << int(NoError);
}

void TestSharedSegment::storedLength()
{
    QFETCH(qint32, length);
    QFETCH(int, code);

    SharedSegment segment(uniqueKey());
    QVERIFY2(segment.create(4096), qPrintable(segment.errorString()));
    const QByteArray full = pattern(4092, 7);
    QVERIFY(segment.write(full));
    pokeLength(segment.key(), length);

    QByteArray value("untouched");
    QCOMPARE(int(segment.read(&value)), code);
    QCOMPARE(value, code == NoError ? full.left(length) : QByteArray("untouched"));
}

void TestSharedSegment::writeBounds_data()
{
    QTest::addColumn<int>("segmentBytes");
    QTest::addColumn<int>("valueBytes");
    QTest::addColumn<bool>("written");
    QTest::newRow("value fills it") << 104 << 100 << true;
    QTest::newRow("no room for the length") << 100 << 100 << false;
    QTest::newRow("one byte over") << 4096 << 4093 << false;
    QTest::newRow("empty value") << 4096 << 0 << true;
}

void TestSharedSegment::writeBounds()
{
    QFETCH(int, segmentBytes);
    QFETCH(int, valueBytes);
    QFETCH(bool, written);

    SharedSegment segment(uniqueKey());
    QVERIFY(segment.create(segmentBytes));
    QCOMPARE(segment.size(), segmentBytes);
    QVERIFY(segment.write("before"));

    const QByteArray value = pattern(valueBytes, 3);
    QCOMPARE(segment.fits(valueBytes), written);
    QCOMPARE(segment.write(value), written);

    // A refused write leaves the previous value; an empty one reads as "no value".
    QByteArray read;
    const ErrorCode code = segment.read(&read);
    if (!written) {
        QCOMPARE(int(code), int(NoError));
        QCOMPARE(read, QByteArray("before"));
    } else if (valueBytes == 0) {
        QCOMPARE(int(code), int(NullLocalSharedMemData));
    } else {
        QCOMPARE(int(code), int(NoError));
        QCOMPARE(read, value);
    }
}

void TestSharedSegment::typedRead()
{
    SharedSegment segment(uniqueKey());
    QVERIFY(segment.create(4096));

    serialization::Primitive<QString> value;
    QCOMPARE(int(segment.read(value)), int(NullLocalSharedMemData)); // fresh segment: no value

    const serialization::Primitive<QString> sent(QStringLiteral("camera frame"));
    QVERIFY(segment.write(serialization::toByteArray(sent)));
    QCOMPARE(int(segment.read(value)), int(NoError));
    QCOMPARE(value.value(), QStringLiteral("camera frame"));

    // A string that claims more characters than the stored value holds.
    QVERIFY(segment.write(QByteArray::fromHex("00000100 0041")));
    QCOMPARE(int(segment.read(value)), int(WrongDataFormat));

    pokeLength(segment.key(), 4093);
    QCOMPARE(int(segment.read(value)), int(WrongDataFormat));
}

void TestSharedSegment::keyLifetime()
{
    const QString key = uniqueKey();
    SharedSegment missing(key);
    QVERIFY(!missing.attach());
    QCOMPARE(missing.size(), 0);
    QByteArray value;
    QCOMPARE(int(missing.read(&value)), int(NullLocalSharedMemData));
    QVERIFY(!missing.write("x"));

    {
        SharedSegment owner(key);
        QVERIFY(owner.create(4096));
        SharedSegment second(key);
        QVERIFY(!second.create(4096)); // the key exists
        QVERIFY(!second.errorString().isEmpty());
    }
    // The segment went with its last attachment.
    QVERIFY(!missing.attach());
}

void TestSharedSegment::secondObject()
{
    SharedSegment owner(uniqueKey());
    QVERIFY(owner.create(8192));
    SharedSegment reader(owner.key());
    QVERIFY(reader.attach());
    QCOMPARE(reader.size(), 8192);

    const QByteArray value = pattern(8000, 11);
    QVERIFY(owner.write(value));
    QByteArray read;
    QCOMPARE(int(reader.read(&read)), int(NoError));
    QCOMPARE(read, value);

    QVERIFY(reader.write("back"));
    QCOMPARE(int(owner.read(&read)), int(NoError));
    QCOMPARE(read, QByteArray("back"));
}

void TestSharedSegment::twoProcesses()
{
    const int eightMiB = 8 * 1024 * 1024;
    SharedSegment segment(uniqueKey());
    QVERIFY(segment.create(SharedSegment::pageRoundedSize(eightMiB + SharedSegment::kLengthBytes)));

    // The other process writes, this one reads.
    QProcess *writer = startPeer(this, {"write", segment.key(), QString::number(eightMiB), "5"});
    QVERIFY(writer->waitForFinished(zel::test::patience(60000)));
    QCOMPARE(writer->exitCode(), 0);
    QByteArray read;
    QCOMPARE(int(segment.read(&read)), int(NoError));
    QVERIFY(read == pattern(eightMiB, 5));

    // This one writes, the other reads.
    const QByteArray value = pattern(eightMiB, 9);
    QVERIFY(segment.write(value));
    QProcess *reader = startPeer(this, {"read", segment.key()});
    QVERIFY(reader->waitForFinished(zel::test::patience(60000)));
    QCOMPARE(reader->exitCode(), 0);
    QCOMPARE(reader->readAllStandardOutput().trimmed(),
             QByteArray("0 ") + QByteArray::number(eightMiB) + ' '
                 + QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex());
}

void TestSharedSegment::peerRefusedTooLarge()
{
    SharedSegment segment(uniqueKey());
    QVERIFY(segment.create(4096));
    QVERIFY(segment.write("kept"));

    QProcess *writer = startPeer(this, {"write", segment.key(), "4093", "1"});
    QVERIFY(writer->waitForFinished(zel::test::patience(60000)));
    QCOMPARE(writer->exitCode(), 3);
    QByteArray read;
    QCOMPARE(int(segment.read(&read)), int(NoError));
    QCOMPARE(read, QByteArray("kept"));

    QProcess *stranger = startPeer(this, {"read", segment.key() + "_absent"});
    QVERIFY(stranger->waitForFinished(zel::test::patience(60000)));
    QCOMPARE(stranger->exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestSharedSegment)
#include "tst_sharedsegment.moc"
