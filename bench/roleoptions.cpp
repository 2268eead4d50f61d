#include "bench/roleoptions.h"

#include <QCommandLineParser>

namespace zel {
namespace bench {

namespace {

const QString kRole = QStringLiteral("role");
const QString kPort = QStringLiteral("port");
const QString kAckPort = QStringLiteral("ack-port");
const QString kSize = QStringLiteral("size");
const QString kCount = QStringLiteral("count");
const QString kWindow = QStringLiteral("window");
const QString kClients = QStringLiteral("clients");
const QString kInterval = QStringLiteral("interval-ms");
const QString kBuffered = QStringLiteral("buffered");
const QString kDeadline = QStringLiteral("deadline-ms");
const QString kMultiThreaded = QStringLiteral("multi-threaded");

} // namespace

QStringList RoleOptions::toArguments() const
{
    auto option = [](const QString &name, qint64 value) {
        return QStringList{QLatin1String("--") + name, QString::number(value)};
    };
    return QStringList{QStringLiteral("--") + kRole, role} + option(kPort, port) + option(kAckPort, ackPort)
        + option(kSize, size) + option(kCount, count) + option(kWindow, window) + option(kClients, clients)
        + option(kInterval, intervalMs) + option(kBuffered, buffered ? 1 : 0) + option(kMultiThreaded, multiThreaded ? 1 : 0)
        + option(kDeadline, deadlineMs);
}

RoleOptions RoleOptions::fromArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const QString &name : {kRole, kPort, kAckPort, kSize, kCount, kWindow, kClients, kInterval, kBuffered, kMultiThreaded, kDeadline})
        parser.addOption(QCommandLineOption(name, name, QStringLiteral("value")));
    RoleOptions options;
    if (!parser.parse(arguments) || !parser.isSet(kRole))
        return options;
    options.role = parser.value(kRole);
    options.port = quint16(parser.value(kPort).toUInt());
    options.ackPort = quint16(parser.value(kAckPort).toUInt());
    options.size = parser.value(kSize).toInt();
    options.count = parser.value(kCount).toLongLong();
    options.window = qMax<qint64>(1, parser.value(kWindow).toLongLong());
    options.clients = qMax(1, parser.value(kClients).toInt());
    options.intervalMs = qMax(0, parser.value(kInterval).toInt());
    options.buffered = !parser.isSet(kBuffered) || parser.value(kBuffered).toInt() != 0;
    options.multiThreaded = parser.value(kMultiThreaded).toInt() != 0;
    options.deadlineMs = parser.isSet(kDeadline) ? parser.value(kDeadline).toInt() : options.deadlineMs;
    return options;
}

} // namespace bench
} // namespace zel
