#include "srcs/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

#include <cctype>
#include <cstring>

#include <cmath>
#include <limits>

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

// Whether some object of the document names a key twice. The toolkit's parser loses memory
// on such a document, so a peer could grow the console without bound by sending them.
// Every robot document passes through here many times a second, so the common small object
// costs no allocation: its keys are compared in a list on the stack, and only an object with
// many keys gets a hash set.
bool hasDuplicateKey(const QByteArray &json, QString *key)
{
    const int SmallObject = 16;
    struct Level
    {
        bool object;
        bool expectKey;
        int firstKey;        // this object's keys in `keys`, from here to the end
        QSet<QString> large; // all its keys, once it has more than SmallObject of them
    };
    // Nested levels end before their parent takes its next key, so the keys form a stack.
    QVarLengthArray<QString, 32> keys;
    QVarLengthArray<Level, 16> levels;
    for (int i = 0; i < json.size();) {
        const char c = json.at(i);
        if (c == '"') {
            // Only keys are decoded; a value's text is just passed over.
            const bool isKey = !levels.isEmpty() && levels.last().object && levels.last().expectKey;
            QString text;
            if (!readString(json, i, isKey ? &text : nullptr))
                return false;
            if (isKey) {
                Level &level = levels.last();
                level.expectKey = false;
                const int count = keys.size() - level.firstKey;
                bool seen;
                if (count < SmallObject) {
                    seen = std::find(keys.cbegin() + level.firstKey, keys.cend(), text) != keys.cend();
                } else {
                    if (level.large.isEmpty())
                        level.large = QSet<QString>(keys.cbegin() + level.firstKey, keys.cend());
                    seen = level.large.contains(text);
                    if (!seen)
                        level.large.insert(text);
                }
                if (seen) {
                    *key = text;
                    return true;
                }
                keys.append(text);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            levels.append(Level{c == '{', c == '{', keys.size(), {}});
        } else if (c == '}' || c == ']') {
            if (!levels.isEmpty()) {
                keys.resize(levels.last().firstKey);
                levels.removeLast();
            }
        } else if (c == ',' && !levels.isEmpty() && levels.last().object) {
            levels.last().expectKey = true;
        }
        ++i;
    }
    return false;
}

} // namespace

QJsonDocument parse(const QByteArray &bytes, QString *error)
{
    QString reason;
    QString key;
    QJsonDocument document;
    if (hasDuplicateKey(bytes, &key)) {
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
