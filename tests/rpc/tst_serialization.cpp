#include "rpc/clientinfo.h"
#include "rpc/exception.h"
#include "rpc/serialization/complex.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/pose2d.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "rpc/serialization/versioninfo.h"
#include "rpc/serialization/writer.h"

#include <QtTest>

using namespace zel::rpc;
using namespace zel::rpc::serialization;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A record of three children, as the generated message records are built.
class Triple : public Complex
{
public:
    Triple() : Complex("triple_1.0")
    {
        addChild(&a);
        addChild(&b);
        addChild(&c);
    }
    Primitive<qint32> a;
    String b;
    Primitive<QVector<double>> c;
};

// Reads one qint32 in little-endian order and leaves the stream in that order.
class LittleEndianInt : public Serializable
{
public:
    qint32 value = 0;

protected:
    void deserialize(QDataStream &stream) override
    {
        stream.setByteOrder(QDataStream::LittleEndian);
        stream >> value;
    }
};

ErrorCode readError(const QByteArray &bytes, Serializable &value, Reader *reader = nullptr)
{
    try {
        if (reader)
            reader->read(bytes, value);
        else
            fromByteArray(bytes, value);
    } catch (const Exception &e) {
        return e.errorCode();
    }
    return NoError;
}

} // namespace

class TestSerialization : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void emptyValue();
    void complexMismatchAndPartialRead();
    void trailingBytesIgnored();
    void roundTrips();
    void clientInfoRead();
    void stringConversions();
    void hostileCounts_data();
    void hostileCounts();
    void readerStartsEachValueAfresh();
    void writerKeepsHandedOutBytes();
};

void TestSerialization::golden_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("null string") << toByteArray(Primitive<QString>()) << hex("ffffffff");
    QTest::newRow("empty string") << toByteArray(Primitive<QString>(QString(""))) << hex("00000000");
    QTest::newRow("complex without children") << toByteArray(Complex("x_1.0")) << hex("0000000a 0078 005f 0031 002e 0030");
    QTest::newRow("pose2d") << toByteArray(Pose2D(QPointF(1, 2), 0.5f))
                            << hex("3ff0000000000000 4000000000000000 3f000000");
    QTest::newRow("version info") << toByteArray(VersionInfo(1, 0, 0, 100, "na"))
                                  << hex("00000001 00000000 00000000 00000064 00000004 006e0061");
    QTest::newRow("default local topic") << toByteArray(LocalTopic())
                                         << hex("00000000 ffffffff ffffffff 00000000");
    QTest::newRow("local topic") << toByteArray(LocalTopic(1, 1, "k", 9))
                                 << hex("00000001 00000001 00000002 006b 00000009");
    QTest::newRow("float is 4 bytes") << toByteArray(Primitive<float>(1.0f)) << hex("3f800000");
    QByteArray ipv4;
    {
        QDataStream s(&ipv4, QIODevice::WriteOnly);
        s << ClientInfo(QHostAddress("127.0.0.1"), 80, "name is not sent");
    }
    QTest::newRow("client info") << ipv4 << hex("00 7f000001 00000050");
}

void TestSerialization::golden()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestSerialization::emptyValue()
{
    QVERIFY(toByteArray(*Serializable::empty).isEmpty());
    Serializable value;
    QCOMPARE(readError(QByteArray(), value), NoError);
}

void TestSerialization::complexMismatchAndPartialRead()
{
    Triple source;
    source.a.setValue(5);
    source.b.setValue("text");
    source.c.setValue({1.5, 2.5});
    const QByteArray bytes = toByteArray(source);

    Complex other("x_1.0");
    QCOMPARE(readError(bytes, other), WrongDataFormat);

    // Another name or version: nothing is read.
    QByteArray renamed = bytes;
    renamed.replace(QByteArray("\0001\000.\0000", 6), QByteArray("\0001\000.\0001", 6));
    Triple target;
    QCOMPARE(readError(renamed, target), WrongDataFormat);
    QCOMPARE(target.a.value(), 0);

    // Cut inside the third child: the first two keep what they read.
    Triple partial;
    QCOMPARE(readError(bytes.left(bytes.size() - 3), partial), WrongDataFormat);
    QCOMPARE(partial.a.value(), 5);
    QCOMPARE(partial.b.value(), QString("text"));
}

void TestSerialization::trailingBytesIgnored()
{
    Primitive<qint32> value;
    QCOMPARE(readError(hex("0000002a ffff"), value), NoError);
    QCOMPARE(value.value(), 42);
}

void TestSerialization::roundTrips()
{
    Triple source;
    source.a.setValue(-3);
    source.b.setValue(QString::fromUtf8("Grüße"));
    source.c.setValue({0.25, -1e300});
    Triple target;
    fromByteArray(toByteArray(source), target);
    QCOMPARE(target.a.value(), -3);
    QCOMPARE(target.b.value(), source.b.value());
    QCOMPARE(target.c.value(), source.c.value());

    VersionInfo version;
    fromByteArray(toByteArray(VersionInfo(1, 2, 3, 4, "x")), version);
    QCOMPARE(QList<int>({version.major, version.minor, version.patch, version.build}), QList<int>({1, 2, 3, 4}));
    QCOMPARE(version.suffix, QString("x"));

    LocalTopic local;
    fromByteArray(toByteArray(LocalTopic(1, 7, "key", 100)), local);
    QCOMPARE(local.seq, 7);
    QCOMPARE(local.key, QString("key"));
    QCOMPARE(local.size, 100);

    Primitive<QMap<QString, QList<qint32>>> nested;
    nested.ref().insert("a", {1, 2, 3});
    nested.ref().insert("b", {});
    Primitive<QMap<QString, QList<qint32>>> nestedBack;
    fromByteArray(toByteArray(nested), nestedBack);
    QCOMPARE(nestedBack.value(), nested.value());

    Primitive<ClientInfoSet> clients;
    clients.ref().insert(ClientInfo(QHostAddress("::1"), 1));
    clients.ref().insert(ClientInfo(QHostAddress("10.1.2.3"), 2));
    Primitive<ClientInfoSet> clientsBack;
    fromByteArray(toByteArray(clients), clientsBack);
    QCOMPARE(clientsBack.value(), clients.value());
}

