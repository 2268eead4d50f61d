// Feeds arbitrary bytes to the JSON reader and holds it against the toolkit's own reading of
// them. A small tokenizer of its own, written apart from the reader, walks every text the
// toolkit accepts and compares, object by object in document order, the number of keys the
// text names with the size of the toolkit's object. Where they differ the toolkit has lost a
// member (and the memory it held): the reader must have refused the text. Where they agree,
// no object names a key twice, no key holds U+FEFF, U+0000 or half of a surrogate pair, and
// the text holds no more values than the largest limit of a document, the reader must take
// it and read what the toolkit reads; one value more than its limit, and it must refuse it
// for that. A text the reader refuses for its keys must name a key twice or hold an odd one;
// the toolkit, which would lose memory on it, only tells whether a copy of it parses. Large
// texts are read one parse at a time, and their values counted only.

#include "srcs/base/jsonreader.h"
#include "srcs/base/valuelimit.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// As many values as the largest kind of document takes.
const ValueLimit largest(lcFleet, "fuzzed document", 1 << 19);

// A text up to this size is compared with the toolkit's reading object by object, and the
// reader's document with the toolkit's. Of a larger one, such as a benchmark's document of a
// hundred megabytes, only its values are counted: the decoded keys and two parses held at
// once would take several times its size.
const int ComparedBytes = 4 << 20;

// An object or list of the text, with its members' keys.
struct Node
{
    bool object = false;
    QVector<QString> keys; // as the text spells them, decoded to UTF-16
    QVector<int> children; // the nodes of the members or entries, in the text's order; -1 for
                           // a value that is neither object nor list
    bool oddKey = false; // a key holds U+FEFF, U+0000 or half of a surrogate pair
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

    // The nodes in document order: node 0 is the top-level object or list.
    QVector<Node> read()
    {
        start();
        value();
        return m_nodes;
    }

    // Every list entry and object member, without reading what the strings hold.
    int count()
    {
        m_counting = true;
        start();
        value();
        return m_values;
    }

private:
    // The toolkit passes over a byte-order mark before the text.
    void start()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0)
            m_p += 3;
    }

    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    int value()
    {
        space();
        if (*m_p == '{' || *m_p == '[') {
            const bool object = *m_p == '{';
            const int index = m_counting ? -1 : m_nodes.size();
            if (!m_counting) {
                m_nodes.append(Node());
                m_nodes[index].object = object;
            }
            ++m_p;
            space();
            const char close = object ? '}' : ']';
            while (*m_p != close) {
                ++m_values;
                if (object) {
                    bool odd = false;
                    const QString key = string(&odd);
                    if (!m_counting) {
                        m_nodes[index].keys << key;
                        m_nodes[index].oddKey = m_nodes[index].oddKey || odd;
                    }
                    space();
                    ++m_p; // the colon
                }
                const int child = value();
                if (!m_counting)
                    m_nodes[index].children << child;
                space();
                if (*m_p == ',') {
                    ++m_p;
                    space();
                }
            }
            ++m_p;
            return index;
        }
        if (*m_p == '"') {
            bool odd = false;
            string(&odd);
        } else {
            // A number, true, false or null.
            while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' && *m_p != '\t'
                   && *m_p != '\n' && *m_p != '\r')
                ++m_p;
        }
        return -1;
    }

    // The string at the quote, as UTF-16; *odd when it holds U+FEFF, U+0000 or an unpaired
    // surrogate.
    QString string(bool *odd)
    {
        ++m_p;
        if (m_counting) {
            while (*m_p != '"')
                m_p += *m_p == '\\' ? 2 : 1;
            ++m_p;
            return QString();
        }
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
            if (unit.unicode() == 0xFEFF || unit.unicode() == 0)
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
    bool m_counting = false;
};

struct Findings
{
    bool lost = false; // an object of the toolkit has fewer or more members than the text names
    bool repeated = false; // an object names a key twice
    bool odd = false; // a key holds U+FEFF, U+0000 or half of a surrogate pair
};

// Compares the text's node with the toolkit's value, and goes down where they can be paired.
void compare(const QVector<Node> &nodes, int index, const QJsonValue &value, Findings *findings)
{
    if (index < 0) {
        if (value.isObject() || value.isArray())
            findings->lost = true;
        return;
    }
    const Node &node = nodes.at(index);
    findings->odd = findings->odd || node.oddKey;
    if (!node.object) {
        const QJsonArray list = value.toArray();
        if (!value.isArray() || list.size() != node.children.size()) {
            findings->lost = true;
            return;
        }
        for (int i = 0; i < list.size(); ++i)
            compare(nodes, node.children.at(i), list.at(i), findings);
        return;
    }
    const QJsonObject object = value.toObject();
    if (!value.isObject() || object.size() != node.keys.size()) {
        findings->lost = true;
        return;
    }
    // Sorted here, not hashed: the keys may have been made to collide in the toolkit's hash.
    QVector<QString> named = node.keys;
    std::sort(named.begin(), named.end());
    if (std::adjacent_find(named.cbegin(), named.cend()) != named.cend()) {
        findings->repeated = true;
        return;
    }
    // Where a key holds an odd character the toolkit's keys cannot be paired with the text's.
    if (node.oddKey)
        return;
    // The toolkit's members by key, in an order of their own: the toolkit's is not consistent
    // for characters beyond U+FFFF, so its own search may miss a key it holds.
    using Member = QPair<QString, QJsonValue>;
    QVector<Member> members;
    members.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.append({it.key(), it.value()});
    const auto byKey = [](const Member &a, const Member &b) { return a.first < b.first; };
    std::sort(members.begin(), members.end(), byKey);
    for (int i = 0; i < node.keys.size(); ++i) {
        const Member wanted{node.keys.at(i), QJsonValue()};
        const auto member = std::lower_bound(members.cbegin(), members.cend(), wanted, byKey);
        if (member == members.cend() || member->first != wanted.first) {
            findings->lost = true;
            return;
        }
        compare(nodes, node.children.at(i), member->second, findings);
    }
}

