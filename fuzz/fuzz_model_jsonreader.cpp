// Feeds arbitrary bytes to the JSON reader and holds it against the toolkit's own reading of
// them. A small tokenizer of its own, written apart from the reader, walks every text the
// toolkit accepts and compares, object by object in document order, the number of keys the
// text names with the size of the toolkit's object. Where they differ the toolkit has lost a
// member (and the memory it held): the reader must have refused the text. Where they agree,
// no object names a key twice, no key holds U+FEFF or half of a surrogate pair, and the text
// holds no more values than the limit, the reader must take it and read what the toolkit
// reads; one value more than its limit, and it must refuse it for that.

#include "srcs/base/jsonreader.h"
#include "srcs/base/valuelimit.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZEL_HAVE_LSAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZEL_HAVE_LSAN 1
#endif

namespace {

// The reader's refusals are logged; only what ends a run is worth reading.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

const ValueLimit unbounded(lcFleet, "fuzzed document", std::numeric_limits<int>::max());

// A value of the text: an object with its members' keys, a list, or anything else.
struct Node
{
    enum Kind { Object, List, Scalar } kind = Scalar;
    QVector<QString> keys; // as the text spells them, decoded to UTF-16
    QVector<int> children; // the nodes of the members or entries, in the text's order
    bool oddKey = false; // a key holds U+FEFF or half of a surrogate pair
};

// Reads a text the toolkit has accepted, so it need not check what the toolkit checks.
class Tokenizer
{
public:
    explicit Tokenizer(const QByteArray &text)
        : m_p(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    // The nodes in document order: node 0 is the top-level value.
    QVector<Node> read()
    {
        value();
        return m_nodes;
    }

    int values() const { return m_values; }

private:
    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    int value()
    {
        space();
        const int index = m_nodes.size();
        m_nodes.append(Node());
        if (*m_p == '{' || *m_p == '[') {
            const bool object = *m_p == '{';
            m_nodes[index].kind = object ? Node::Object : Node::List;
            ++m_p;
            space();
            const char close = object ? '}' : ']';
            while (*m_p != close) {
                ++m_values;
                if (object) {
                    bool odd = false;
                    const QString key = string(&odd);
                    m_nodes[index].keys << key;
                    m_nodes[index].oddKey = m_nodes[index].oddKey || odd;
                    space();
                    ++m_p; // the colon
                }
                const int child = value();
                m_nodes[index].children << child;
                space();
                if (*m_p == ',') {
                    ++m_p;
                    space();
                }
            }
            ++m_p;
        } else if (*m_p == '"') {
            bool odd = false;
            string(&odd);
        } else {
            // A number, true, false or null.
            while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' && *m_p != '\t'
                   && *m_p != '\n' && *m_p != '\r')
                ++m_p;
        }
        return index;
    }

    // The string at the quote, as UTF-16; *odd when it holds U+FEFF or an unpaired surrogate.
    QString string(bool *odd)
    {
        ++m_p;
        QString units;
        while (*m_p != '"') {
            const uchar c = uchar(*m_p++);
            if (c == '\\') {
                const uchar e = uchar(*m_p++);
                static const char from[] = "bfnrt";
                static const char to[] = "\b\f\n\r\t";
                if (e == 'u') {
                    units += QChar(ushort(QByteArray(m_p, 4).toUInt(nullptr, 16)));
                    m_p += 4;
                } else if (e >= 0x80) {
                    // Read by the toolkit as a negative char: no character of Unicode.
                    *odd = true;
                    units += QChar(0xFFFD);
                } else if (const char *found = e ? strchr(from, e) : nullptr) {
                    units += QLatin1Char(to[found - from]);
                } else {
                    units += QLatin1Char(char(e));
                }
            } else if (c < 0x80) {
                units += QLatin1Char(char(c));
            } else {
                // Valid UTF-8, or the toolkit would not have taken the text.
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                uint point = c & (0x7F >> length);
                for (int k = 1; k < length; ++k)
                    point = point << 6 | (uchar(*m_p++) & 0x3F);
                if (point >= 0x10000) {
                    units += QChar(QChar::highSurrogate(point));
                    units += QChar(QChar::lowSurrogate(point));
                } else {
                    units += QChar(ushort(point));
                }
            }
        }
        ++m_p;
        for (int i = 0; i < units.size(); ++i) {
            const QChar unit = units.at(i);
            if (unit.unicode() == 0xFEFF)
                *odd = true;
            else if (unit.isHighSurrogate() && !(i + 1 < units.size() && units.at(i + 1).isLowSurrogate()))
                *odd = true;
            else if (unit.isLowSurrogate() && !(i > 0 && units.at(i - 1).isHighSurrogate()))
                *odd = true;
        }
        return units;
    }

