#include "srcs/base/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace JsonReader {

namespace {

bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The toolkit's parser refuses a document nested deeper than this ("too deeply nested
// document"); found by trying it, as it is not part of its interface. The scan below refuses
// the same documents before it keeps anything per level.
constexpr int MaxNesting = 1024;

// What the toolkit reads of a key, shown in a refusal: enough to find it, never the whole
// key a peer may have made megabytes long.
constexpr int ShownKeyUnits = 40;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

int hexValue(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 units the toolkit's parser decodes from a string's bytes (between its quotes),
// one at a time, straight from the document: escapes decoded, UTF-8 decoded, a code point
// beyond U+FFFF as its surrogate pair. Bytes the parser refuses (broken UTF-8, a broken \u
// escape) yield some unit and are passed by at least one byte: such a document does not
// parse in any case.
class KeyUnits
{
public:
    KeyUnits(const char *begin, const char *end)
        : m_p(reinterpret_cast<const uchar *>(begin))
        , m_end(reinterpret_cast<const uchar *>(end))
    {
    }

    bool atEnd() const { return m_pending < 0 && m_p >= m_end; }

    char16_t next()
    {
        if (m_pending >= 0) {
            const char16_t unit = char16_t(m_pending);
            m_pending = -1;
            return unit;
        }
        const uchar c = *m_p++;
        if (c == '\\')
            return escaped();
        if (c < 0x80)
            return c;
        return utf8(c);
    }

private:
    char16_t escaped()
    {
        if (m_p >= m_end)
            return '\\';
        const uchar e = *m_p++;
        switch (e) {
        case 'b':
            return 0x08;
        case 'f':
            return 0x0c;
        case 'n':
            return 0x0a;
        case 'r':
            return 0x0d;
        case 't':
            return 0x09;
        case 'u': {
            if (m_end - m_p < 4)
                return 'u';
            int unit = 0;
            for (int digit = 0; digit < 4; ++digit) {
                const int value = hexValue(m_p[digit]);
                if (value < 0)
                    return 'u';
                unit = unit << 4 | value;
            }
            m_p += 4;
            return char16_t(unit);
        }
        default:
            // Any other escape stands for its byte. The parser reads a byte beyond ASCII as a
            // negative char, a code point beyond U+10FFFF, of which it keeps these two units.
            if (e < 0x80)
                return e;
            m_pending = 0xDF00 + e;
            return 0xD7BF;
        }
    }

    char16_t utf8(uchar lead)
    {
        int length = 0;
        char32_t point = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80; // not overlong
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // not beyond U+10FFFF
        } else {
            return 0xFFFD;
        }
        if (m_end - m_p < length - 1 || m_p[0] < low || m_p[0] > high)
            return 0xFFFD;
        for (int k = 0; k < length - 1; ++k) {
            if ((m_p[k] & 0xC0) != 0x80)
                return 0xFFFD;
            point = point << 6 | (m_p[k] & 0x3F);
        }
        m_p += length - 1;
        if (point < 0x10000)
            return char16_t(point);
        m_pending = 0xDC00 + ((point - 0x10000) & 0x3FF);
        return char16_t(0xD800 + ((point - 0x10000) >> 10));
    }

    const uchar *m_p;
    const uchar *m_end;
    int m_pending = -1; // the low surrogate of a pair whose high one was given
};

// A key of an object: where its text lies between its quotes, and whether it is plain ASCII
// without escapes (nearly every key of a real document), which compares as bytes.
struct Key
{
    int begin;
    int end;
    bool plain;
};

// Orders keys by the units the toolkit decodes from them, without a decoded copy: each
// comparison costs at most the shorter key's bytes.
class KeyOrder
{
public:
    explicit KeyOrder(const char *document)
        : m_document(document)
    {
    }

