#include "rpc/configuration/configuration.h"
#include "rpc/exception.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace zel::rpc;
using configuration::Configuration;

namespace {

// `n` attributes more, the values holding what ends a tag or an attribute elsewhere, in both
// kinds of quotes.
QByteArray manyAttributes(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += (i % 2 ? " b" : "\n\ta") + QByteArray::number(i) + (i % 2 ? "='=>\"'" : " = \"'/>=\"");
    return out;
}

QByteArray utf16WithMark(const QByteArray &ascii)
{
    QByteArray out("\xff\xfe");
    for (char c : ascii)
        out += QByteArray(1, c) + QByteArray(1, '\0');
    return out;
}

} // namespace

class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void nextIdWraps();
    void addItemSuffixes();
    void refusalsEmitNothing();
    void batchJobEmitsOnce();
    void saveMatchesDomWriter();
    void saveLoadSaveIsIdentical();
    void load_data();
    void load();
    void failedLoadKeepsContent_data();
    void failedLoadKeepsContent();
    void removeKeepsCompanions();
    void renameItem();
    void dataAndPublisher();
    void receivedValueReusesBuffer_data();
    void receivedValueReusesBuffer();
    void registeredClients();
    void itemRefThrows();
    void copyAndAssign();
};

void TestConfiguration::nextIdWraps()
{
    Configuration c;
    QCOMPARE(c.nextId(), 0u);
    QCOMPARE(c.nextId(), 1u);
    // A copy carries the counter on.
    Configuration copy(c);
    QCOMPARE(copy.nextId(), 2u);
}

void TestConfiguration::addItemSuffixes()
{
    Configuration c;
    QVERIFY(c.addItem(5, "t"));
    QVERIFY(c.addItem(5 | Configuration::LocalFlag, "t"));
    QVERIFY(c.addItem(5 | Configuration::InfoFlag, "t", true, true));
    QVERIFY(c.addItem(6 | Configuration::InfoFlag | Configuration::LocalFlag, "u"));
    QCOMPARE(c.name(5 | Configuration::LocalFlag), QString("t__local"));
    QCOMPARE(c.name(5 | Configuration::InfoFlag), QString("t__info"));
    QCOMPARE(c.name(6 | Configuration::InfoFlag | Configuration::LocalFlag), QString("u__local"));
    QCOMPARE(c.ids().first(), 5u);
    QCOMPARE(c.ids().last(), 6u | Configuration::InfoFlag | Configuration::LocalFlag);
}

