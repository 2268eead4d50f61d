// The model's shared helpers: reals as fleet commands carry them, commands filled in one pass,
// the lenient JSON readers with their bounds, warnings that repeat, and a peer's text cut for
// showing.

#include "srcs/base/documentlimits.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/valuelimit.h"
#include "srcs/base/logging.h"
#include "srcs/base/numberformat.h"
#include "tests/srcs/collidingkeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(JsonReader::Refusal)

namespace {

QStringList captured;

// For the rows about what the reader itself refuses: no list bounds them.
const ValueLimit unbounded(lcFleet, "test document", std::numeric_limits<int>::max());
const ValueLimit sevenValues(lcFleet, "test document", 7);

void capture(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        captured << message;
}

} // namespace

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void reals_data();
    void reals();
    void commands_data();
    void commands();
    void jsonValues_data();
    void jsonValues();
    void parseObject_data();
    void parseObject();
    void nestingAndKeys_data();
    void nestingAndKeys();
    void collidingKeys_data();
    void collidingKeys();
    void keySpellings_data();
    void keySpellings();
    void values_data();
    void values();
    void entryCaps_data();
    void entryCaps();
    void refusalsCountedByFault();
    void millionMembers_data();
    void millionMembers();
    void repeatedWarnings();
    void categoriesQuietByDefault();
    void shownTextKeepsPairsWhole_data();
    void shownTextKeepsPairsWhole();
};

void TestFormat::reals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 90.0 << "90";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("six digits") << 1.2345678 << "1.23457";
    QTest::newRow("rounds up to ten") << 9.9999999 << "10";
    QTest::newRow("largest plain") << 999999.0 << "999999";
    QTest::newRow("plain rounded") << 123456.7 << "123457";
    // The toolkit's rounding, which the fleet master reads in its commands.
    QTest::newRow("tie rounded up") << 123456.5 << "123457";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("a million") << 1e6 << "1e+06";
    QTest::newRow("rounds into exponent") << 999999.5 << "1e+06";
    QTest::newRow("two and a half million") << 2.5e6 << "2.5e+06";
    QTest::newRow("huge") << 1.5e100 << "1.5e+100";
    QTest::newRow("smallest plain") << 0.0001 << "0.0001";
    QTest::newRow("small plain") << 0.00012345678 << "0.000123457";
    QTest::newRow("below 1e-4") << 0.00001 << "1e-05";
    QTest::newRow("negative small") << -0.000025 << "-2.5e-05";
    QTest::newRow("tiny") << 1e-300 << "1e-300";
}

void TestFormat::reals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatReal(value), text);
    // A desktop set to German must not put a comma into a command.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(formatReal(value), text);
    QLocale::setDefault(QLocale::c());
}

void TestFormat::commands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pose") << FleetCommand(QStringLiteral("SetRobotPose %1 %2 %3 %4")).arg(3).arg(1.5).arg(-2.25).arg(90.0).text()
                          << "SetRobotPose 3 1.5 -2.25 90";
    QTest::newRow("no placeholder") << FleetCommand(QStringLiteral("AbortMapping")).text() << "AbortMapping";
    QTest::newRow("negative id") << FleetCommand(QStringLiteral("EndTask %1")).arg(-7).text() << "EndTask -7";
    QTest::newRow("reals") << FleetCommand(QStringLiteral("UpdateJob StartFollowPerson %1 %2 %3")).arg(70000).arg(2.5e6).arg(0.00001).text()
                           << "UpdateJob StartFollowPerson 70000 2.5e+06 1e-05";
    QTest::newRow("name with a blank")
        << FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(2).arg(QStringLiteral("hall two")).text()
        << "StartMapping 2 \"hall two\"";
    // A text argument is never searched for placeholders again.
    QTest::newRow("placeholder inside a name")
        << FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(QStringLiteral("%2")).arg(QStringLiteral("%1")).text()
        << "StartMapping %2 \"%1\"";
    QTest::newRow("missing argument") << FleetCommand(QStringLiteral("GotoPosition %1 %2")).arg(4).text()
                                      << "GotoPosition 4 %2";
    QTest::newRow("percent sign") << FleetCommand(QStringLiteral("%a 100% %1")).arg(5).text() << "%a 100% 5";
    QTest::newRow("not Latin-1") << FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(1).arg(QStringLiteral("Halle ä 90° 東")).text()
                                 << QStringLiteral("StartMapping 1 \"Halle ä 90° 東\"");
}

