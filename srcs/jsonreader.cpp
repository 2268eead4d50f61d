#include "srcs/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QVector>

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
// decoding escapes as the toolkit's parser does (an unknown escape stands for its character).
// False when the string is not closed or a \\u escape is broken, which the parser refuses.
bool readString(const QByteArray &json, int &i, QString *text)
{
    QByteArray plain;
    QString decoded;
    auto flush = [&] {
        decoded += QString::fromUtf8(plain);
        plain.clear();
    };
    for (++i; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            ++i;
            flush();
            *text = decoded;
            return true;
        }
        if (c != '\\') {
            plain += c;
            continue;
        }
        if (++i >= json.size())
            return false;
        const char e = json.at(i);
        static const char simple[] = "bfnrt";
        static const char meaning[] = "\b\f\n\r\t";
        flush();
        if (const char *found = e ? strchr(simple, e) : nullptr) {
            decoded += QLatin1Char(meaning[found - simple]);
        } else if (e == 'u') {
            ushort unit = 0;
            for (int digit = 0; digit < 4; ++digit) {
                if (++i >= json.size() || !isxdigit(uchar(json.at(i))))
                    return false;
                const char h = json.at(i);
                unit = ushort(unit << 4 | (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10));
            }
            decoded += QChar(unit);
        } else {
            decoded += QChar(uchar(e));
        }
    }
    return false;
}

// Whether some object of the document names a key twice. The toolkit's parser loses memory
// on such a document, so a peer could grow the console without bound by sending them.
bool hasDuplicateKey(const QByteArray &json, QString *key)
{
    struct Level
    {
        bool object;
        bool expectKey;
        QSet<QString> keys;
    };
    QVector<Level> levels;
    for (int i = 0; i < json.size();) {
        const char c = json.at(i);
        if (c == '"') {
            QString text;
            if (!readString(json, i, &text))
                return false;
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                Level &level = levels.last();
                level.expectKey = false;
                if (level.keys.contains(text)) {
                    *key = text;
                    return true;
                }
                level.keys.insert(text);
            }
            continue;
        }
        if (c == '{' || c == '[')
            levels.append(Level{c == '{', c == '{', {}});
        else if (c == '}' || c == ']')
            levels.isEmpty() ? void() : levels.removeLast();
        else if (c == ',' && !levels.isEmpty() && levels.last().object)
            levels.last().expectKey = true;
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
