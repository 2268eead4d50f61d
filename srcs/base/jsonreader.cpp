#include "srcs/base/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QHash>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <cmath>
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

// Reads the string that starts at the quote at `i` and leaves `i` after its closing quote,
// decoding escapes as the toolkit's parser does (an unknown escape stands for its character)
// into `text` unless that is null. False when the string is not closed or a \\u escape is
// broken, which the parser refuses.
bool readString(const QByteArray &json, int &i, QString *text)
{
    const char *const bytes = json.constData();
    const int size = json.size();
    QString decoded;
    // Plain bytes are decoded a run at a time, between escapes.
    int run = ++i;
    auto flush = [&] {
        if (text && i > run)
            decoded += QString::fromUtf8(bytes + run, i - run);
    };
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (c == '"') {
            flush();
            ++i;
            if (text)
                *text = decoded;
            return true;
        }
        if (c != '\\')
            continue;
        flush();
        if (++i >= size)
            return false;
        const char e = bytes[i];
        static const char simple[] = "bfnrt";
        static const char meaning[] = "\b\f\n\r\t";
        if (const char *found = e ? strchr(simple, e) : nullptr) {
            decoded += QLatin1Char(meaning[found - simple]);
        } else if (e == 'u') {
            ushort unit = 0;
            for (int digit = 0; digit < 4; ++digit) {
                if (++i >= size || !isxdigit(uchar(bytes[i])))
                    return false;
                const char h = bytes[i];
                unit = ushort(unit << 4 | (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10));
            }
            decoded += QChar(unit);
        } else {
            decoded += QChar(uchar(e));
        }
        run = i + 1;
    }
    return false;
}

// The toolkit's parser refuses a document nested deeper than this ("too deeply nested
// document"); found by trying it, as it is not part of its interface. The scan below refuses
// the same documents before it keeps anything per level.
constexpr int MaxNesting = 1024;

// Keys up to this length that are plain ASCII are hashed from the document's bytes, without
// a decoded copy: nearly every key of a real document.
constexpr int MaxPlainKey = 256;

// Of the decoded text, so that escaped and plain spellings of a key meet; seeded per process,
// so that a peer cannot choose keys that all collide.
quint64 hashKey(QStringView key)
{
    const uint seed = uint(qGlobalQHashSeed());
    return quint64(qHash(key, seed)) << 32 | qHash(key, ~seed);
}

// Passes over the string that starts at the quote at `i` and leaves `i` after its closing
// quote; `*plain` tells whether it holds only ASCII bytes and no escape. False when it is not
// closed.
bool skipString(const char *bytes, int size, int &i, bool *plain)
{
    *plain = true;
    for (++i; i < size; ++i) {
        const uchar c = uchar(bytes[i]);
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            *plain = false;
            ++i;
        } else if (c >= 0x80) {
            *plain = false;
        }
    }
    return false;
}

// The hash of the key whose opening quote is at `offset` and whose closing quote is before
// `end`.
quint64 hashKeyAt(const QByteArray &json, int offset, int end, bool plain)
{
    const int length = end - offset - 2;
    if (plain && length <= MaxPlainKey) {
        char16_t units[MaxPlainKey];
        const char *bytes = json.constData() + offset + 1;
        for (int k = 0; k < length; ++k)
            units[k] = char16_t(uchar(bytes[k]));
        return hashKey(QStringView(units, length));
    }
    QString text;
    readString(json, offset, &text);
    return hashKey(text);
}

struct KeyEntry
{
    quint64 hash;
    int offset; // the key's opening quote in the document
};

QString keyAt(const QByteArray &json, int offset)
{
    QString text;
    readString(json, offset, &text);
    return text;
}