void TestFormat::commands()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestFormat::jsonValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<QString>("asString");
    // The value sits under "v"; "missing" leaves it out.
    QTest::newRow("missing") << QByteArray() << -1 << 0.0 << false << "";
    QTest::newRow("integer") << QByteArray("3") << 3 << 3.0 << false << "";
    QTest::newRow("fraction cut toward zero") << QByteArray("-3.7") << -3 << -3.7 << false << "";
    QTest::newRow("beyond int") << QByteArray("3e10") << 0 << 3e10 << false << "";
    QTest::newRow("below int") << QByteArray("-3e10") << 0 << -3e10 << false << "";
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647 << 2147483647.0 << false << "";
    QTest::newRow("text") << QByteArray("\"5\"") << 0 << 0.0 << false << "5";
    QTest::newRow("true") << QByteArray("true") << 0 << 0.0 << true << "";
    QTest::newRow("null") << QByteArray("null") << 0 << 0.0 << false << "";
    QTest::newRow("array") << QByteArray("[1]") << 0 << 0.0 << false << "";
    QTest::newRow("object") << QByteArray("{\"a\":1}") << 0 << 0.0 << false << "";
}

void TestFormat::jsonValues()
{
    QFETCH(QByteArray, value);
    QFETCH(int, asInt);
    QFETCH(double, asDouble);
    QFETCH(bool, asBool);
    QFETCH(QString, asString);
    const QByteArray document = value.isNull() ? QByteArray("{}") : "{\"v\":" + value + "}";
    const QJsonObject object = JsonReader::parseObject(document, unbounded).object();
    const QJsonValue json = object.value(QStringLiteral("v"));
    const QVariant variant = object.toVariantMap().value(QStringLiteral("v"));
    QCOMPARE(JsonReader::toInt(json, -1), asInt);
    QCOMPARE(JsonReader::toInt(variant, -1), asInt);
    QCOMPARE(JsonReader::toDouble(json), asDouble);
    QCOMPARE(JsonReader::toDouble(variant), asDouble);
    QCOMPARE(JsonReader::toBool(json), asBool);
    QCOMPARE(JsonReader::toBool(variant), asBool);
    QCOMPARE(JsonReader::toString(json), asString);
    QCOMPARE(JsonReader::toString(variant), asString);
}

void TestFormat::parseObject_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("keys");
    QTest::newRow("object") << QByteArray("{\"a\":1,\"b\":[]}") << true << 2;
    QTest::newRow("empty object") << QByteArray("{}") << true << 0;
    QTest::newRow("array") << QByteArray("[1,2]") << false << 0;
    QTest::newRow("broken") << QByteArray("{\"a\":") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("binary") << QByteArray("\x00\xff{", 3) << false << 0;
    // A key named twice in one object is refused: the toolkit's parser leaks on it.
    QTest::newRow("duplicate key") << QByteArray(R"({"a":[1],"a":[2]})") << false << 0;
    QTest::newRow("duplicate nested key") << QByteArray(R"({"DATA":[{"id":1,"x":{"b":1},"x":2}]})") << false << 0;
    QTest::newRow("duplicate through an escape") << QByteArray(R"({"a":1,"\u0061":{}})") << false << 0;
    QTest::newRow("same key in sibling objects") << QByteArray(R"({"DATA":[{"id":1},{"id":2}],"id":3})") << true << 2;
    QTest::newRow("key text in a value") << QByteArray(R"({"a":"a","b":["a","b"],"c":{"a":"}"}})") << true << 3;
    QTest::newRow("duplicate through an unknown escape") << QByteArray(R"({"DA\A":[],"DAA":{}})") << false << 0;
    QTest::newRow("escaped quote in a key") << QByteArray(R"({"a\"":1,"a":2})") << true << 2;
    // A nested object's keys are its own, before and after it.
    QTest::newRow("parent key after a nested one") << QByteArray(R"({"a":{"b":1,"c":2},"b":3})") << true << 2;
    QTest::newRow("duplicate after a nested object") << QByteArray(R"({"a":{"b":1},"c":2,"a":3})") << false << 0;
    // Objects with many keys are checked by another way than small ones.
    const auto manyKeys = [](int count, const QByteArray &last) {
        QByteArray json = "{";
        for (int i = 0; i < count; ++i)
            json += "\"k" + QByteArray::number(i) + "\":{\"k0\":" + QByteArray::number(i) + "},";
        return json + "\"" + last + "\":0}";
    };
    QTest::newRow("many keys") << manyKeys(200, "last") << true << 201;
    QTest::newRow("many keys, the first again at the end") << manyKeys(200, "k0") << false << 0;
    QTest::newRow("many keys, one past the small ones again") << manyKeys(200, "k16") << false << 0;
    QTest::newRow("many keys, the last again at the end") << manyKeys(200, "k199") << false << 0;
    QTest::newRow("many keys, an escaped duplicate") << manyKeys(40, "\\u006b17") << false << 0;
}

