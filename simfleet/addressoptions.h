#pragma once

#include "simfleet/simfleet.h"

class QCommandLineOption;
class QCommandLineParser;
class QTextStream;

namespace zel {
namespace simfleet {

// The master's address and port as the simulated fleet's programs take them on their command
// line: an IPv4 loopback address (127.x.y.z) and a port number from 1 to 65535. Each reader is
// false for a value it does not take.
bool readLoopbackAddress(const QString &text, QHostAddress *address);
bool readPort(const QString &text, quint16 *port);

// The two options, where given, into `options`; not given, the fleet takes a free block and a
// free port.
bool takeAddressOptions(const QCommandLineParser &parser, const QCommandLineOption &address,
                        const QCommandLineOption &port, SimFleet::Options &options, QTextStream &err);

} // namespace simfleet
} // namespace zel