void TestConfiguration::refusalsEmitNothing()
{
    Configuration c;
    QVERIFY(c.addItem(1, "a"));
    QSignalSpy spy(&c, &Configuration::changed);
    QVERIFY(!c.addItem(2, ""));
    QVERIFY(!c.addItem(3, "a"));
    QVERIFY(!c.removeItem("absent"));
    QVERIFY(!c.renameItem("absent", "b"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(c.ids(), QList<unsigned>({1}));
    // Absent names answer with defaults even though an item with id 0 could exist.
    QVERIFY(c.addItem(0, "zero", true, false, true));
    QVERIFY(!c.isServerOnly("absent"));
    QVERIFY(!c.isEnqueuedTopic("absent"));
    QCOMPARE(c.item("absent").name, QString());
    QCOMPARE(c.id("absent"), 0u);
}

void TestConfiguration::batchJobEmitsOnce()
{
    Configuration c;
    QSignalSpy spy(&c, &Configuration::changed);
    c.beginBatchJob();
    c.addItem(1, "a");
    c.addItem(2, "b");
    c.addItem(3, "c");
    QCOMPARE(spy.count(), 0);
    c.endBatchJob();
    QCOMPARE(spy.count(), 1);
    c.addItem(4, "d");
    QCOMPARE(spy.count(), 2);
}

void TestConfiguration::saveMatchesDomWriter()
{
    // One attribute per element besides the id keeps the DOM writer's attribute order fixed.
    Configuration c;
    QCOMPARE(c.save(), QByteArray("<configuration/>\n"));
    QDomDocument emptyDoc;
    emptyDoc.appendChild(emptyDoc.createElement("configuration"));
    QCOMPARE(c.save(), emptyDoc.toByteArray(1));

    c.addItem(1234, "odd <&\"'>\t\nname]]>");
    QDomDocument doc;
    QDomElement root = doc.createElement("configuration");
    doc.appendChild(root);
    QDomElement item = doc.createElement("item");
    item.setAttribute("name", "odd <&\"'>\t\nname]]>");
    root.appendChild(item);
    QByteArray expected = doc.toByteArray(1);
    expected.replace("<item ", "<item id=\"1234\" ");
    QCOMPARE(c.save(), expected);
}

void TestConfiguration::saveLoadSaveIsIdentical()
{
    Configuration c;
    c.addItem(0, "plain");
    c.addItem(1, "flags", true, true, true, "segment-key");
    c.addItem(1 | Configuration::LocalFlag, "flags");
    c.addItem(0 | Configuration::InfoFlag, "plain", true, true);
    c.addItem(1 | Configuration::InfoFlag, "flags", true, true);
    c.setData("flags", "value", ClientInfo(QHostAddress::LocalHost, 7));
    c.addRegisteredClient("flags", ClientInfo(QHostAddress::LocalHost, 8));

    const QByteArray saved = c.save();
    Configuration d;
    QVERIFY(d.load(saved));
    QCOMPARE(d.save(), saved);
    QCOMPARE(d.ids(), c.ids());
    const configuration::Item item = d.item("flags");
    QVERIFY(item.serverOnly && item.permanent && item.enqueued);
    QCOMPARE(item.sharedMemKey, QString("segment-key"));
    QVERIFY(item.dataBytes.isEmpty());
    QVERIFY(!item.initialized);
    QVERIFY(item.registeredClients.isEmpty());
}

void TestConfiguration::load_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("serverOnly"); // of the first item

    QTest::newRow("empty root") << QByteArray("<configuration/>") << true << QStringList() << false;
    QTest::newRow("flag with blanks and upper case")
        << QByteArray("<configuration><item id=\"1\" name=\"a\" serveronly=\" TRUE \"/></configuration>")
        << true << QStringList{"a"} << true;
    QTest::newRow("flag yes is false")
        << QByteArray("<configuration><item id=\"1\" name=\"a\" serveronly=\"yes\"/></configuration>")
        << true << QStringList{"a"} << false;
    QTest::newRow("items without name or with bad id are skipped")
        << QByteArray("<configuration><item id=\"1\"/><item id=\"abc\" name=\"x\"/>"
                      "<item id=\"4294967296\" name=\"y\"/><item id=\"-1\" name=\"z\"/>"
                      "<item id=\"2\" name=\"b\"/></configuration>")
        << true << QStringList{"b"} << false;
    QTest::newRow("other tag is taken")
        << QByteArray("<configuration><topic id=\"3\" name=\"c\"/></configuration>") << true
        << QStringList{"c"} << false;
    QTest::newRow("companions")
        << QByteArray("<configuration><item id=\"1\" name=\"t\"/><item id=\"1073741825\" name=\"t__local\"/>"
                      "<item id=\"2147483649\" name=\"t__info\" serveronly=\"true\" permanent=\"true\"/>"
                      "</configuration>")
        << true << QStringList{"t", "t__info", "t__local"} << false;
    QTest::newRow("64 attributes on an item")
        << QByteArray("<configuration><item id=\"1\" name=\"a\"" + manyAttributes(62) + "/></configuration>") << true
        << QStringList{"a"} << false;
    QTest::newRow("UTF-16 with its byte-order mark")
        << utf16WithMark("<configuration><item id=\"1\" name=\"a\"/></configuration>") << true << QStringList{"a"}
        << false;
    QTest::newRow("xml declaration and comments")
        << QByteArray("<?xml version=\"1.0\"?><!-- c --><configuration>\n <item id=\"1\" name=\"a\"/>\n"
                      "</configuration>\n")
        << true << QStringList{"a"} << false;
}

void TestConfiguration::load()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, ok);
    Configuration c;
    QSignalSpy spy(&c, &Configuration::changed);
    QCOMPARE(c.load(document), ok);
    QCOMPARE(spy.count(), ok ? 1 : 0);
    QTEST(c.names(), "names");
    if (!c.ids().isEmpty())
        QTEST(c.item(c.ids().first()).serverOnly, "serverOnly");
}