void TestFormat::parseObject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QFETCH(int, keys);
    const JsonReader::Result read = JsonReader::parseObject(bytes, unbounded);
    QCOMPARE(read.isValid(), parses);
    QCOMPARE(read.object().size(), keys);
}

namespace {

// An object holding `depth` - 1 arrays, one in the other: `depth` levels in all.
QByteArray nested(int depth)
{
    return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
}

QByteArray listOfNumbers(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + QByteArray::number(i);
    return list;
}

QByteArray manyKeys(int count, const QByteArray &last)
{
    QByteArray bytes = "{";
    for (int i = 0; i < count; ++i)
        bytes += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    return bytes + last + "}";
}

} // namespace

void TestFormat::nestingAndKeys_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString tooDeep = QStringLiteral("the test document is nested deeper than 1024 levels");
    // The toolkit's parser takes 1024 levels and refuses 1025; the reader refuses those
    // before its scan for repeated keys keeps anything per level.
    QTest::newRow("1024 levels") << nested(1024) << QString();
    QTest::newRow("1025 levels") << nested(1025) << tooDeep;
    QTest::newRow("1025 objects") << QByteArray("{\"a\":").repeated(1025) + "1" + QByteArray(1025, '}') << tooDeep;
    QTest::newRow("16 MiB of brackets") << QByteArray(16 << 20, '[') << tooDeep;
    QTest::newRow("brackets in a text do not nest") << "{\"a\":\"" + QByteArray(4096, '[') + "\"}" << QString();
    QTest::newRow("deep, closed, then a repeated key")
        << "{\"b\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + ",\"b\":1}"
        << QStringLiteral("the test document names the key \"b\" twice in one object");
    QTest::newRow("many keys") << manyKeys(200000, "\"last\":0") << QString();
    QTest::newRow("many keys, the first again at the end")
        << manyKeys(200000, "\"k0\":0") << QStringLiteral("the test document names the key \"k0\" twice in one object");
    // A peer's key may be megabytes long: the reason shows where it starts.
    const QByteArray longKey = "\"" + QByteArray(1 << 20, 'k') + "\"";
    QTest::newRow("a long key twice") << "{" + longKey + ":1," + longKey + ":2}"
                                      << "the test document names the key \"" + QString(40, QLatin1Char('k'))
                                             + "...\" twice in one object";
    QTest::newRow("a repeated key in an inner object of many")
        << "{\"DATA\":[" + manyKeys(1000, "\"x\":1").repeated(50).replace("}{", "},{") + ",{\"y\":1,\"y\":2}]}"
        << QStringLiteral("the test document names the key \"y\" twice in one object");
}

void TestFormat::nestingAndKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const JsonReader::Result read = JsonReader::parseObject(bytes, unbounded);
    QCOMPARE(read.reason(), error);
    QCOMPARE(read.object().isEmpty(), !error.isEmpty());
}

void TestFormat::collidingKeys_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("repeated");
    const QVector<QByteArray> keys = collidingkeys::keys(4096);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Where the toolkit hashes with CRC32C, the keys must collide in it, for any seed.
    if (__builtin_cpu_supports("sse4.2")) {
        const uint processSeed = uint(qGlobalQHashSeed());
        for (const uint seed : {processSeed, ~processSeed, 1u, 0x9e3779b9u}) {
            if (seed == 0)
                continue; // the toolkit does not take CRC32C for the seed 0
            const uint first = qHash(QStringView(QString::fromLatin1(keys.first())), seed);
            for (const QByteArray &key : keys)
                QCOMPARE(qHash(QStringView(QString::fromLatin1(key)), seed), first);
        }
    }
