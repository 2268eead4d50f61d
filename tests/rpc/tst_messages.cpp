#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/version.h"

#include <QtTest>

using namespace zel::rpc;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
}

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void encodeGolden_data();
    void encodeGolden();
    void requestDecode_data();
    void requestDecode();
    void responseDecode_data();
    void responseDecode();
    void channelDecode_data();
    void channelDecode();
    void topicDecode_data();
    void topicDecode();
    void header();
    void errorMessages_data();
    void errorMessages();
    void exception();
    void version();
};

void TestMessages::encodeGolden_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("request f/7/null") << messages::RPCRequest::encode("f", 7, QByteArray())
                                      << hex("01 0e000000 00000002 0066 00000007 ffffffff");
    QTest::newRow("response f/7/code 8/ab")
        << messages::RPCResponse::encode("f", 7, 8, "ab")
        << hex("02 12000000 00000002 0066 00000007 0008 00000002 6162");
    QTest::newRow("topic head 5/0/10") << messages::Topic::encode(5, 0, 10)
                                       << hex("03 12000000 05000000 00000000");
    QTest::newRow("topic head info flag") << messages::Topic::encode(0x80000001u, 5, 3)
                                          << hex("03 10000000 01000080 05000000");
    QTest::newRow("register 5") << messages::RegisterChannel::encode(5) << hex("04 04000000 00000005");
    QTest::newRow("unregister info 0") << messages::UnregisterChannel::encode(0x80000000u)
                                       << hex("05 04000000 80000000");
    configuration::Configuration empty;
    QTest::newRow("empty configuration")
        << messages::Configuration::encode(empty) << (hex("00 11000000") + "<configuration/>\n");
    QTest::newRow("server identity") << ClientInfo::serverIdentityBytes() << hex("ff 00000000");
}

void TestMessages::encodeGolden()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestMessages::requestDecode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("sequence");

    const QByteArray body = messages::RPCRequest::encode("getMap", 42, "xyz").mid(messages::kHeaderSize);
    QTest::newRow("good") << body << true << "getMap" << 42u;
    QTest::newRow("trailing byte") << body + '\0' << false << QString() << 0u;
    QTest::newRow("cut in parameter") << body.left(body.size() - 1) << false << QString() << 0u;
    QTest::newRow("cut in name") << body.left(6) << false << QString() << 0u;
    QTest::newRow("empty") << QByteArray() << false << QString() << 0u;
    QTest::newRow("odd string length") << hex("00000003 0066 00 00000007 ffffffff") << false << QString() << 0u;
}

void TestMessages::requestDecode()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QString name;
    unsigned int sequence = 0;
    QByteArray parameter;
    QCOMPARE(messages::RPCRequest::decode(body, &name, &sequence, &parameter), ok);
    if (ok) {
        QTEST(name, "name");
        QTEST(uint(sequence), "sequence");
        QCOMPARE(parameter, QByteArray("xyz"));
    }
}

void TestMessages::responseDecode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");

    const QByteArray body = messages::RPCResponse::encode("f", 9, 7, "result").mid(messages::kHeaderSize);
    QTest::newRow("good") << body << true;
    QTest::newRow("cut inside result") << body.left(body.size() - 2) << false;
    QTest::newRow("trailing bytes") << body + "zz" << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestMessages::responseDecode()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QString name;
    unsigned int sequence = 0;
    unsigned short code = 0;
    QByteArray result;
    QCOMPARE(messages::RPCResponse::decode(body, &name, &sequence, &code, &result), ok);
    if (ok) {
        QCOMPARE(name, QString("f"));
        QCOMPARE(sequence, 9u);
        QCOMPARE(code, 7);
        QCOMPARE(result, QByteArray("result"));
    }
}

void TestMessages::channelDecode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<uint>("channel");

    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("short") << hex("0102") << 0u;
    QTest::newRow("exact") << hex("00000005") << 5u;
    QTest::newRow("six bytes") << hex("40000003 ffff") << 0x40000003u;
}

void TestMessages::channelDecode()
{
    QFETCH(QByteArray, body);
    QFETCH(uint, channel);
    QCOMPARE(uint(messages::RegisterChannel::decode(body)), channel);
    QCOMPARE(uint(messages::UnregisterChannel::decode(body)), channel);
}