void TestConfiguration::failedLoadKeepsContent_data()
{
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("not xml") << QByteArray("garbage");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unclosed") << QByteArray("<configuration><item id=\"1\" name=\"a\"/>");
    QTest::newRow("root in upper case") << QByteArray("<Configuration/>");
    QTest::newRow("duplicate name")
        << QByteArray("<configuration><item id=\"1\" name=\"a\"/><item id=\"2\" name=\"a\"/></configuration>");
    QTest::newRow("duplicate id")
        << QByteArray("<configuration><item id=\"1\" name=\"a\"/><item id=\"1\" name=\"b\"/></configuration>");
    QTest::newRow("empty name") << QByteArray("<configuration><item id=\"1\" name=\"\"/></configuration>");
    QTest::newRow("info flag on a plain name")
        << QByteArray("<configuration><item id=\"2147483649\" name=\"a\"/></configuration>");
    QTest::newRow("local flag on an info name")
        << QByteArray("<configuration><item id=\"1073741825\" name=\"a__info\"/></configuration>");
    QTest::newRow("both flags")
        << QByteArray("<configuration><item id=\"3221225473\" name=\"a__local\"/></configuration>");
    QTest::newRow("65 attributes on an item")
        << QByteArray("<configuration><item id=\"1\" name=\"a\"" + manyAttributes(63) + "/></configuration>");
    QTest::newRow("entity expansion")
        << QByteArray("<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                      "<configuration><item id=\"1\" name=\"&b;\"/></configuration>");
    QTest::newRow("deep nesting") << QByteArray("<configuration>") + QByteArray("<a>").repeated(100000)
                                         + QByteArray("</a>").repeated(100000) + "</configuration>";
    QTest::newRow("huge") << QByteArray("<configuration>")
                                 + QByteArray(Configuration::kMaxDocumentBytes, ' ') + "</configuration>";
}

void TestConfiguration::failedLoadKeepsContent()
{
    QFETCH(QByteArray, document);
    Configuration c;
    c.addItem(7, "held", true);
    const QByteArray before = c.save();
    QSignalSpy spy(&c, &Configuration::changed);
    QVERIFY(!c.load(document));
    QVERIFY(!c.errorString().isEmpty());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(c.save(), before);
}

void TestConfiguration::removeKeepsCompanions()
{
    Configuration c;
    c.addItem(1, "t");
    c.addItem(1 | Configuration::InfoFlag, "t");
    c.addItem(1 | Configuration::LocalFlag, "t");
    QVERIFY(c.removeItem("t"));
    QCOMPARE(c.names(), QStringList({"t__info", "t__local"}));
}