#endif
    QTest::newRow("4096 colliding keys") << collidingkeys::object(keys) << false;
    QTest::newRow("4096 colliding keys, the first again at the end")
        << collidingkeys::object(keys, "\"" + keys.first() + "\":0") << true;
    QTest::newRow("4096 colliding keys, the last again at the end")
        << collidingkeys::object(keys, "\"" + keys.last() + "\":0") << true;
    // The same key spelt otherwise: its first letter as a \u escape.
    const QByteArray first = keys.first();
    QTest::newRow("4096 colliding keys, the first again at the end, a letter escaped")
        << collidingkeys::object(keys, "\"\\u00" + QByteArray::number(uchar(first.at(0)), 16) + first.mid(1) + "\":0")
        << true;
    // Keys compared as their text: each after an escaped line feed, the last written raw.
    QVector<QByteArray> afterLineFeeds;
    for (const QByteArray &key : keys)
        afterLineFeeds << "\\n" + key;
    QTest::newRow("4096 colliding keys after escapes") << collidingkeys::object(afterLineFeeds) << false;
    QTest::newRow("4096 colliding keys after escapes, the first again after a raw line feed")
        << collidingkeys::object(afterLineFeeds, "\"\n" + keys.first() + "\":0") << true;
}

void TestFormat::collidingKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, repeated);
    const JsonReader::Result read = JsonReader::parseObject(bytes, unbounded);
    QCOMPARE(read.refusal(), repeated ? JsonReader::Refusal::RepeatedKey : JsonReader::Refusal::None);
    if (!repeated)
        QCOMPARE(read.object().size(), 4096);
    // Whatever keys a peer chooses, the scan's work stays within k log2 k comparisons.
    const double k = repeated ? 4097 : 4096;
    QVERIFY2(double(read.keyComparisons()) <= 4 * k * std::log2(k),
             qPrintable(QStringLiteral("%1 key comparisons for %2 keys").arg(read.keyComparisons()).arg(k)));
}

