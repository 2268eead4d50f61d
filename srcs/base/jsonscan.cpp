#include "srcs/base/jsonscan.h"

#include "srcs/base/valuelimit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace JsonReader {

namespace {

// What the toolkit reads of a key, shown in a refusal: enough to find it, never the whole
// key a peer may have made megabytes long.
constexpr int ShownKeyUnits = 40;

// At most this many bytes of a key's text stand for one byte of its UTF-8 (\u0041 for A).
constexpr int MaxTextPerByte = 6;

bool isHighSurrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit)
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

// What an escape is, by the byte after its backslash.
enum class Escape : unsigned char {
    // \" \\ \b \f \n \r \t: the only spelling of what it stands for in a key whose text holds
    // no control character (a quote or a backslash is never written as such).
    Sole,
    // Any other ASCII byte but u and U+0000: it stands for itself (\/ for /, \a for a), which
    // is also written as such.
    Itself,
    Unicode, // \u and four hex digits
    // A byte beyond ASCII: the parser reads it as a negative char, a code point beyond
    // U+10FFFF, of which it keeps two units, the second a low surrogate without its high one.
    BeyondAscii,
    Null, // a backslash before a U+0000
};

constexpr std::array<Escape, 256> escapeKinds()
{
    std::array<Escape, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[size_t(c)] = c == 0 ? Escape::Null : c >= 0x80 ? Escape::BeyondAscii : c == 'u' ? Escape::Unicode : Escape::Itself;
    for (const char c : {'"', '\\', 'b', 'f', 'n', 'r', 't'})
        kinds[size_t(c)] = Escape::Sole;
    return kinds;
}
constexpr std::array<Escape, 256> EscapeKinds = escapeKinds();

// The byte each escape but \u stands for.
constexpr std::array<char, 256> escapedBytes()
{
    std::array<char, 256> bytes{};
    for (int c = 0; c < 256; ++c)
        bytes[size_t(c)] = char(c);
    bytes['b'] = '\b';
    bytes['f'] = '\f';
    bytes['n'] = '\n';
    bytes['r'] = '\r';
    bytes['t'] = '\t';
    return bytes;
}
constexpr std::array<char, 256> EscapedBytes = escapedBytes();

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

// Whether [begin, end) holds only ASCII, eight bytes at a time, up to the first byte beyond.
bool isAscii(const char *begin, const char *end)
{
    constexpr quint64 highBits = ~quint64(0) / 255 * 0x80;
    for (quint64 x; end - begin >= 8; begin += 8) {
        std::memcpy(&x, begin, 8);
        if (x & highBits)
            return false;
    }
    for (; begin < end; ++begin) {
        if (uchar(*begin) >= 0x80)
            return false;
    }
    return true;
}