// Whether two keys of one object, entries [begin, end) of `keys`, are the same text.
bool sameKeyIn(const QByteArray &json, std::vector<KeyEntry> &keys, size_t begin, QString *key, quint64 *comparisons)
{
    const auto first = keys.begin() + std::ptrdiff_t(begin);
    std::sort(first, keys.end(), [](const KeyEntry &a, const KeyEntry &b) { return a.hash < b.hash; });
    for (auto a = first; a != keys.end(); ++a) {
        // Equal hashes are compared by their text; a run of them is short unless keys repeat.
        for (auto b = a + 1; b != keys.end() && b->hash == a->hash; ++b) {
            ++*comparisons;
            const QString text = keyAt(json, a->offset);
            if (text == keyAt(json, b->offset)) {
                *key = text;
                return true;
            }
        }
    }
    return false;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

enum class Scan { Fine, DuplicateKey, TooDeep, TooManyEntries };

// Whether some object of the document names a key twice, and whether its lists hold more
// than `maxEntries` entries together. The toolkit's parser loses memory on a repeated key, so
// a peer could grow the console without bound by sending them; and it takes about twenty
// times a document's bytes for a long list. Nesting beyond the parser's limit is refused
// first, and an object's keys are kept as a hash and a place in the document (16 bytes each,
// for the objects still open), so the scan's memory stays a small multiple of the document's
// size. It stops as soon as the entries pass their limit: a refused document costs the
// bytes up to there.
Scan scanDocument(const QByteArray &json, int maxEntries, QString *key, quint64 *comparisons)
{
    struct Level
    {
        bool object;
        bool expectKey; // an object's next string is a key
        bool empty; // an array whose first entry has not begun
        size_t firstKey; // this object's keys are keys[firstKey...]
    };
    std::vector<Level> levels;
    std::vector<KeyEntry> keys;
    int entries = 0;
    auto close = [&]() {
        const Level level = levels.back();
        levels.pop_back();
        if (!level.object)
            return false;
        const bool same = sameKeyIn(json, keys, level.firstKey, key, comparisons);
        keys.resize(level.firstKey);
        return same;
    };
    const char *const bytes = json.constData();
    const int size = json.size();
    for (int i = 0; i < size;) {
        const char c = bytes[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (!levels.empty() && close())
                return Scan::DuplicateKey;
            ++i;
            continue;
        }
        Level *level = levels.empty() ? nullptr : &levels.back();
        if (c == ',') {
            // In a list, each comma begins an entry.
            if (level && level->object)
                level->expectKey = true;
            else if (level && ++entries > maxEntries)
                return Scan::TooManyEntries;
            ++i;
            continue;
        }
        if (level && !level->object && level->empty) {
            level->empty = false;
            if (++entries > maxEntries)
                return Scan::TooManyEntries;
        }
        if (c == '"') {
            // Only keys are hashed; a value's text is just passed over.
            const bool isKey = level && level->object && level->expectKey;
            const int offset = i;
            bool plain = true;
            if (!skipString(bytes, size, i, &plain))
                return Scan::Fine; // the parser refuses it
            if (isKey) {
                level->expectKey = false;
                keys.push_back(KeyEntry{hashKeyAt(json, offset, i, plain), offset});
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) >= MaxNesting)
                return Scan::TooDeep;
            levels.push_back(Level{c == '{', c == '{', c == '[', keys.size()});
        }
        ++i;
    }
    while (!levels.empty()) {
        if (close())
            return Scan::DuplicateKey;
    }
    return Scan::Fine;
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

Result parse(const QByteArray &bytes, const ListLimit &limit)
{
    QString key;
    quint64 comparisons = 0;
    const Scan scan = scanDocument(bytes, limit.entries(), &key, &comparisons);
    const QString document = QLatin1String(limit.document());
    switch (scan) {
    case Scan::TooDeep:
        return Result(Refusal::TooDeep,
                      limit.refuse(QStringLiteral("the %1 is nested deeper than %2 levels").arg(document).arg(MaxNesting)),
                      comparisons);
    case Scan::DuplicateKey:
        return Result(Refusal::RepeatedKey,
                      limit.refuse(QStringLiteral("the %1 names the key \"%2\" twice in one object").arg(document, key)),
                      comparisons);
    case Scan::TooManyEntries:
        return Result(Refusal::BeyondLimit, limit.refuse(), comparisons);
    case Scan::Fine:
        break;
    }
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result(Refusal::DoesNotParse, parseError.errorString(), comparisons);
    return Result(parsed, comparisons);
}

Result parseObject(const QByteArray &bytes, const ListLimit &limit)
{
    const Result result = parse(bytes, limit);
    if (result.isValid() && !result.document().isObject())
        return Result(Refusal::DoesNotParse, QStringLiteral("the document is not a JSON object"), result.keyComparisons());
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