void TestFormat::keySpellings_data()
{
    using JsonReader::Refusal;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Refusal>("refusal");
    const QByteArray mark = "\xef\xbb\xbf";
    const QByteArray replacement = "\xef\xbf\xbd";
    // The toolkit drops a raw U+FEFF at the start of a text in some places and keeps it in
    // others: it read these as one key twice (and lost the list's memory), and as two keys.
    QTest::newRow("an escaped mark, then a raw one")
        << "{\"\\uFEFFk\":[" + listOfNumbers(60000) + "],\"" + mark + "k\":1}" << Refusal::ByteOrderMark;
    QTest::newRow("a raw mark after an escape") << "{\"\\n" + mark + "a\":1,\"\\na\":2}" << Refusal::ByteOrderMark;
    QTest::newRow("a raw mark at the start") << "{\"" + mark + "a\":1,\"a\":2}" << Refusal::ByteOrderMark;
    QTest::newRow("an escaped mark inside, lower case") << QByteArray(R"({"a\ufeffb":1})") << Refusal::ByteOrderMark;
    QTest::newRow("a mark in a value") << "{\"a\":\"\\uFEFF" + mark + "\"}" << Refusal::None;
    // A surrogate without its partner compares as itself with a key decoded from escapes and
    // as U+FFFD with one decoded from UTF-8: the toolkit read this as one key twice.
    QTest::newRow("a lone high surrogate") << "{\"\\ud800\":1,\"" + replacement + "\":2}" << Refusal::LoneSurrogate;
    QTest::newRow("a lone low surrogate") << QByteArray(R"({"\udc00x":1})") << Refusal::LoneSurrogate;
    QTest::newRow("a high surrogate at the end") << QByteArray(R"({"x\udbff":1})") << Refusal::LoneSurrogate;
    QTest::newRow("an escaped byte beyond ASCII") << QByteArray("{\"\\\x80\":1}") << Refusal::LoneSurrogate;
    QTest::newRow("U+FFFD alone") << "{\"" + replacement + "\":1}" << Refusal::None;
    // The toolkit compares two keys of one length written without escapes only up to a
    // U+0000: it read this as one key twice.
    QTest::newRow("U+0000 written as such") << QByteArray("{\"\0a\":1,\"\0b\":2}", 15) << Refusal::NullCharacter;
    QTest::newRow("U+0000 in a key beyond ASCII") << QByteArray("{\"\xc3\xa9\0a\":1}", 11) << Refusal::NullCharacter;
    QTest::newRow("U+0000 escaped") << QByteArray(R"({"a\u0000":1})") << Refusal::NullCharacter;
    QTest::newRow("U+0000 in a value") << QByteArray("{\"a\":\"\0\"}", 9) << Refusal::None;
    QTest::newRow("a pair of escapes and its UTF-8")
        << QByteArray("{\"\\ud83d\\ude00\":1,\"\xf0\x9f\x98\x80\":2}") << Refusal::RepeatedKey;
    QTest::newRow("a pair of escapes and another UTF-8")
        << QByteArray("{\"\\ud83d\\ude00\":1,\"\xf0\x9f\x98\x81\":2}") << Refusal::None;
    QTest::newRow("an escape and its UTF-8") << QByteArray("{\"\\u00e4\":1,\"\xc3\xa4\":2}") << Refusal::RepeatedKey;
    QTest::newRow("a solidus, escaped and not") << QByteArray(R"({"a\/b":1,"a/b":2})") << Refusal::RepeatedKey;
    // Keys whose escapes are each the sole spelling of what they stand for are compared as
    // their text; these are the other spellings of what such escapes stand for.
    QTest::newRow("a line feed, escaped and raw") << QByteArray("{\"a\\nb\":1,\"a\nb\":2}") << Refusal::RepeatedKey;
    QTest::newRow("a tab, escaped and raw, after others")
        << QByteArray("{\"\\n\\r\\t\":1,\"\\n\\r\t\":2}") << Refusal::RepeatedKey;
    QTest::newRow("a line feed, escaped twice over") << QByteArray(R"({"\n":1,"\u000a":2})") << Refusal::RepeatedKey;
    QTest::newRow("a quote, escaped twice over") << QByteArray(R"({"a\"":1,"a\u0022":2})") << Refusal::RepeatedKey;
    QTest::newRow("a backslash, escaped twice over") << QByteArray(R"({"\\":1,"\u005C":2})") << Refusal::RepeatedKey;
    QTest::newRow("a letter escaped") << QByteArray(R"({"\a":1,"a":2})") << Refusal::RepeatedKey;
    QTest::newRow("an escaped backslash before n, and a line feed") << QByteArray(R"({"\\n":1,"\n":2})") << Refusal::None;
    QTest::newRow("escapes in another order") << QByteArray(R"({"\n\t":1,"\t\n":2,"\n\t\n":3})") << Refusal::None;
    QTest::newRow("the same escapes twice, among others")
        << QByteArray(R"({"\n\n1":1,"\n\n2":2,"\t\r":3,"x":4,"\n\n1":5})") << Refusal::RepeatedKey;
    QTest::newRow("a line feed escaped in an inner object, raw in the outer")
        << QByteArray("{\"\\n\":{\"\\n\":1},\"\n\":2}") << Refusal::RepeatedKey;
    // The parser refuses a \u escape without four hex digits, where the scan would read the
    // escape as some key: such a document does not parse, whatever its other keys.
    QTest::newRow("a broken escape beside its letters") << QByteArray(R"({"\u00g9":1,"u00g9":2})") << Refusal::DoesNotParse;
    QTest::newRow("a broken escape twice") << QByteArray(R"({"\u00g9":1,"\u00g9":2})") << Refusal::DoesNotParse;
    QTest::newRow("a broken escape at the end of a key") << QByteArray(R"({"\u00":1,"u00":2})") << Refusal::DoesNotParse;
    QTest::newRow("a broken escape, then a key twice") << QByteArray(R"({"\u00g9":1,"a":2,"a":3})") << Refusal::RepeatedKey;
    QTest::newRow("a broken escape in a value") << QByteArray(R"({"a":"\u00g9","u00g9":2})") << Refusal::DoesNotParse;
    // U+FFFD lies between a code point beyond U+FFFF and its surrogate pair in one order and
    // not in the other: keys ordered by two orders at once leave the two spellings of one key
    // apart.
    const QByteArray beyond = "\xf0\x90\x80\x80"; // U+10000
    QTest::newRow("U+10000 raw, U+FFFD raw, U+10000 as a pair")
        << "{\"" + beyond + "\":1,\"" + replacement + "\":2,\"\\ud800\\udc00\":3}" << Refusal::RepeatedKey;
    QTest::newRow("U+10000 as a pair, U+FFFD escaped, U+10000 raw")
        << "{\"\\ud800\\udc00\":1,\"\\ufffd\":2,\"" + beyond + "\":3}" << Refusal::RepeatedKey;
    // A long common prefix, spelt raw in one key and escaped in the other, then the first
    // difference inside an escape or inside a UTF-8 sequence.
    const QByteArray raw = QByteArray("\xc3\xa9").repeated(300);
    const QByteArray escaped = QByteArray("\\u00e9").repeated(300);
    const auto twoKeys = [](const QByteArray &a, const QByteArray &b) { return "{\"" + a + "\":1,\"" + b + "\":2}"; };
    QTest::newRow("a long prefix, then escapes that differ")
        << twoKeys(raw + "\\u00e9", escaped + "\\u00e8") << Refusal::None;
    QTest::newRow("a long prefix, then pairs of escapes that differ")
        << twoKeys(escaped + "\\ud83d\\ude00", raw + "\\ud83d\\ude01") << Refusal::None;
    QTest::newRow("a long prefix, then UTF-8 that differs")
        << twoKeys(escaped + "\xc3\xa9", raw + "\xc3\xa8") << Refusal::None;
    QTest::newRow("a long prefix, then four bytes of UTF-8 that differ in the last")
        << twoKeys(raw + "\xf0\x9f\x98\x80", escaped + "\xf0\x9f\x98\x81") << Refusal::None;
    QTest::newRow("a long prefix, then an escape and its UTF-8")
        << twoKeys(raw + "\\u00e8", escaped + "\xc3\xa8") << Refusal::RepeatedKey;
    QTest::newRow("a long prefix, then a pair and its UTF-8")
        << twoKeys(escaped + "\\ud83d\\ude00x", raw + "\xf0\x9f\x98\x80x") << Refusal::RepeatedKey;
}

