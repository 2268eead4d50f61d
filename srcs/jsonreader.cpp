#include "srcs/jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>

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

} // namespace

QJsonObject parseObject(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    QString reason;
    if (parseError.error != QJsonParseError::NoError)
        reason = parseError.errorString();
    else if (!document.isObject())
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