// Whether an object names a key twice or a key holds an odd character, from the text alone.
Findings keyFindings(const QVector<Node> &nodes)
{
    Findings findings;
    for (const Node &node : nodes) {
        findings.odd = findings.odd || node.oddKey;
        QVector<QString> named = node.keys;
        std::sort(named.begin(), named.end());
        findings.repeated = findings.repeated || std::adjacent_find(named.cbegin(), named.cend()) != named.cend();
    }
    return findings;
}

// A refusal for what a key holds or for a key named twice.
bool keyRefusal(JsonReader::Refusal refusal)
{
    using JsonReader::Refusal;
    return refusal == Refusal::RepeatedKey || refusal == Refusal::ByteOrderMark || refusal == Refusal::LoneSurrogate
           || refusal == Refusal::NullCharacter;
}

// The text with a mark of its own at the start of every string: no two keys are one for the
// toolkit any more, so it loses nothing on the copy. Each mark is a tilde and letters that
// are no hex digits, between two characters of a string, which changes no escape and no
// UTF-8 sequence: the toolkit refuses the copy exactly when it refuses the text. (Strings are
// found as the toolkit finds them up to its first fault; a mark after it, even outside a
// string, leaves the copy refused.)
QByteArray markedStrings(const QByteArray &text)
{
    QByteArray copy;
    copy.reserve(2 * text.size() + 16);
    bool inString = false;
    uint marks = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        copy += c;
        if (inString && c == '\\' && i + 1 < text.size()) {
            copy += text.at(++i);
        } else if (c == '"') {
            inString = !inString;
            if (inString) {
                copy += '~';
                for (uint k = marks++;; k >>= 4) {
                    copy += char('g' + (k & 15));
                    if (k < 16)
                        break;
                }
            }
        }
    }
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    // Read in place: the input may be large, and nothing keeps it.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    // The toolkit loses memory on a key it reads twice, for good where the first member's value
    // is an object or a list (about 100 to 160 bytes each time): fed every such text, a run of
    // millions of inputs kept tens of megabytes of it. Where the reader refuses a text for its
    // keys, the toolkit reads the copy with marked strings instead, only to learn whether the
    // text parses, and the text's own keys are held against the refusal.
    JsonReader::Result read = JsonReader::parse(text, largest);
    const bool taken = read.isValid();
    const QString reason = read.reason();
    // A large text's document is not held beside the toolkit's.
    if (text.size() > ComparedBytes)
        read = JsonReader::Result();
    if (keyRefusal(read.refusal()) && text.size() <= ComparedBytes) {
        QJsonParseError error;
        QJsonDocument::fromJson(markedStrings(text), &error);
        if (error.error != QJsonParseError::NoError || Tokenizer(text).count() > largest.values())
            return 0;
        const QVector<Node> nodes = Tokenizer(text).read();
        const Findings findings = keyFindings(nodes);
        if (!findings.repeated && !findings.odd)
            qFatal("the reader refused a text with sound keys for its keys");
        return 0;
    }

    // Elsewhere the toolkit reads no key twice, unless the reader is wrong, which the
    // comparison below finds: the sanitizer is not to report the loss before it.
    // What is learnt of its reading is kept; its document only for a small text.
    QJsonParseError error;
    int values = 0;
    Findings findings;
    QJsonDocument toolkit;
    {
#ifdef ZEL_HAVE_LSAN
        __lsan_disable();
#endif
        const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
#ifdef ZEL_HAVE_LSAN
        __lsan_enable();
#endif
        if (error.error == QJsonParseError::NoError) {
            values = Tokenizer(text).count();
            if (values <= largest.values() && text.size() <= ComparedBytes) {
                const QVector<Node> nodes = Tokenizer(text).read();
                if (nodes.isEmpty())
                    qFatal("the tokenizer found no object or list in a text the toolkit took");
                compare(nodes, 0, parsed.isObject() ? QJsonValue(parsed.object()) : QJsonValue(parsed.array()),
                        &findings);
            }
        }
        if (text.size() <= ComparedBytes)
            toolkit = parsed;
    }

    if (taken && text.size() <= ComparedBytes && read.document() != toolkit)
        qFatal("the reader's document is not the toolkit's");
    if (error.error != QJsonParseError::NoError) {
        if (taken)
            qFatal("the reader took a text the toolkit refuses: %s", qPrintable(error.errorString()));
        return 0;
    }
    if (values > largest.values()) {
        if (taken)
            qFatal("%d values taken by a limit of %d", values, largest.values());
        return 0;
    }
    if (findings.lost && taken)
        qFatal("the toolkit's objects differ from the text, and the reader took it");
    if (findings.repeated && taken)
        qFatal("an object names a key twice, and the reader took it");
    if (findings.odd && taken)
        qFatal("a key holds U+FEFF, U+0000 or half of a surrogate pair, and the reader took it");
    if (findings.lost || findings.repeated || findings.odd || text.size() > ComparedBytes)
        return 0;
    if (!taken)
        qFatal("the reader refused a sound text: %s", qPrintable(reason));

    // Exactly as many values as the limit allows are taken, one more are not.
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