void TestFormat::keySpellings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(JsonReader::Refusal, refusal);
    const JsonReader::Result read = JsonReader::parseObject(bytes, unbounded);
    QVERIFY2(read.refusal() == refusal,
             qPrintable(QStringLiteral("refusal %1 (%2)").arg(int(read.refusal())).arg(read.reason())));
    // What the reader takes is what the toolkit reads.
    if (refusal == JsonReader::Refusal::None)
        QCOMPARE(read.document(), QJsonDocument::fromJson(bytes));
}

void TestFormat::values_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    // Seven values allowed: every list entry and every member of an object, at any depth.
    QTest::newRow("seven") << QByteArray(R"({"DATA":[{"x":1},{"x":2},{"x":3}]})") << false;
    QTest::newRow("nine") << QByteArray(R"({"DATA":[{"x":1},{"x":2},{"x":3},{"x":4}]})") << true;
    QTest::newRow("empty lists and objects hold none") << QByteArray(R"({"a":[],"b":[ ],"c":{},"d":[1,2,3]})") << false;
    QTest::newRow("members of objects") << QByteArray(R"({"a":1,"b":{"c":2,"d":3},"e":4,"f":[1,2]})") << true;
    QTest::newRow("a list within an entry") << QByteArray(R"({"DATA":[{"x":[1,2,3,4]}]})") << false;
    QTest::newRow("a list within an entry, one more") << QByteArray(R"({"DATA":[{"x":[1,2,3,4,5]}]})") << true;
    QTest::newRow("lists as entries") << QByteArray(R"({"DATA":[[1],[]],"b":[1,2]})") << false;
    QTest::newRow("the top-level list is none") << QByteArray("[1,2,3,4,5,6,7]") << false;
    QTest::newRow("commas and brackets in texts") << QByteArray(R"({"a":["x,y,[z]","],[", "\",["]})") << false;
    QTest::newRow("colons and braces in texts") << QByteArray(R"({"a:":"{\"b\":1,\"c\":2}","d":"},{"})") << false;
    QTest::newRow("white space") << QByteArray("{\"a\" : [ 1 ,\n\t2 ,\r\n 3 ] , \"b\" : { \"c\" : 1 ,\"d\":2} }") << false;
    QTest::newRow("white space, eight") << QByteArray("{\"a\" : [ 1 ,\n\t2 ,\r\n 3 , 4 ] , \"b\" : { \"c\" : 1 ,\"d\":2} }") << true;
    // Refused where the values pass the limit, before the parser would find the end missing.
    QTest::newRow("beyond the limit, then broken") << QByteArray(R"({"a":[1,2,3,4,5,6,7,)") << true;
}