void TestSerialization::clientInfoRead()
{
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << ClientInfo(QHostAddress("192.168.0.1"), 1234);
    }
    ClientInfo named(QHostAddress(), -1, "mine");
    QDataStream namedStream(bytes);
    namedStream >> named;
    QCOMPARE(named.name, QString("mine"));
    ClientInfo a, b;
    QDataStream streamA(bytes), streamB(bytes);
    streamA >> a;
    streamB >> b;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(named));
    QCOMPARE(a.port, 1234);

    QByteArray serverBytes;
    {
        QDataStream s(&serverBytes, QIODevice::WriteOnly);
        s << ClientInfo::serverIdentity();
    }
    QCOMPARE(serverBytes, hex("ff 00000000"));
}

void TestSerialization::stringConversions()
{
    const char utf8[] = "Gr\xc3\xbc\xc3\x9f" "e";
    QVERIFY(String(utf8).value() != String(std::string(utf8)).value());
    QCOMPARE(String(std::string(utf8)).value(), QString::fromUtf8(utf8));
    QCOMPARE(String(utf8).value(), QString::fromLatin1(utf8));

    const std::wstring withNul(L"ab\0cd", 5);
    QCOMPARE(String(withNul).value(), QString("ab"));
    QCOMPARE(String(L"wide").toStdWString(), std::wstring(L"wide"));
    QCOMPARE(String(std::string("x")).toStdString(), std::string("x"));

    String moved(String("abc"));
    QCOMPARE(moved.value(), QString("abc"));
    String assigned;
    assigned = String("def");
    QCOMPARE(assigned.value(), QString("def"));
    QCOMPARE(toByteArray(assigned), toByteArray(Primitive<QString>("def")));
}

void TestSerialization::hostileCounts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("vector of doubles") << 0 << hex("7fffffff 00000000");
    QTest::newRow("list of strings") << 1 << hex("7fffffff 00000000");
    QTest::newRow("nested list") << 1 << hex("00000001 7fffffff");
    QTest::newRow("map") << 2 << hex("ffffffff");
    QTest::newRow("set of clients") << 3 << hex("10000000 00 7f000001 00000001");
    QTest::newRow("count beyond bytes by one") << 0 << hex("00000002 3ff0000000000000");
}

void TestSerialization::hostileCounts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    Primitive<QVector<double>> doubles;
    Primitive<QList<QStringList>> strings;
    Primitive<QMap<QString, QByteArray>> map;
    Primitive<ClientInfoSet> clients;
    Serializable *targets[] = {&doubles, &strings, &map, &clients};
    QCOMPARE(readError(bytes, *targets[kind]), WrongDataFormat);
    QVERIFY(doubles.value().isEmpty() && strings.value().isEmpty() && map.value().isEmpty()
            && clients.value().isEmpty());
}

// A reader kept for many values: neither a failed value nor one that changed the stream's
// settings affects the next.
void TestSerialization::readerStartsEachValueAfresh()
{
    Reader reader;
    Primitive<QVector<double>> hostile;
    QCOMPARE(readError(hex("7fffffff 00000000"), hostile, &reader), WrongDataFormat);
    LittleEndianInt little;
    QCOMPARE(readError(hex("01000000"), little, &reader), NoError);
    QCOMPARE(little.value, 1);
    Primitive<qint32> plain;
    QCOMPARE(readError(hex("00000002"), plain, &reader), NoError);
    QCOMPARE(plain.value(), 2);
    QCOMPARE(readError(hex("0000"), plain, &reader), WrongDataFormat);
}

// A writer kept for many values writes what toByteArray writes, and bytes someone kept from an
// earlier value are never overwritten, also after a large value and a value that changed the
// stream's settings.
void TestSerialization::writerKeepsHandedOutBytes()
{
    Writer writer;
    Primitive<QByteArray> small(QByteArray("first"));
    Primitive<QByteArray> large(QByteArray(200 * 1024, 'L'));
    Triple triple;
    triple.a = 7;
    triple.b = QStringLiteral("seven");
    triple.c = QVector<double>{1.5, -2.25};
    Primitive<qint32> plain(3);

    const QByteArray kept = writer.write(small);
    QCOMPARE(kept, toByteArray(small));
    const Serializable *values[] = {&large, &triple, &small, &plain, &large, &plain};
    for (const Serializable *value : values)
        QCOMPARE(writer.write(*value), toByteArray(*value));
    QCOMPARE(kept, toByteArray(small));
}

QTEST_GUILESS_MAIN(TestSerialization)
#include "tst_serialization.moc"
