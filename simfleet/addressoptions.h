#pragma once

#include "simfleet/simfleet.h"

#include <QCommandLineOption>

class QCommandLineParser;
class QTextStream;

namespace zel {
namespace simfleet {

// The master's address and port as the simulated fleet's programs take them on their command
// line: an IPv4 loopback address (127.x.y.z) and a port number from 1 to 65535. Each reader is
// false for a value it does not take.
bool readLoopbackAddress(const QString &text, QHostAddress *address);
bool readPort(const QString &text, quint16 *port);
// A time in milliseconds, 0 or more (--site-delay and the other delays).
bool readMilliseconds(const QString &text, int *ms);

// --address and --port of a program that serves as the fleet master on a free block and a free
// port unless told otherwise.
struct AddressOptions
{
    QCommandLineOption address{QStringLiteral("address"),
                               QStringLiteral("The master's loopback address (default: a free block)."),
                               QStringLiteral("ADDRESS")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("The master's bus port (default: a free port)."),
                            QStringLiteral("PORT")};

    // The two, where given, into `options`; false, with the reason on `err`, for a value not
    // taken.
    bool take(const QCommandLineParser &parser, SimFleet::Options &options, QTextStream &err) const;
};

} // namespace simfleet
} // namespace zel