void TestFormat::values()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const quint64 before = sevenValues.refusals();
    const JsonReader::Result read = JsonReader::parse(bytes, sevenValues);
    QCOMPARE(read.refusal() == JsonReader::Refusal::BeyondLimit, refused);
    QCOMPARE(sevenValues.refusals(), before + (refused ? 1 : 0));
    QCOMPARE(read.reason(), refused ? QStringLiteral("the test document holds more than 7 values") : QString());
    QCOMPARE(read.document().isNull(), refused);
    // Within the limit the document is the toolkit's own reading of it.
    if (!refused)
        QCOMPARE(read.document(), QJsonDocument::fromJson(bytes));
}

void TestFormat::entryCaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    // Three entries of the top-level "DATA" list allowed, however many values.
    QTest::newRow("three") << QByteArray(R"({"DATA":[{"id":1},{"id":2},{"id":3}]})") << false;
    QTest::newRow("four") << QByteArray(R"({"DATA":[{"id":1},{"id":2},{"id":3},{"id":4}]})") << true;
    QTest::newRow("four, with white space") << QByteArray("{ \"DATA\" : [ 1 ,\n2 , 3\t, 4 ] }") << true;
    QTest::newRow("four, the key escaped") << QByteArray(R"({"\u0044ATA":[1,2,3,4]})") << true;
    QTest::newRow("four, after other members") << QByteArray(R"({"a":[1,2,3,4,5],"b":{"DATA":1},"DATA":[1,2,3,4]})") << true;
    QTest::newRow("empty") << QByteArray(R"({"DATA":[]})") << false;
    QTest::newRow("entries holding lists") << QByteArray(R"({"DATA":[[1,2,3,4],[5,6],{"x":[7,8,9,10]}]})") << false;
    QTest::newRow("another list") << QByteArray(R"({"data":[1,2,3,4],"DATA2":[1,2,3,4]})") << false;
    QTest::newRow("a nested list of that name") << QByteArray(R"({"a":{"DATA":[1,2,3,4]},"b":[{"DATA":[1,2,3,4]}]})") << false;
    QTest::newRow("an object of that name") << QByteArray(R"({"DATA":{"a":1,"b":2,"c":3,"d":4}})") << false;
    QTest::newRow("the name as a text, then a list") << QByteArray(R"({"a":"DATA","DATA":"x","b":[1,2,3,4]})") << false;
    QTest::newRow("a top-level list") << QByteArray("[1,2,3,4,5]") << false;
}

void TestFormat::entryCaps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const ValueLimit threeEntries(lcFleet, "test document", 100, {"DATA", 3, "things"});
    const JsonReader::Result read = JsonReader::parse(bytes, threeEntries);
    QCOMPARE(read.refusal() == JsonReader::Refusal::TooManyEntries, refused);
    QCOMPARE(threeEntries.refusals(JsonReader::Refusal::TooManyEntries), quint64(refused ? 1 : 0));
    QCOMPARE(read.reason(), refused ? QStringLiteral("the test document holds more than 3 things") : QString());
    if (!refused)
        QCOMPARE(read.document(), QJsonDocument::fromJson(bytes));
}

void TestFormat::refusalsCountedByFault()
{
    using JsonReader::Refusal;
    const ValueLimit limit(lcFleet, "test document", 100);
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(JsonReader::parse(R"({"a":1,"a":2})", limit).refusal(), Refusal::RepeatedKey);
    QCOMPARE(JsonReader::parse("{\"\xef\xbb\xbf\":1}", limit).refusal(), Refusal::ByteOrderMark);
    QCOMPARE(JsonReader::parse(R"({"a":1,"a":2})", limit).refusal(), Refusal::RepeatedKey);
    qInstallMessageHandler(previous);
    // Each kind of fault is written the first time it is refused for, whatever came before.
    QCOMPARE(captured, QStringList({QStringLiteral("Document refused: the test document names the key \"a\" twice in one object"),
                                    QStringLiteral("Document refused: the test document holds a byte-order mark (U+FEFF) in a key")}));
    QCOMPARE(limit.refusals(Refusal::RepeatedKey), quint64(4));
    QCOMPARE(limit.refusals(Refusal::ByteOrderMark), quint64(1));
    QCOMPARE(limit.refusals(), quint64(5));
}

