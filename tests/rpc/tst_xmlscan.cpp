// The pass over a peer's XML before the toolkit's reader sees it: documents built to hide a
// tag of many attributes, or a document type, from it, and documents that must pass. Every
// answer is held to the toolkit's reader of the same text: a document the pass lets through
// never shows the reader a tag beyond the bound or a document type, and one the reader takes
// whole within the bound passes.

#include "rpc/xmlscan.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

using zel::rpc::XmlScan;
using Finding = XmlScan::Finding;
Q_DECLARE_METATYPE(XmlScan::Finding)

namespace {

const int Max = XmlScan::MaxAttributes;

// `n` attributes, in double quotes or in single ones.
QByteArray attributes(int n, char quote = '"', const QByteArray &value = "1", const QByteArray &blank = " ")
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += blank + "a" + QByteArray::number(i) + "=" + quote + value + quote;
    return out;
}

QByteArray utf16WithMark(const QByteArray &ascii)
{
    QByteArray out("\xfe\xff");
    for (char c : ascii)
        out += QByteArray(1, '\0') + QByteArray(1, c);
    return out;
}

// What the toolkit's reader sees of the text: the most attributes on one of its start tags, a
// document type, and whether it read the text to its end without error.
struct Reading
{
    int most = 0;
    bool documentType = false;
    bool whole = false;
};

Reading readerSees(const QString &text)
{
    Reading seen;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            seen.most = std::max(seen.most, int(reader.attributes().size() + reader.namespaceDeclarations().size()));
            break;
        case QXmlStreamReader::DTD:
            seen.documentType = true;
            break;
        default:
            break;
        }
    }
    seen.whole = !reader.hasError();
    return seen;
}

} // namespace

class TestXmlScan : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatTheReaderWouldSee_data();
    void findsWhatTheReaderWouldSee();
};

void TestXmlScan::findsWhatTheReaderWouldSee_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<Finding>("finding");
    const QByteArray many = attributes(Max + 1);
    QTest::newRow("bound") << "<r" + attributes(Max) + "/>" << Finding::None;
    QTest::newRow("beyond the bound") << "<r" + many + "/>" << Finding::ManyAttributes;
    QTest::newRow("beyond, on an inner tag") << "<r><s/><t" + many + "></t></r>" << Finding::ManyAttributes;
    QTest::newRow("the bound on every tag") << ("<r" + attributes(Max) + ">")
                                                   + QByteArray("<s" + attributes(Max) + "/>").repeated(100) + "</r>"
                                            << Finding::None;
    QTest::newRow("namespace declarations count")
        << "<r" + attributes(Max + 1).replace(" a", " xmlns:a") + "/>" << Finding::ManyAttributes;
    QTest::newRow("single quotes") << "<r" + attributes(Max + 1, '\'') + "/>" << Finding::ManyAttributes;
    QTest::newRow("> and = in values") << "<r" + attributes(Max, '"', "=>=>'") + "/>" << Finding::None;
    QTest::newRow("> and = in values, beyond")
        << "<r" + attributes(Max + 1, '\'', "=>\"=") + "/>" << Finding::ManyAttributes;
    QTest::newRow("a comment opened in a value") << "<r a=\"<!--\"" + many + "/><!-- -->" << Finding::ManyAttributes;
    QTest::newRow("a comment's end in a value")
        << "<r><!-- <s a='--> --><t" + many + "/></r>" << Finding::ManyAttributes;
    QTest::newRow("odd blanks") << "<r" + attributes(Max + 1, '"', "1", "\r\n\t ").replace("=", "\n=\t") + "\n/>"
                                << Finding::ManyAttributes;
    QTest::newRow("no blanks between") << "<r a=\"1\"" + attributes(Max, '"', "1", "") + "/>" << Finding::ManyAttributes;
    QTest::newRow("in a comment") << "<r><!--<s" + many + "/>--></r>" << Finding::None;
    QTest::newRow("in a CDATA section") << "<r><![CDATA[<s" + many + "/>]]></r>" << Finding::None;
    QTest::newRow("in a processing instruction") << "<r><?p <s" + many + "/>?></r>" << Finding::None;
    QTest::newRow("a quote in a processing instruction")
        << "<r><?p \"?><s" + many + "/></r>" << Finding::ManyAttributes;
    QTest::newRow("a quote in a comment") << "<r><!-- ' --><s" + many + "/></r>" << Finding::ManyAttributes;
    QTest::newRow("a quote in text") << "<r>\"'<s" + many + "/></r>" << Finding::ManyAttributes;
    QTest::newRow("a quote in a CDATA section") << "<r><![CDATA[\"]]><s" + many + "/></r>" << Finding::ManyAttributes;
    QTest::newRow("the declaration's values")
        << "<?xml version=\"1.0\" encoding='UTF-8'?><r" + many + "/>" << Finding::ManyAttributes;
    QTest::newRow("many in the declaration")
        << "<?xml version=\"1.0\"" + QByteArray(" encoding=\"UTF-8\"").repeated(Max + 1) + "?><r/>" << Finding::None;
    QTest::newRow("unterminated comment") << "<r><!-- <s" + many + "/></r>" << Finding::None;
    QTest::newRow("unterminated value") << "<r a=\"<s" + many + "/></r>" << Finding::None;
    QTest::newRow("unterminated tag") << "<r" + many << Finding::ManyAttributes;
    QTest::newRow("a tag opened in a tag") << "<r a='1' <s" + many + "/>" << Finding::ManyAttributes;
    QTest::newRow("an end tag") << "<r></r" + many + ">" << Finding::ManyAttributes;
    QTest::newRow("document type") << QByteArray("<!DOCTYPE r><r/>") << Finding::DocumentType;
    QTest::newRow("attributes declared in a document type")
        << "<!DOCTYPE r [<!ATTLIST r" + QByteArray(" a CDATA #IMPLIED").repeated(1000) + ">]><r/>"
        << Finding::DocumentType;
    QTest::newRow("document type in a comment") << QByteArray("<!-- <!DOCTYPE r> --><r/>") << Finding::None;
    QTest::newRow("document type in lower case") << QByteArray("<!doctype r><r/>") << Finding::None;
    QTest::newRow("UTF-16") << utf16WithMark("<r" + many + "/>") << Finding::ManyAttributes;
    QTest::newRow("UTF-16 within the bound") << utf16WithMark("<r" + attributes(Max) + "/>") << Finding::None;
    QTest::newRow("nothing") << QByteArray() << Finding::None;
}

void TestXmlScan::findsWhatTheReaderWouldSee()
{
    QFETCH(QByteArray, xml);
    QFETCH(Finding, finding);
    const QString text = XmlScan::text(xml);
    QCOMPARE(XmlScan::scan(text), finding);
    const Reading seen = readerSees(text);
    if (finding == Finding::None) {
        QVERIFY2(seen.most <= Max, qPrintable(QString::number(seen.most)));
        QVERIFY(!seen.documentType);
    }
    if (seen.whole && seen.most <= Max && !seen.documentType)
        QCOMPARE(finding, Finding::None);
}

QTEST_GUILESS_MAIN(TestXmlScan)
#include "tst_xmlscan.moc"