void TestMessages::topicDecode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("channel");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("payloadOffset");

    QByteArray info;
    {
        QDataStream stream(&info, QIODevice::WriteOnly);
        stream << ClientInfo(QHostAddress("127.0.0.1"), 4321);
    }
    QByteArray withInfo = hex("07000000") + hex("00000000") + info + "payload";
    qToLittleEndian<quint32>(quint32(info.size()), withInfo.data() + 4);

    QTest::newRow("no info") << hex("05000000 00000000 aabb") << true << 5u << QString() << -1 << 8;
    QTest::newRow("with info") << withInfo << true << 7u << "127.0.0.1" << 4321 << 8 + info.size();
    QTest::newRow("only head") << hex("09000000 00000000") << true << 9u << QString() << -1 << 8;
    QTest::newRow("shorter than head") << hex("05000000 0000") << false << 0u << QString() << -1 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0u << QString() << -1 << 0;
    QTest::newRow("info beyond body") << hex("05000000 05000000 aabb") << false << 0u << QString() << -1 << 0;
    QTest::newRow("info length huge") << hex("05000000 ffffffff aabb") << false << 0u << QString() << -1 << 0;
}

void TestMessages::topicDecode()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    unsigned int channel = 0;
    ClientInfo publisher(QHostAddress("10.0.0.1"), 5, "kept");
    QCOMPARE(messages::Topic::decode(body, &channel, &publisher), ok);
    if (!ok)
        return;
    QTEST(uint(channel), "channel");
    QTEST(publisher.address.isNull() ? QString() : publisher.address.toString(), "address");
    QTEST(publisher.port, "port");
    QTEST(messages::Topic::payloadOffset(body), "payloadOffset");
    QCOMPARE(publisher.name, publisher.port == -1 ? QString() : QString("kept"));

    // Without a publisher only the channel id is produced.
    unsigned int again = 0;
    QVERIFY(messages::Topic::decode(body, &again, nullptr));
    QCOMPARE(again, channel);
}

void TestMessages::header()
{
    quint8 kind = 0xff;
    quint32 length = 0;
    const QByteArray frame = messages::RegisterChannel::encode(3);
    QVERIFY(!messages::decodeHeader(frame.constData(), 4, &kind, &length));
    QVERIFY(messages::decodeHeader(frame.constData(), frame.size(), &kind, &length));
    QCOMPARE(kind, quint8(messages::RegisterChannelKind));
    QCOMPARE(length, 4u);
}

void TestMessages::errorMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const char *messages[] = {"No error.",
                              "No connection to the RPC server.",
                              "The specified server is not an RPC server.",
                              "The server is not compatible.",
                              "The specified function is not supported by the remote server.",
                              "The execution of the specified function was cancelled by the remote server.",
                              "Time out error during execution.",
                              "Wrong data format.",
                              "No such topic.",
                              "Improper topic name.",
                              "A topic with this name already exists.",
                              "Access denied.",
                              "Improper function name.",
                              "Null data in local shared mem segment"};
    for (int code = 0; code <= 13; ++code)
        QTest::addRow("%d", code) << code << QString(messages[code]);
    for (int code : {14, 100, 102, 103, 0xffff})
        QTest::addRow("%d", code) << code << QString("Unknown error.");
}

void TestMessages::errorMessages()
{
    QFETCH(int, code);
    QTEST(Exception::messageFromErrorCode(ErrorCode(code)), "message");
}

void TestMessages::exception()
{
    const Exception withDetail(NoSuchTopic, "abc");
    QCOMPARE(withDetail.getMessage(), QString("No such topic. : abc"));
    QCOMPARE(QByteArray(withDetail.what()), QByteArray("No such topic. : abc"));
    QCOMPARE(Exception(NoSuchTopic).getMessage(), QString("No such topic."));

    const Exception plain;
    QCOMPARE(plain.errorCode(), UnknownError);
    QCOMPARE(plain.getMessage(), QString("Unknown error."));

    const Exception copy = withDetail;
    QCOMPARE(copy.errorCode(), NoSuchTopic);
    QCOMPARE(copy.detail(), QString("abc"));

    try {
        throw Exception(AccessDenied, "t");
    } catch (const std::exception &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Access denied. : t"));
    }
}

void TestMessages::version()
{
    QCOMPARE(getLibraryMajorVersion(), 1);
    QCOMPARE(getLibraryMinorVersion(), 0);
    QCOMPARE(getLibraryPatchVersion(), 0);
    QCOMPARE(getLibraryDate(), 100);
    QCOMPARE(getLibraryVersionSuffix(), QString("na"));
    QCOMPARE(getLibraryVersionString(), QString("100"));

    int major = 0, minor = 9, patch = 9, date = 0;
    QString suffix;
    getLibraryVersion(&major, &minor, &patch, &suffix, &date);
    QCOMPARE(QList<int>({major, minor, patch, date}), QList<int>({1, 0, 0, 100}));
    QCOMPARE(suffix, QString("na"));
    getLibraryVersion(nullptr, nullptr, nullptr, nullptr, nullptr);
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