// Whether [begin, end) holds a byte below U+0020, eight bytes at a time.
bool holdsControl(const char *begin, const char *end)
{
    constexpr quint64 ones = ~quint64(0) / 255;
    for (quint64 x; end - begin >= 8; begin += 8) {
        std::memcpy(&x, begin, 8);
        // A byte below 0x20 borrows into its own high bit, and no byte above it does first.
        if ((x - ones * 0x20) & ~x & ones * 0x80)
            return true;
    }
    for (; begin < end; ++begin) {
        if (uchar(*begin) < 0x20)
            return true;
    }
    return false;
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

// The position of the first quote at or after `i`; -1 for none.
inline int nextQuote(const char *bytes, int size, int i)
{
    const void *found = i < size ? std::memchr(bytes + i, '"', size_t(size - i)) : nullptr;
    return found ? int(static_cast<const char *>(found) - bytes) : -1;
}

// Passes over the rest of a string from `i`, given the position of a quote at or after `i`
// (or before it, when none is known), and leaves `i` after its closing quote. False when it
// is not closed. A string may be a hundred megabytes long: the quote and the escapes are
// looked for a block at a time, each byte once.
bool skipRest(const char *bytes, int size, int &i, int quote)
{
    for (;;) {
        if (quote < i && (quote = nextQuote(bytes, size, i)) < 0)
            return false;
        const char *backslash = nextBackslash(bytes + i, bytes + quote);
        if (!backslash) {
            i = quote + 1;
            return true;
        }
        // The escaped byte may be the quote found, which then closes nothing.
        i = int(backslash - bytes) + 2;
        if (i > size)
            return false;
    }
}

// Passes over the string that starts at the quote at `i`; as skipRest.
bool skipString(const char *bytes, int size, int &i)
{
    ++i;
    return skipRest(bytes, size, i, -1);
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
// The fault of a key's text written as such (between its escapes, which are all ASCII and
// so never split a character). A surrogate is broken UTF-8 there, which the parser refuses,
// and the mark is its three bytes.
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
    const int a = HexValues[uchar(p[0])];
    const int b = HexValues[uchar(p[1])];
    const int c = HexValues[uchar(p[2])];
    const int d = HexValues[uchar(p[3])];
    // A byte that is no digit is -1, which the or keeps negative.
    if ((a | b | c | d) < 0)
        return -1;
    return a << 12 | b << 8 | c << 4 | d;
}

// What the scan learns of a key as it passes over it.
struct KeyText
{
    bool escaped = false; // it holds an escape
    bool others = false; // an escape that is not the sole spelling of what it stands for
    bool broken = false; // a \u escape without four hex digits, which the parser refuses
    KeyFault fault = KeyFault::None;
};

// Passes over the key that starts at the quote at `i`, as skipString, and checks what its
// escapes stand for on the way; it decodes nothing, as a key is compared with others only
// when its object has more than one (a document of small objects may be all escapes). A key
// with a broken escape is not checked further: the document does not parse.
bool scanKey(const char *bytes, int size, int &i, KeyText *key)
{
    *key = KeyText();
    const int open = i;
    int quote = -1;
    bool ascii = true; // the bytes written as such
    bool high = false; // a high surrogate was the last, so a low one must come next
    const auto lone = [&]() {
        key->fault = KeyFault::LoneSurrogate;
        return skipRest(bytes, size, i, quote);
    };
    for (++i;;) {
        if (quote < i && (quote = nextQuote(bytes, size, i)) < 0)
            return false;
        const char *backslash = nextBackslash(bytes + i, bytes + quote);
        const int end = backslash ? int(backslash - bytes) : quote;
        if (end > i) {
            if (high)
                return lone();
            ascii = ascii && isAscii(bytes + i, bytes + end);
        }
        if (!backslash) {
            i = quote + 1;
            break;
        }
        key->escaped = true;
        // The backslash stands before the quote found at the latest, so its byte is there.
        const uchar escaped = uchar(bytes[end + 1]);
        i = end + 2;
        switch (EscapeKinds[escaped]) {
        case Escape::Sole:
            if (high)
                return lone();
            break;
        case Escape::Itself:
            key->others = true;
            if (high)
                return lone();
            break;
        case Escape::BeyondAscii:
            return lone();
        case Escape::Null:
            key->fault = KeyFault::NullCharacter;
            return skipRest(bytes, size, i, quote);
        case Escape::Unicode: {
            key->others = true;
            // Its digits end before the quote found, or one of them is that quote.
            const int unit = quote - i >= 4 ? hexUnit(bytes + i) : -1;
            if (unit < 0) {
                key->broken = true;
                return skipRest(bytes, size, i, quote);
            }
            i += 4;
            if (unit == 0) {
                key->fault = KeyFault::NullCharacter;
                return skipRest(bytes, size, i, quote);
            }
            if (unit == 0xFEFF) {
                key->fault = KeyFault::ByteOrderMark;
                return skipRest(bytes, size, i, quote);
            }
            if (high != isLowSurrogate(unit))
                return lone();
            high = isHighSurrogate(unit);
            break;
        }
        }
    }
    if (high) {
        key->fault = KeyFault::LoneSurrogate;
        return true;
    }
    key->fault = plainKeyFault(bytes + open + 1, bytes + i - 1, ascii);
    return true;
}

// Decodes the text [p, end) of a key that scanKey passed without fault to the UTF-8 of the
// code points the toolkit reads of it (a surrogate pair joined), at `out`; returns the end.
// Never more bytes than the text.
char *decodeKey(const char *p, const char *end, char *out)
{
    while (p < end) {
        const char *escape = nextBackslash(p, end);
        if (!escape)
            escape = end;
        if (escape > p) {
            std::memcpy(out, p, size_t(escape - p));
            out += escape - p;
        }
        if (escape == end)
            break;
        const uchar escaped = uchar(escape[1]);
        p = escape + 2;
        if (escaped != 'u') {
            *out++ = EscapedBytes[escaped];
            continue;
        }
        const int unit = hexUnit(p);
        p += 4;
        if (isHighSurrogate(unit)) {
            // Its low surrogate follows, escaped, as the key was checked.
            const int low = hexUnit(p + 2);
            p += 6;
            out = writeUtf8(out, 0x10000 + (char32_t(unit - 0xD800) << 10) + char32_t(low - 0xDC00));
        } else {
            out = writeUtf8(out, char32_t(unit));
        }
    }
    return out;
}

// A key of an object, compared as bytes: its text in the document, between its quotes, or
// the UTF-8 of the code points the toolkit reads of it, decoded into the scan's buffer. Two
// keys are one for the toolkit exactly when their decoded bytes are the same: its UTF-16
// units and the code points tell apart the same keys, as the keys with half of a surrogate
// pair are refused. Their texts will do where every escape of the object's keys is the sole
// spelling of what it stands for and no key holds a control character written as such: the
// decoding is then one to one, and the keys of many objects are decoded not at all.
struct Key
{
    int begin;
    int end;
    enum Where : unsigned char { Plain, Escaped, Decoded } where;
};

// Orders keys by their bytes, that is by code point, whatever their script or spelling: each
// comparison costs at most the shorter key's bytes, less those that all keys of the object
// share.
class KeyOrder
{
public:
    explicit KeyOrder(const char *document)
        : m_document(document)
    {
    }

    const char *bytesOf(const Key &key) const { return (key.where == Key::Decoded ? m_decoded.get() : m_document) + key.begin; }

    // Decodes the escaped keys of [first, last) into the buffer, which held the keys of the
    // object that closed last.
    void decode(Key *first, Key *last)
    {
        size_t size = 0;
        for (const Key *k = first; k != last; ++k) {
            if (k->where == Key::Escaped)
                size += size_t(k->end - k->begin);
        }
        if (size > m_capacity) {
            m_capacity = std::max(size, 2 * m_capacity);
            m_decoded.reset(new char[m_capacity]);
        }
        char *out = m_decoded.get();
        for (Key *k = first; k != last; ++k) {
            if (k->where != Key::Escaped)
                continue;
            const int begin = int(out - m_decoded.get());
            out = decodeKey(m_document + k->begin, m_document + k->end, out);
            *k = Key{begin, int(out - m_decoded.get()), Key::Decoded};
        }
    }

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
    std::unique_ptr<char[]> m_decoded; // the keys of one object, decoded
    size_t m_capacity = 0;
    std::vector<Key> m_scratch;
    int m_skip = 0; // the leading bytes of the keys being sorted that all of them share
    quint64 m_comparisons = 0;
};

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

// The start of a key as the toolkit reads it, decoded where it is still its text.
QString shownKey(const KeyOrder &order, const Key &key)
{
    const char *const begin = order.bytesOf(key);
    if (key.where != Key::Escaped)
        return shownKey(begin, key.end - key.begin);
    // Enough of its text for the units shown, as each stands for at least one byte, cut
    // between two escapes or characters, never inside one or between the halves of a pair.
    const char *const end = begin + (key.end - key.begin);
    const char *const enough = begin + std::min(key.end - key.begin, (ShownKeyUnits + 1) * 3 * MaxTextPerByte);
    const char *cut = begin;
    while (cut < enough) {
        if (*cut != '\\')
            ++cut;
        else if (cut[1] != 'u')
            cut += 2;
        else
            cut += isHighSurrogate(hexUnit(cut + 2)) ? 12 : 6;
    }
    cut = std::min(cut, end);
    std::string decoded(size_t(cut - begin), '\0');
    decoded.resize(size_t(decodeKey(begin, cut, &decoded[0]) - decoded.data()));
    return shownKey(decoded.data(), int(decoded.size()));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

// Whether the document holds more values than the limit allows (every list entry and every
// member of an object; the top-level value is none), more entries in the list it caps, a key
// that an object names twice or that the toolkit does not read the same way everywhere, or
// nesting beyond the parser's limit. The toolkit's parser loses memory on a repeated key, so
// a peer could grow the console without bound by sending them, and it takes about twenty
// times a document's bytes for its values. Nesting beyond the parser's limit is refused
// first, and an object's keys are kept as their place in the document (12 bytes each, twice
// while an object's keys are sorted, for the objects still open) and, for the object being
// closed, their decoded bytes where it must decode them, never more than their text: the
// scan's memory stays a small multiple of the values it lets through. It stops as soon as
// the values or the entries pass their limit: a refused document costs the bytes up to there.
JsonScan::JsonScan(const QByteArray &json, const ValueLimit &limit)
{
    scan(json, limit);
}

void JsonScan::refuse(Refusal refusal, quint64 keyComparisons)
{
    m_refusal = refusal;
    m_keyComparisons = keyComparisons;
}

void JsonScan::scan(const QByteArray &json, const ValueLimit &limit)
{
    struct Level
    {
        bool object;
        bool expectKey; // an object's next string is a key
        bool empty; // an array whose first entry has not begun
        bool capped; // the list whose entries the limit caps
        bool escaped; // a key of this object holds an escape
        bool others; // one that is not the sole spelling of what it stands for
        size_t firstKey; // this object's keys are keys[firstKey...]
    };
    const char *const bytes = json.constData();
    const int size = json.size();
    const int maxValues = limit.values();
    const int maxEntries = limit.entries();
    const char *const cappedList = limit.cappedList();
    const int cappedListSize = cappedList ? int(std::strlen(cappedList)) : -1;
    std::vector<Level> levels;
    std::vector<Key> keys;
    std::string topKey; // a top-level key with escapes, decoded to be compared with the capped list
    KeyOrder order(bytes);
    int values = 0;
    int entries = 0; // of the capped list
    bool cappedNext = false; // the value that follows is the capped list's
    // Finds a repeated key of the object that closes.
    const auto close = [&]() {
        const Level level = levels.back();
        levels.pop_back();
        Key *const first = keys.data() + std::min(keys.size(), level.firstKey);
        Key *const last = keys.data() + keys.size();
        if (level.object && last - first >= 2) {
            if (level.escaped && (level.others || std::any_of(first, last, [&](const Key &key) {
                                      return holdsControl(bytes + key.begin, bytes + key.end);
                                  })))
                order.decode(first, last);
            if (const Key *key = order.findRepeated(first, last)) {
                m_repeatedKey = shownKey(order, *key);
                return true;
            }
        }
        keys.resize(size_t(first - keys.data()));
        return false;
    };
    const auto refuse = [&](Refusal refusal) { this->refuse(refusal, order.comparisons()); };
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
            if (!level || !level->object || !level->expectKey) {
                if (!skipString(bytes, size, i))
                    return refuse(Refusal::None); // the parser refuses the string that is not closed
                continue;
            }
            const int open = i;
            KeyText text;
            if (!scanKey(bytes, size, i, &text))
                return refuse(Refusal::None);
            level->expectKey = false;
            // Each member of an object is a value.
            if (++values > maxValues)
                return refuse(Refusal::BeyondLimit);
            switch (text.fault) {
            case KeyFault::ByteOrderMark:
                return refuse(Refusal::ByteOrderMark);
            case KeyFault::LoneSurrogate:
                return refuse(Refusal::LoneSurrogate);
            case KeyFault::NullCharacter:
                return refuse(Refusal::NullCharacter);
            case KeyFault::None:
                break;
            }
            cappedNext = false;
            // A key the parser refuses is no key to compare: the document does not parse,
            // whatever the other keys of its object, unless the scan refuses it for more.
            if (text.broken)
                continue;
            const Key key{open + 1, i - 1, text.escaped ? Key::Escaped : Key::Plain};
            keys.push_back(key);
            level->escaped = level->escaped || text.escaped;
            level->others = level->others || text.others;
            // The capped list is a member of the top-level object, however its key is spelt.
            const int textSize = key.end - key.begin;
            if (levels.size() == 1 && textSize >= cappedListSize) {
                if (!text.escaped) {
                    cappedNext = textSize == cappedListSize && std::memcmp(bytes + key.begin, cappedList, size_t(textSize)) == 0;
                } else if (textSize <= cappedListSize * MaxTextPerByte) {
                    topKey.resize(size_t(textSize));
                    topKey.resize(size_t(decodeKey(bytes + key.begin, bytes + key.end, &topKey[0]) - topKey.data()));
                    cappedNext = topKey == cappedList;
                }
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
            levels.push_back(Level{c == '{', c == '{', c == '[', capped, false, false, keys.size()});
        }
        ++i;
    }
    while (!levels.empty()) {
        if (close())
            return refuse(Refusal::RepeatedKey);
    }
    refuse(Refusal::None);
}

} // namespace JsonReader