    const char *m_p;
    const char *m_end;
    QVector<Node> m_nodes;
    int m_values = 0;
};

struct Findings
{
    bool lost = false; // an object of the toolkit has fewer or more members than the text names
    bool repeated = false; // an object names a key twice
    bool odd = false; // a key holds U+FEFF or half of a surrogate pair
};

// Compares the text's node with the toolkit's value, and goes down where they can be paired.
void compare(const QVector<Node> &nodes, int index, const QJsonValue &value, Findings *findings)
{
    const Node &node = nodes.at(index);
    findings->odd = findings->odd || node.oddKey;
    if (node.kind == Node::List) {
        const QJsonArray list = value.toArray();
        if (!value.isArray() || list.size() != node.children.size()) {
            findings->lost = true;
            return;
        }
        for (int i = 0; i < list.size(); ++i)
            compare(nodes, node.children.at(i), list.at(i), findings);
        return;
    }
    if (node.kind != Node::Object)
        return;
    const QJsonObject object = value.toObject();
    if (!value.isObject() || object.size() != node.keys.size()) {
        findings->lost = true;
        return;
    }
    QHash<QString, QJsonValue> members;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.insert(it.key(), it.value());
    QHash<QString, int> named;
    for (const QString &key : node.keys)
        named.insert(key, 0);
    if (named.size() != node.keys.size()) {
        findings->repeated = true;
        return;
    }
    // Where a key holds an odd character the toolkit's keys cannot be paired with the text's.
    if (node.oddKey)
        return;
    for (int i = 0; i < node.keys.size(); ++i) {
        const auto member = members.constFind(node.keys.at(i));
        if (member == members.constEnd()) {
            findings->lost = true;
            return;
        }
        compare(nodes, node.children.at(i), *member, findings);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));

    // The toolkit loses memory on a repeated key: that loss is known and not looked for here.
#ifdef ZEL_HAVE_LSAN
    __lsan_disable();
#endif
    QJsonParseError error;
    const QJsonDocument toolkit = QJsonDocument::fromJson(text, &error);
#ifdef ZEL_HAVE_LSAN
    __lsan_enable();
#endif

    const JsonReader::Result read = JsonReader::parse(text, unbounded);
    if (error.error != QJsonParseError::NoError) {
        if (read.isValid())
            qFatal("the reader took a text the toolkit refuses: %s", qPrintable(error.errorString()));
        return 0;
    }

    Tokenizer tokenizer(text);
    const QVector<Node> nodes = tokenizer.read();
    Findings findings;
    compare(nodes, 0, toolkit.isObject() ? QJsonValue(toolkit.object()) : QJsonValue(toolkit.array()), &findings);
    if (findings.lost && read.isValid())
        qFatal("the toolkit's objects differ from the text, and the reader took it");
    if (findings.repeated && read.isValid())
        qFatal("an object names a key twice, and the reader took it");
    if (findings.odd && read.isValid())
        qFatal("a key holds U+FEFF or half of a surrogate pair, and the reader took it");
    if (findings.lost || findings.repeated || findings.odd)
        return 0;
    if (!read.isValid())
        qFatal("the reader refused a sound text: %s", qPrintable(read.reason()));
    if (read.document() != toolkit)
        qFatal("the reader's document is not the toolkit's");

    // Exactly as many values as the limit allows are taken, one more are not.
    const int values = tokenizer.values();
    if (values > 0) {
        const ValueLimit exact(lcFleet, "fuzzed document", values);
        const ValueLimit below(lcFleet, "fuzzed document", values - 1);
        if (!JsonReader::parse(text, exact).isValid())
            qFatal("%d values refused by their own limit", values);
        if (JsonReader::parse(text, below).refusal() != JsonReader::Refusal::BeyondLimit)
            qFatal("%d values taken by a limit of %d", values, values - 1);
    }
    return 0;
}