void TestFormat::millionMembers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto members = [](const QByteArray &value) {
        QByteArray object = "{";
        for (int i = 0; i < 1 << 20; ++i)
            object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + value;
        return object + "}";
    };
    // Each took the window for seconds: no list held more than a few entries.
    QTest::newRow("numbers") << members("1");
    QTest::newRow("in a list entry") << "{\"DATA\":[" + members("1") + "]}";
    QTest::newRow("empty lists") << members("[]");
    QTest::newRow("empty objects") << members("{}");
}

void TestFormat::millionMembers()
{
    QFETCH(QByteArray, bytes);
    for (const ValueLimit *limit :
         {&DocumentLimits::RobotTable, &DocumentLimits::LocalisationMode, &DocumentLimits::OwnRobotId,
          &DocumentLimits::CommandResponse, &DocumentLimits::Maps, &DocumentLimits::Locations, &DocumentLimits::Stations,
          &DocumentLimits::StationTypes, &DocumentLimits::Jobs, &DocumentLimits::PathLayout, &DocumentLimits::PathStatuses,
          &DocumentLimits::Drawings, &DocumentLimits::Carrot, &DocumentLimits::Persons, &DocumentLimits::Plan,
          &DocumentLimits::CostMap, &DocumentLimits::RobotLogs}) {
        const JsonReader::Result read = JsonReader::parse(bytes, *limit);
        QVERIFY2(read.refusal() == JsonReader::Refusal::BeyondLimit,
                 qPrintable(QStringLiteral("taken within a limit of %1 values").arg(limit->values())));
    }
}

void TestFormat::repeatedWarnings()
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    RepeatedWarning warning(lcFleet, "bad entry:");
    for (int i = 1; i <= 120; ++i)
        warning.warn(QString::number(i));
    qInstallMessageHandler(previous);
    QCOMPARE(warning.count(), quint64(120));
    QCOMPARE(captured, QStringList({QStringLiteral("bad entry: 1"), QStringLiteral("bad entry: 10 (10 times so far)"),
                                    QStringLiteral("bad entry: 100 (100 times so far)")}));
}

void TestFormat::categoriesQuietByDefault()
{
    for (const QLoggingCategory *category : {&lcFleet(), &lcJobs(), &lcPathStatus(), &lcSettings(), &lcPlatform(), &lcImages(), &lcDrawings()}) {
        QVERIFY2(QByteArray(category->categoryName()).startsWith("console."), category->categoryName());
        QVERIFY2(!category->isDebugEnabled(), category->categoryName());
        QVERIFY2(category->isWarningEnabled(), category->categoryName());
    }
}

void TestFormat::shownTextKeepsPairsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString pair = QStringLiteral("\U0001F600"); // two UTF-16 characters
    const QString a1022(MaxShownText - 2, QLatin1Char('a'));
    const QString a1023(MaxShownText - 1, QLatin1Char('a'));
    QTest::newRow("at the bound") << a1023 + 'b' << a1023 + 'b';
    QTest::newRow("beyond it") << a1023 + QStringLiteral("bc") << a1023 + 'b';
    QTest::newRow("a pair ending at the bound") << a1022 + pair + 'c' << a1022 + pair;
    QTest::newRow("a pair across the bound") << a1023 + pair << a1023;
    QTest::newRow("a pair across it, text beyond") << a1023 + pair + QStringLiteral("cd") << a1023;
}

// A cut never splits a surrogate pair: a pair whose first half is the last character the
// bound allows goes whole.
void TestFormat::shownTextKeepsPairsWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    RepeatedWarning cut(lcFleet, "cut:");
    QCOMPARE(shownText(text, cut, QStringLiteral("a test text")), shown);
    QVERIFY(shown.size() <= MaxShownText);
    QVERIFY(!shown.endsWith(QChar(0xD83D)));
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
