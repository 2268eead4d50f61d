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

// Of the decoded text, so that escaped and plain spellings of a key meet; seeded per process,
// so that a peer cannot choose keys that all collide.
quint64 hashKey(const QString &key)
{
    const uint seed = uint(qGlobalQHashSeed());
    return quint64(qHash(key, seed)) << 32 | qHash(key, ~seed);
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
bool sameKeyIn(const QByteArray &json, std::vector<KeyEntry> &keys, size_t begin, QString *key)
{
    const auto first = keys.begin() + std::ptrdiff_t(begin);
    std::sort(first, keys.end(), [](const KeyEntry &a, const KeyEntry &b) { return a.hash < b.hash; });
    for (auto a = first; a != keys.end(); ++a) {
        // Equal hashes are compared by their text; a run of them is short unless keys repeat.
        for (auto b = a + 1; b != keys.end() && b->hash == a->hash; ++b) {
            const QString text = keyAt(json, a->offset);
            if (text == keyAt(json, b->offset)) {
                *key = text;
                return true;
            }
        }
    }
    return false;
}

enum class Scan { Fine, DuplicateKey, TooDeep };

// Whether some object of the document names a key twice. The toolkit's parser loses memory
// on such a document, so a peer could grow the console without bound by sending them.
// Nesting beyond the parser's limit is refused first, and an object's keys are kept as a hash
// and a place in the document (16 bytes each, for the objects still open), so the scan's
// memory stays a small multiple of the document's size.
Scan scanKeys(const QByteArray &json, QString *key)
{
    struct Level
    {
        bool object;
        bool expectKey;
        size_t firstKey; // this object's keys are keys[firstKey...]
    };
    std::vector<Level> levels;
    std::vector<KeyEntry> keys;
    auto close = [&]() {
        const Level level = levels.back();
        levels.pop_back();
        if (!level.object)
            return false;
        const bool same = sameKeyIn(json, keys, level.firstKey, key);
        keys.resize(level.firstKey);
        return same;
    };
    for (int i = 0; i < json.size();) {
        const char c = json.at(i);
        if (c == '"') {
            // Only keys are decoded; a value's text is just passed over.
            const bool isKey = !levels.empty() && levels.back().object && levels.back().expectKey;
            const int offset = i;
            QString text;
            if (!readString(json, i, isKey ? &text : nullptr))
                return Scan::Fine; // the parser refuses it
            if (isKey) {
                levels.back().expectKey = false;
                keys.push_back(KeyEntry{hashKey(text), offset});
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) >= MaxNesting)
                return Scan::TooDeep;
            levels.push_back(Level{c == '{', c == '{', keys.size()});
        } else if (c == '}' || c == ']') {
            if (!levels.empty() && close())
                return Scan::DuplicateKey;
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectKey = true;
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

QJsonDocument parse(const QByteArray &bytes, QString *error)
{
    QString reason;
    QString key;
    QJsonDocument document;
    const Scan scan = scanKeys(bytes, &key);
    if (scan == Scan::TooDeep) {
        QJsonParseError tooDeep;
        tooDeep.offset = 0;
        tooDeep.error = QJsonParseError::DeepNesting;
        reason = tooDeep.errorString();
    } else if (scan == Scan::DuplicateKey) {
        reason = QStringLiteral("the key \"%1\" appears twice in one object").arg(key);
    } else {
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            reason = parseError.errorString();
    }
    if (error)
        *error = reason;
    return reason.isEmpty() ? document : QJsonDocument();
}

QJsonObject parseObject(const QByteArray &bytes, QString *error)
{
    QString reason;
    const QJsonDocument document = parse(bytes, &reason);
    if (reason.isEmpty() && !document.isObject())
        reason = QStringLiteral("the document is not a JSON object");
    if (error)
        *error = reason;
    return reason.isEmpty() ? document.object() : QJsonObject();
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