    int compare(const Key &a, const Key &b)
    {
        ++m_comparisons;
        if (a.plain && b.plain) {
            const int common = std::min(a.end - a.begin, b.end - b.begin);
            const int order = std::memcmp(m_document + a.begin, m_document + b.begin, size_t(common));
            if (order != 0)
                return order;
            return (a.end - a.begin) - (b.end - b.begin);
        }
        KeyUnits x(m_document + a.begin, m_document + a.end);
        KeyUnits y(m_document + b.begin, m_document + b.end);
        while (!x.atEnd() && !y.atEnd()) {
            const char16_t u = x.next();
            const char16_t v = y.next();
            if (u != v)
                return u < v ? -1 : 1;
        }
        return int(!x.atEnd()) - int(!y.atEnd());
    }

    // Sorts [first, last) by a merge sort, bottom up: each pass merges runs of twice the
    // length, outputs every key once, and there are log2 of their count passes, whatever the
    // keys.
    void sort(Key *first, Key *last)
    {
        const size_t count = size_t(last - first);
        if (count < 2)
            return;
        m_scratch.resize(count);
        Key *from = first;
        Key *to = m_scratch.data();
        for (size_t width = 1; width < count; width *= 2) {
            for (size_t begin = 0; begin < count; begin += 2 * width) {
                const size_t middle = std::min(begin + width, count);
                const size_t end = std::min(begin + 2 * width, count);
                size_t i = begin;
                size_t j = middle;
                size_t out = begin;
                while (i < middle && j < end)
                    to[out++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
                while (i < middle)
                    to[out++] = from[i++];
                while (j < end)
                    to[out++] = from[j++];
            }
            std::swap(from, to);
        }
        if (from != first)
            std::copy(from, from + count, first);
    }

    quint64 comparisons() const { return m_comparisons; }

private:
    const char *m_document;
    std::vector<Key> m_scratch;
    quint64 m_comparisons = 0;
};

// Whether bytes [from, to) are all ASCII.
bool isAscii(const char *bytes, int from, int to)
{
    uchar any = 0;
    for (int k = from; k < to; ++k)
        any |= uchar(bytes[k]);
    return any < 0x80;
}

// What a string holds that matters to the scan.
struct StringBytes
{
    bool escaped = false; // it holds an escape
    bool ascii = true; // it holds only ASCII bytes
};

// Passes over the string that starts at the quote at `i` and leaves `i` after its closing
// quote. False when it is not closed. A string may be a hundred megabytes long: the quote and
// the escapes are looked for a block at a time, each byte once.
bool skipString(const char *bytes, int size, int &i, StringBytes *string)
{
    *string = StringBytes();
    int quote = -1;
    for (++i;;) {
        if (quote < i) {
            const void *found = i < size ? std::memchr(bytes + i, '"', size_t(size - i)) : nullptr;
            if (!found)
                return false;
            quote = int(static_cast<const char *>(found) - bytes);
        }
        const void *backslash = std::memchr(bytes + i, '\\', size_t(quote - i));
        const int end = backslash ? int(static_cast<const char *>(backslash) - bytes) : quote;
        string->ascii = string->ascii && isAscii(bytes, i, end);
        if (!backslash) {
            i = quote + 1;
            return true;
        }
        // The escaped byte may be the quote found, which then closes nothing.
        string->escaped = true;
        string->ascii = string->ascii && end + 1 < size && uchar(bytes[end + 1]) < 0x80;
        i = end + 2;
        if (i > size)
            return false;
    }
}

// What a key holds that the toolkit does not read the same way everywhere.
enum class KeyFault { None, ByteOrderMark, LoneSurrogate, NullCharacter };

// A U+FEFF: the toolkit's UTF-8 decoding drops it at the start of a text in some places and
// keeps it in others, so two keys it tells apart in one place are one key in another (and
// the other way round). A surrogate without its partner: the toolkit compares it as itself
// with a key it decoded from escapes, but as U+FFFD with one it decoded from UTF-8. A U+0000
// written as such: the toolkit compares two such keys of one length only up to it, so
// {"\0a":1,"\0b":2} is one key twice; it is refused escaped too. Without escapes, a surrogate
// is broken UTF-8, which the parser refuses, and the mark is its three bytes.
KeyFault keyFault(const char *begin, const char *end, const StringBytes &string)
{
    if (!string.escaped) {
        static const char mark[] = "\xef\xbb\xbf";
        if (std::memchr(begin, 0, size_t(end - begin)))
            return KeyFault::NullCharacter;
        if (!string.ascii && std::search(begin, end, mark, mark + 3) != end)
            return KeyFault::ByteOrderMark;
        return KeyFault::None;
    }
    KeyUnits units(begin, end);
    bool expectLow = false;
    while (!units.atEnd()) {
        const char16_t unit = units.next();
        if (unit == 0)
            return KeyFault::NullCharacter;
        if (unit == 0xFEFF)
            return KeyFault::ByteOrderMark;
        if (expectLow != isLowSurrogate(unit))
            return KeyFault::LoneSurrogate;
        expectLow = isHighSurrogate(unit);
    }
    return expectLow ? KeyFault::LoneSurrogate : KeyFault::None;
}

// The start of a key as the toolkit reads it, for a refusal.
QString shownKey(const char *document, const Key &key)
{
    KeyUnits units(document + key.begin, document + key.end);
    QString shown;
    while (!units.atEnd() && shown.size() < ShownKeyUnits)
        shown += QChar(units.next());
    if (units.atEnd())
        return shown;
    if (isHighSurrogate(shown.back().unicode()))
        shown.chop(1);
    return shown + QStringLiteral("...");
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

struct Scan
{
    Refusal refusal = Refusal::None;
    QString key; // the key found twice, as shown
    quint64 comparisons = 0;
};

// Whether the document holds more values than `maxValues` (every list entry and every member
// of an object; the top-level value is none), a key that an object names twice or that the
// toolkit does not read the same way everywhere, or nesting beyond the parser's limit. The
// toolkit's parser loses memory on a repeated key, so a peer could grow the console without
// bound by sending them, and it takes about twenty times a document's bytes for its values.
// Nesting beyond the parser's limit is refused first, and an object's keys are kept as their
// place in the document (12 bytes each, twice while an object's keys are sorted, for the
// objects still open), so the scan's memory stays a small multiple of the values it lets
// through. It stops as soon as the values pass their limit: a refused document costs the
// bytes up to there.
Scan scanDocument(const QByteArray &json, int maxValues)
{
    struct Level
    {
        bool object;
        bool expectKey; // an object's next string is a key
        bool empty; // an array whose first entry has not begun
        size_t firstKey; // this object's keys are keys[firstKey...]
    };
    const char *const bytes = json.constData();
    const int size = json.size();
    std::vector<Level> levels;
    std::vector<Key> keys;
    KeyOrder order(bytes);
    Scan scan;
    int values = 0;
    // Sorts the keys of the object that closes and compares neighbours.
    const auto close = [&]() {
        const Level level = levels.back();
        levels.pop_back();
        if (!level.object || keys.size() - level.firstKey < 2) {
            keys.resize(std::min(keys.size(), level.firstKey));
            return false;
        }
        Key *const first = keys.data() + level.firstKey;
        Key *const last = keys.data() + keys.size();
        order.sort(first, last);
        for (Key *k = first; k + 1 < last; ++k) {
            if (order.compare(k[0], k[1]) == 0) {
                scan.key = shownKey(bytes, k[0]);
                return true;
            }
        }
        keys.resize(level.firstKey);
        return false;
    };
    const auto refuse = [&](Refusal refusal) {
        scan.refusal = refusal;
        scan.comparisons = order.comparisons();
        return scan;
    };
    for (int i = 0; i < size;) {
        const char c = bytes[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (!levels.empty() && close())
                return refuse(Refusal::RepeatedKey);
            ++i;
            continue;
        }
        Level *level = levels.empty() ? nullptr : &levels.back();
        if (c == ',') {
            // In a list, each comma begins an entry.
            if (level && level->object)
                level->expectKey = true;
            else if (level && ++values > maxValues)
                return refuse(Refusal::BeyondLimit);
            ++i;
            continue;
        }
        if (level && !level->object && level->empty) {
            level->empty = false;
            if (++values > maxValues)
                return refuse(Refusal::BeyondLimit);
        }
        if (c == '"') {
            // Only keys are kept; a value's text is just passed over.
            const bool isKey = level && level->object && level->expectKey;
            const int open = i;
            StringBytes string;
            if (!skipString(bytes, size, i, &string))
                return refuse(Refusal::None); // the parser refuses it
            if (isKey) {
                level->expectKey = false;
                // Each member of an object is a value.
                if (++values > maxValues)
                    return refuse(Refusal::BeyondLimit);
                const Key key{open + 1, i - 1, string.ascii && !string.escaped};
                switch (keyFault(bytes + key.begin, bytes + key.end, string)) {
                case KeyFault::ByteOrderMark:
                    return refuse(Refusal::ByteOrderMark);
                case KeyFault::LoneSurrogate:
                    return refuse(Refusal::LoneSurrogate);
                case KeyFault::NullCharacter:
                    return refuse(Refusal::NullCharacter);
                case KeyFault::None:
                    break;
                }
                keys.push_back(key);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) >= MaxNesting)
                return refuse(Refusal::TooDeep);
            levels.push_back(Level{c == '{', c == '{', c == '[', keys.size()});
        }
        ++i;
    }
    while (!levels.empty()) {
        if (close())
            return refuse(Refusal::RepeatedKey);
    }
    return refuse(Refusal::None);
}

} // namespace

Result::Result(const QJsonDocument &document, quint64 keyComparisons)
    : m_document(document)
    , m_refusal(Refusal::None)
    , m_keyComparisons(keyComparisons)
{
}

Result::Result(Refusal refusal, const QString &reason, quint64 keyComparisons)
    : m_refusal(refusal)
    , m_reason(reason)
    , m_keyComparisons(keyComparisons)
{
}

Result parse(const QByteArray &bytes, const ValueLimit &limit)
{
    const Scan scan = scanDocument(bytes, limit.values());
    const auto refused = [&](const QString &fault) {
        return Result(scan.refusal, limit.refuse(fault), scan.comparisons);
    };
    switch (scan.refusal) {
    case Refusal::TooDeep:
        return refused(QStringLiteral("is nested deeper than %1 levels").arg(MaxNesting));
    case Refusal::RepeatedKey:
        return refused(QStringLiteral("names the key \"%1\" twice in one object").arg(scan.key));
    case Refusal::ByteOrderMark:
        return refused(QStringLiteral("holds a byte-order mark (U+FEFF) in a key"));
    case Refusal::LoneSurrogate:
        return refused(QStringLiteral("holds half of a surrogate pair in a key"));
    case Refusal::NullCharacter:
        return refused(QStringLiteral("holds U+0000 in a key"));
    case Refusal::BeyondLimit:
        return refused(QStringLiteral("holds more than %1 values").arg(limit.values()));
    case Refusal::None:
    case Refusal::DoesNotParse:
        break;
    }
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result(Refusal::DoesNotParse, parseError.errorString(), scan.comparisons);
    return Result(parsed, scan.comparisons);
}

Result parseObject(const QByteArray &bytes, const ValueLimit &limit)
{
    const Result result = parse(bytes, limit);
    if (result.isValid() && !result.document().isObject())
        return Result(Refusal::DoesNotParse, QStringLiteral("the document is not a JSON object"),
                      result.keyComparisons());
    return result;
}

int toInt(const QVariant &value, int missing)
{
    if (!value.isValid())
        return missing;
    if (!isNumber(value))
        return 0;
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(number);
}

int toInt(const QJsonValue &value, int missing)
{
    return toInt(value.toVariant(), missing);
}

double toDouble(const QVariant &value)
{
    if (!isNumber(value))
        return 0;
    const double number = value.toDouble();
    return std::isfinite(number) ? number : 0;
}

double toDouble(const QJsonValue &value)
{
    return toDouble(value.toVariant());
}

bool toBool(const QVariant &value)
{
    return value.userType() == QMetaType::Bool && value.toBool();
}

bool toBool(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QString toString(const QVariant &value)
{
    return value.userType() == QMetaType::QString ? value.toString() : QString();
}

QString toString(const QJsonValue &value)
{
    return value.toString();
}

} // namespace JsonReader
