#include "srcs/base/jsonreader.h"

#include "srcs/base/jsonscan.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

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
    const JsonScan scan(bytes, limit);
    const auto refused = [&](const QString &fault) {
        return Result(scan.refusal(), limit.refuse(scan.refusal(), fault), scan.keyComparisons());
    };
    switch (scan.refusal()) {
    case Refusal::TooDeep:
        return refused(QStringLiteral("is nested deeper than %1 levels").arg(JsonScan::MaxNesting));
    case Refusal::RepeatedKey:
        return refused(QStringLiteral("names the key \"%1\" twice in one object").arg(scan.repeatedKey()));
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
        return Result(Refusal::DoesNotParse, parseError.errorString(), scan.keyComparisons());
    return Result(parsed, scan.keyComparisons());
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
    return JsonScan(bytes, limit).refusal();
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
