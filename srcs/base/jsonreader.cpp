#include "srcs/base/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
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

// The value of each byte as a hex digit; -1 for none.
constexpr std::array<signed char, 256> hexValues()
{
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[size_t(c)] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    return values;
}
constexpr std::array<signed char, 256> HexValues = hexValues();

// Writes the UTF-8 of a code point at `out` and returns the end.
char *writeUtf8(char *out, char32_t point)
{
    if (point < 0x80) {
        *out++ = char(point);
    } else if (point < 0x800) {
        *out++ = char(0xC0 | point >> 6);
        *out++ = char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out++ = char(0xE0 | point >> 12);
        *out++ = char(0x80 | (point >> 6 & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    } else {
        *out++ = char(0xF0 | point >> 18);
        *out++ = char(0x80 | (point >> 12 & 0x3F));
        *out++ = char(0x80 | (point >> 6 & 0x3F));
        *out++ = char(0x80 | (point & 0x3F));
    }
    return out;
}

// How many leading bytes of `a` and `b`, of `size` each at most, are the same.
int commonLength(const char *a, const char *b, int size)
{
    if (std::memcmp(a, b, size_t(size)) == 0)
        return size;
    int common = 0;
    for (quint64 x, y; common + 8 <= size; common += 8) {
        std::memcpy(&x, a + common, 8);
        std::memcpy(&y, b + common, 8);
        if (x != y)
            break;
    }
    while (a[common] == b[common])
        ++common;
    return common;
}

// A key of an object as the UTF-8 of the code points the toolkit reads of it: a key without
// escapes is its text in the document, between its quotes; one with escapes is decoded into
// the scan's buffer (surrogate pairs joined), no longer than its text. Two keys are one for
// the toolkit exactly when their bytes are the same: its UTF-16 units and the code points
// tell apart the same keys, as the keys with half of a surrogate pair are refused.
struct Key
{
    int begin;
    int end;
    bool decoded; // in the buffer, not in the document
};

// Orders keys by their bytes, that is by code point, whatever their script or spelling: each
// comparison costs at most the shorter key's bytes, less those that all keys of the object
// share.
class KeyOrder
{
public:
    KeyOrder(const char *document, const std::string &decoded)
        : m_document(document)
        , m_decoded(decoded)
    {
    }

    const char *bytesOf(const Key &key) const { return (key.decoded ? m_decoded.data() : m_document) + key.begin; }

    // Sorts [first, last) and returns the first of two keys that are one; nullptr for none.
    const Key *findRepeated(Key *first, Key *last)
    {
        if (last - first < 2)
            return nullptr;
        m_skip = commonPrefix(first, last);
        sort(first, last);
        for (const Key *k = first; k + 1 < last; ++k) {
            if (compare(k[0], k[1]) == 0)
                return k;
        }
        return nullptr;
    }

    quint64 comparisons() const { return m_comparisons; }

private:
    int compare(const Key &a, const Key &b)
    {
        ++m_comparisons;
        const int aSize = a.end - a.begin - m_skip;
        const int bSize = b.end - b.begin - m_skip;
        const int order = std::memcmp(bytesOf(a) + m_skip, bytesOf(b) + m_skip, size_t(std::min(aSize, bSize)));
        if (order != 0)
            return order;
        return aSize - bSize;
    }

    // The leading bytes all keys of [first, last) share, found in one pass over them.
    int commonPrefix(const Key *first, const Key *last) const
    {
        const char *const head = bytesOf(*first);
        int common = first->end - first->begin;
        for (const Key *k = first + 1; k != last && common > 0; ++k)
            common = commonLength(head, bytesOf(*k), std::min(common, k->end - k->begin));
        return common;
    }

    // Sorts [first, last) by a merge sort, bottom up: each pass merges runs of twice the
    // length, outputs every key once, and there are log2 of their count passes, whatever the
    // keys.
    void sort(Key *first, Key *last)
    {
        const size_t count = size_t(last - first);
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

    const char *m_document;
    const std::string &m_decoded;
    std::vector<Key> m_scratch;
    int m_skip = 0; // the leading bytes of the keys being sorted that all of them share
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

// The first backslash in [p, end); nullptr for none. Escapes often stand a few bytes apart,
// as in a text of \u escapes, where a search would cost more than a look at the bytes
// between them.
const char *nextBackslash(const char *p, const char *end)
{
    for (const char *near = std::min(p + 16, end); p < near; ++p) {
        if (*p == '\\')
            return p;
    }
    return p < end ? static_cast<const char *>(std::memchr(p, '\\', size_t(end - p))) : nullptr;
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
        const char *backslash = nextBackslash(bytes + i, bytes + quote);
        const int end = backslash ? int(backslash - bytes) : quote;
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
// {"\0a":1,"\0b":2} is one key twice; it is refused escaped too.
//
// The fault of a key without escapes. A surrogate is broken UTF-8 there, which the parser
// refuses, and the mark is its three bytes.
KeyFault plainKeyFault(const char *begin, const char *end, bool ascii)
{
    if (std::memchr(begin, 0, size_t(end - begin)))
        return KeyFault::NullCharacter;
    if (ascii)
        return KeyFault::None;
    for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, 0xEF, size_t(end - p)))); ++p) {
        if (end - p >= 3 && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF)
            return KeyFault::ByteOrderMark;
    }
    return KeyFault::None;
}

// The unit of the four hex digits at `p`; -1 when they are none.
int hexUnit(const char *p)
{
    int unit = 0;
    for (int digit = 0; digit < 4; ++digit) {
        const int value = HexValues[uchar(p[digit])];
        if (value < 0)
            return -1;
        unit = unit << 4 | value;
    }
    return unit;
}

// The fault of a key with escapes; without one, the code points the toolkit reads of it are
// appended to `decoded` as UTF-8 (never more bytes than the key's text), so that no
// comparison of the sort decodes. Text between escapes is copied as it is. Bytes the parser
// refuses (broken UTF-8, a broken \u escape) yield some bytes: such a document does not
// parse in any case.
KeyFault decodeKey(const char *begin, const char *end, std::string &decoded)
{
    const size_t start = decoded.size();
    decoded.resize(start + size_t(end - begin));
    char *out = &decoded[start];
    const auto finish = [&](KeyFault fault) {
        decoded.resize(fault == KeyFault::None ? size_t(out - decoded.data()) : start);
        return fault;
    };
    int high = -1; // of a pair whose low surrogate must come next
    for (const char *p = begin; p < end;) {
        const char *escape = nextBackslash(p, end);
        if (!escape)
            escape = end;
        if (escape > p) {
            if (high >= 0)
                return finish(KeyFault::LoneSurrogate);
            const KeyFault fault = plainKeyFault(p, escape, isAscii(p, 0, int(escape - p)));
            if (fault != KeyFault::None)
                return finish(fault);
            std::memcpy(out, p, size_t(escape - p));
            out += escape - p;
            p = escape;
            continue;
        }
        // At an escape: what it stands for. A key's last byte is never a lone backslash, which
        // would have escaped its quote.
        const char escaped = escape + 1 < end ? escape[1] : '\\';
        p = std::min(escape + 2, end);
        int unit = -1;
        switch (escaped) {
        case 'b':
            unit = 0x08;
            break;
        case 'f':
            unit = 0x0c;
            break;
        case 'n':
            unit = 0x0a;
            break;
        case 'r':
            unit = 0x0d;
            break;
        case 't':
            unit = 0x09;
            break;
        case 'u':
            unit = end - p >= 4 ? hexUnit(p) : -1;
            if (unit < 0)
                unit = 'u'; // broken
            else
                p += 4;
            break;
        default:
            // Any other escape stands for its byte. The parser reads a byte beyond ASCII as a
            // negative char, a code point beyond U+10FFFF, of which it keeps two units: the
            // second a low surrogate without its high one.
            unit = uchar(escaped);
            if (unit >= 0x80)
                return finish(KeyFault::LoneSurrogate);
            break;
        }
        if (unit == 0)
            return finish(KeyFault::NullCharacter);
        if (unit == 0xFEFF)
            return finish(KeyFault::ByteOrderMark);
        if ((high >= 0) != isLowSurrogate(char16_t(unit)))
            return finish(KeyFault::LoneSurrogate);
        if (isHighSurrogate(char16_t(unit))) {
            high = unit;
        } else if (high >= 0) {
            out = writeUtf8(out, 0x10000 + (char32_t(high - 0xD800) << 10) + char32_t(unit - 0xDC00));
            high = -1;
        } else {
            out = writeUtf8(out, char32_t(unit));
        }
    }
    return finish(high >= 0 ? KeyFault::LoneSurrogate : KeyFault::None);
}

// The start of a key as the toolkit reads it, for a refusal, from its UTF-8.
QString shownKey(const char *key, int size)
{
    // A unit takes at most three bytes (a pair four): these hold the units shown and one more.
    const int enough = (ShownKeyUnits + 1) * 3;
    QString shown = QString::fromUtf8(key, std::min(size, enough));
    if (size <= enough && shown.size() <= ShownKeyUnits)
        return shown;
    shown.truncate(ShownKeyUnits);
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
    Refusal refusal = Refusal::None; // None: the toolkit's parser decides
    QString key; // the key found twice, as shown
    quint64 comparisons = 0;
};

// Whether the document holds more values than the limit allows (every list entry and every
// member of an object; the top-level value is none), more entries in the list it caps, a key
// that an object names twice or that the toolkit does not read the same way everywhere, or
// nesting beyond the parser's limit. The toolkit's parser loses memory on a repeated key, so
// a peer could grow the console without bound by sending them, and it takes about twenty
// times a document's bytes for its values. Nesting beyond the parser's limit is refused
// first, and an object's keys are kept as their place in the document (12 bytes each, twice
// while an object's keys are sorted, for the objects still open) and, for those with an
// escape, their decoded bytes, never more than their text: the scan's memory stays a small
// multiple of the values it lets through. It stops as soon as the values or the entries pass
// their limit: a refused document costs the bytes up to there.
Scan scanDocument(const QByteArray &json, const ValueLimit &limit)
{
    struct Level
    {
        bool object;
        bool expectKey; // an object's next string is a key
        bool empty; // an array whose first entry has not begun
        bool capped; // the list whose entries the limit caps
        size_t firstKey; // this object's keys are keys[firstKey...]
        size_t firstDecoded; // and those decoded, in decoded[firstDecoded...]
    };
    const char *const bytes = json.constData();
    const int size = json.size();
    const int maxValues = limit.values();
    const int maxEntries = limit.entries();
    const char *const cappedList = limit.cappedList();
    const int cappedListSize = cappedList ? int(std::strlen(cappedList)) : -1;
    std::vector<Level> levels;
    std::vector<Key> keys;
    std::string decoded;
    KeyOrder order(bytes, decoded);
    Scan scan;
    int values = 0;
    int entries = 0; // of the capped list
    bool cappedNext = false; // the value that follows is the capped list's
    // Finds a repeated key of the object that closes.
    const auto close = [&]() {
        const Level level = levels.back();
        levels.pop_back();
        if (level.object) {
            if (const Key *key = order.findRepeated(keys.data() + level.firstKey, keys.data() + keys.size())) {
                scan.key = shownKey(order.bytesOf(*key), key->end - key->begin);
                return true;
            }
        }
        keys.resize(std::min(keys.size(), level.firstKey));
        decoded.resize(std::min(decoded.size(), level.firstDecoded));
        return false;
    };
    const auto refuse = [&](Refusal refusal) {
        scan.refusal = refusal;
        scan.comparisons = order.comparisons();
        return scan;
    };
    // Nothing the scan refuses: the toolkit's parser decides, and refuses what is not JSON.
    const auto leaveToParser = [&]() { return refuse(Refusal::None); };
    // A list's entry begins: the refusal when it is a value or an entry too many.
    const auto entryBegins = [&](const Level &level) {
        if (++values > maxValues)
            return Refusal::BeyondLimit;
        if (level.capped && ++entries > maxEntries)
            return Refusal::TooManyEntries;
        return Refusal::None;
    };
    for (int i = 0; i < size;) {
        const char c = bytes[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            cappedNext = false;
            if (!levels.empty() && close())
                return refuse(Refusal::RepeatedKey);
            ++i;
            continue;
        }
        Level *level = levels.empty() ? nullptr : &levels.back();
        if (c == ',') {
            // In a list, each comma begins an entry.
            if (level && level->object) {
                level->expectKey = true;
            } else if (level) {
                const Refusal beyond = entryBegins(*level);
                if (beyond != Refusal::None)
                    return refuse(beyond);
            }
            ++i;
            continue;
        }
        if (level && !level->object && level->empty) {
            level->empty = false;
            const Refusal beyond = entryBegins(*level);
            if (beyond != Refusal::None)
                return refuse(beyond);
        }
        if (c == '"') {
            // Only keys are kept; a value's text is just passed over.
            const bool isKey = level && level->object && level->expectKey;
            const int open = i;
            StringBytes string;
            if (!skipString(bytes, size, i, &string))
                return leaveToParser(); // it refuses the string that is not closed
            if (isKey) {
                level->expectKey = false;
                // Each member of an object is a value.
                if (++values > maxValues)
                    return refuse(Refusal::BeyondLimit);
                Key key{open + 1, i - 1, false};
                KeyFault fault = KeyFault::None;
                if (string.escaped) {
                    key = Key{int(decoded.size()), 0, true};
                    fault = decodeKey(bytes + open + 1, bytes + i - 1, decoded);
                    key.end = int(decoded.size());
                } else {
                    fault = plainKeyFault(bytes + key.begin, bytes + key.end, string.ascii);
                }
                switch (fault) {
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
                // The capped list is a member of the top-level object, however its key is spelt.
                cappedNext = levels.size() == 1 && key.end - key.begin == cappedListSize
                             && std::memcmp(order.bytesOf(key), cappedList, size_t(cappedListSize)) == 0;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) >= MaxNesting)
                return refuse(Refusal::TooDeep);
            const bool capped = c == '[' && cappedNext;
            if (capped)
                entries = 0;
            cappedNext = false;
            levels.push_back(Level{c == '{', c == '{', c == '[', capped, keys.size(), decoded.size()});
        }
        ++i;
    }
    while (!levels.empty()) {
        if (close())
            return refuse(Refusal::RepeatedKey);
    }
    return leaveToParser();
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

bool Result::refused(RepeatedWarning::Category category, QtMsgType level, const QString &what,
                     const QByteArray &document) const
{
    return refused([&](const QString &reason) {
        const QLoggingCategory &logging = category();
        if (!logging.isEnabled(level))
            return;
        QStringList parts;
        if (!what.isEmpty())
            parts << what;
        parts << reason;
        if (!document.isEmpty())
            parts << logExcerpt(document);
        const QString text = parts.join(QLatin1Char(' '));
        switch (level) {
        case QtDebugMsg:
            QMessageLogger().debug(logging).noquote() << text;
            break;
        case QtInfoMsg:
            QMessageLogger().info(logging).noquote() << text;
            break;
        case QtWarningMsg:
            QMessageLogger().warning(logging).noquote() << text;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            QMessageLogger().critical(logging).noquote() << text;
            break;
        }
    });
}

Result parse(const QByteArray &bytes, const ValueLimit &limit)
{
    const Scan scan = scanDocument(bytes, limit);
    const auto refused = [&](const QString &fault) {
        return Result(scan.refusal, limit.refuse(scan.refusal, fault), scan.comparisons);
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
    case Refusal::TooManyEntries:
        return refused(QStringLiteral("holds more than %1 %2").arg(limit.entries()).arg(QLatin1String(limit.entryName())));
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

Refusal scanOnly(const QByteArray &bytes, const ValueLimit &limit)
{
    return scanDocument(bytes, limit).refusal;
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