void TestConfiguration::renameItem()
{
    Configuration c;
    c.addItem(1, "a");
    c.addItem(2, "b");
    QSignalSpy spy(&c, &Configuration::changed);
    QVERIFY(c.renameItem("a", "a"));
    QVERIFY(c.renameItem("absent", "absent"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!c.renameItem("a", "b"));
    QVERIFY(c.renameItem("a", "c"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(c.id("c"), 1u);
    QCOMPARE(c.name(1), QString("c"));
    QVERIFY(!c.contains("a"));
}

void TestConfiguration::dataAndPublisher()
{
    Configuration c;
    c.addItem(1, "plain");
    c.addItem(2, "kept", false, true);
    const ClientInfo publisher(QHostAddress::LocalHost, 99, "p");

    QVERIFY(c.setData("plain", "v", publisher));
    ClientInfo source;
    QCOMPARE(c.data("plain", &source), QByteArray());
    QCOMPARE(source.port, 99);
    QCOMPARE(source.name, QString("p"));
    QVERIFY(!c.isInitialized("plain"));

    QVERIFY(c.setData(2, "v", publisher));
    QCOMPARE(c.data(2, &source), QByteArray("v"));
    QVERIFY(c.isInitialized("kept"));

    ClientInfo absent(QHostAddress::LocalHost, 5, "name stays");
    QVERIFY(!c.setData("absent", "v", publisher));
    QCOMPARE(c.data("absent", &absent), QByteArray());
    QVERIFY(absent.address.isNull());
    QCOMPARE(absent.port, 0);
    QCOMPARE(absent.name, QString("name stays"));
}

// A received value is written over the last one's buffer, and must still never change a
// value handed out before, nor pin a large buffer under small values.
void TestConfiguration::receivedValueReusesBuffer_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("holdFirst");

    const QByteArray large(256 * 1024, 'L');
    QTest::newRow("same size") << QByteArray("aaaa") << QByteArray("bbbb") << false;
    QTest::newRow("same size, first held") << QByteArray("aaaa") << QByteArray("bbbb") << true;
    QTest::newRow("shorter") << QByteArray("aaaaaaaa") << QByteArray("bb") << true;
    QTest::newRow("longer") << QByteArray("aa") << QByteArray("bbbbbbbbbbbb") << true;
    QTest::newRow("to empty") << QByteArray("aaaa") << QByteArray() << true;
    QTest::newRow("large, then small") << large << QByteArray("small") << false;
    QTest::newRow("large held, then small") << large << QByteArray("small") << true;
}

void TestConfiguration::receivedValueReusesBuffer()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, holdFirst);

    Configuration c;
    c.addItem(1, "plain");
    c.addItem(2, "kept", false, true);
    const ClientInfo publisher(QHostAddress::LocalHost, 99, "p");
    const ClientInfo other(QHostAddress::LocalHost, 98, "o");

    QVERIFY(c.storeReceived(2, first.constData(), first.size(), &publisher));
    ClientInfo source;
    QByteArray held;
    if (holdFirst)
        held = c.data(2, &source);
    // The publisher is left as it was when none is given.
    QVERIFY(c.storeReceived(2, second.constData(), second.size(), nullptr));
    QCOMPARE(c.data(2, &source), second);
    QCOMPARE(source.port, 99);
    QVERIFY(c.isInitialized(2));
    if (holdFirst)
        QCOMPARE(held, first);
    // A small value does not keep a large one's buffer.
    QVERIFY(c.itemRef(2).dataBytes.capacity() <= qMax(4096, 2 * second.size()));

    // A topic that is not permanent records the publisher only.
    QVERIFY(c.storeReceived(1, second.constData(), second.size(), &other));
    QCOMPARE(c.data(1, &source), QByteArray());
    QCOMPARE(source.port, 98);
    QVERIFY(!c.isInitialized(1));
    QVERIFY(!c.storeReceived(3, second.constData(), second.size(), &other));
}

void TestConfiguration::registeredClients()
{
    Configuration c;
    c.addItem(1, "t");
    const ClientInfo first(QHostAddress::LocalHost, 10, "first");
    const ClientInfo same(QHostAddress::LocalHost, 10, "second");
    QCOMPARE(c.addRegisteredClient("t", first).size(), 1);
    const ClientInfoSet set = c.addRegisteredClient(1, same);
    QCOMPARE(set.size(), 1);
    QCOMPARE(set.begin()->name, QString("first"));
    QVERIFY(c.isClientRegistered("t", same));
    QVERIFY(c.addRegisteredClient("absent", first).isEmpty());
    QVERIFY(c.removeRegisteredClient("t", same).isEmpty());
    c.addRegisteredClient("t", first);
    c.clearRegisteredClients(1);
    QVERIFY(c.registeredClients("t").isEmpty());
}

void TestConfiguration::itemRefThrows()
{
    Configuration c;
    c.addItem(3, "t");
    QCOMPARE(c.itemRef("t").id, 3u);
    try {
        c.itemRef(42);
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.errorCode(), NoSuchTopic);
        QCOMPARE(e.detail(), QString("42"));
    }
    QVERIFY_EXCEPTION_THROWN(c.itemRef("x"), Exception);
}

void TestConfiguration::copyAndAssign()
{
    Configuration c;
    c.addItem(c.nextId(), "a");
    c.beginBatchJob();
    Configuration copy(c);
    QCOMPARE(copy.names(), QStringList({"a"}));
    QCOMPARE(copy.nextId(), 1u);

    Configuration target;
    QSignalSpy spy(&target, &Configuration::changed);
    target = c;
    QCOMPARE(spy.count(), 1);
    QCOMPARE(target.names(), QStringList({"a"}));
    // The batch flag is not assigned: adding emits at once.
    target.addItem(9, "b");
    QCOMPARE(spy.count(), 2);
}

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
