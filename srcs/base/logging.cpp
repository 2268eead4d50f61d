#include "srcs/base/logging.h"

Q_LOGGING_CATEGORY(lcFleet, "console.fleet", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJobs, "console.jobs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPathStatus, "console.pathstatus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "console.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "console.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImages, "console.images", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDrawings, "console.drawings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRobots, "console.robots", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMaps, "console.maps", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "console.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGoalPoses, "console.goalposes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStations, "console.stations", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPathNetwork, "console.pathnetwork", QtInfoMsg)

namespace {

bool isPowerOfTen(quint64 n)
{
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

} // namespace

RepeatedWarning::RepeatedWarning(Category category, const char *text)
    : m_category(category)
    , m_text(text)
{
}

void RepeatedWarning::warn(const QString &detail)
{
    const quint64 n = ++m_count;
    if (!isPowerOfTen(n))
        return;
    if (n == 1)
        qCWarning(m_category).noquote() << m_text << detail;
    else
        qCWarning(m_category).noquote() << m_text << detail << QStringLiteral("(%1 times so far)").arg(n);
}

namespace {
// Kinds of connection failure told apart; real connections report a handful.
const int MaxFailureKinds = 64;
const int MaxKindLength = 80;
} // namespace

ConnectionLog::ConnectionLog(RepeatedWarning::Category category, const QString &connection)
    : m_category(category)
    , m_connection(connection)
{
}

bool ConnectionLog::isFailure(const QString &line)
{
    return line.startsWith(QLatin1String("Error ")) || line.startsWith(QLatin1String("Client error"));
}

void ConnectionLog::take(const QString &line, int level)
{
    if (!isFailure(line)) {
        qCDebug(m_category).noquote() << m_connection << "connection:" << logExcerpt(line.toUtf8()) << "level" << level;
        return;
    }
    ++m_failures;
    QString kind = line.left(line.indexOf(QLatin1Char(':'))).left(MaxKindLength);
    if (!m_counts.contains(kind) && m_counts.size() >= MaxFailureKinds)
        kind = QString();
    const quint64 n = ++m_counts[kind];
    if (!isPowerOfTen(n))
        return;
    const QString excerpt = logExcerpt(line.toUtf8());
    if (n == 1)
        qCWarning(m_category).noquote() << m_connection << "connection failed:" << excerpt;
    else
        qCWarning(m_category).noquote() << m_connection << "connection failed:" << excerpt
                                        << QStringLiteral("(%1 times so far)").arg(n);
}

void ConnectionLog::takeError(const QString &errorString)
{
    // Socket errors come with every connect attempt to a peer that is down, which a robot
    // repeats every second: the connection's status tells the operator, the log the story.
    qCDebug(m_category).noquote() << m_connection << "connection error:" << logExcerpt(errorString.toUtf8());
}

QString logExcerpt(const QByteArray &bytes)
{
    const int limit = 256;
    if (bytes.size() <= limit)
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(bytes.left(limit)) + QStringLiteral("... (%1 bytes)").arg(bytes.size());
}

QString shownText(const QString &text, RepeatedWarning &cut, const QString &what)
{
    if (text.size() <= MaxShownText)
        return text;
    int length = MaxShownText;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    cut.warn(QStringLiteral("%1 (%2 characters)").arg(what).arg(text.size()));
    return text.left(length);
}

QVariant shownValue(const QVariant &value, RepeatedWarning &cut, const QString &what)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return shownText(value.toString(), cut, what);
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &entry : list)
            entry = shownValue(entry, cut, what);
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QVariantMap shown;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            shown.insert(shownText(it.key(), cut, what), shownValue(it.value(), cut, what));
        return shown;
    }
    default:
        return value;
    }
}
