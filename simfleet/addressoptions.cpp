#include "simfleet/addressoptions.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace zel {
namespace simfleet {

bool readLoopbackAddress(const QString &text, QHostAddress *address)
{
    const QHostAddress read(text);
    if (read.protocol() != QAbstractSocket::IPv4Protocol || !read.isLoopback())
        return false;
    *address = read;
    return true;
}

bool readPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

bool readMilliseconds(const QString &text, int *ms)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return false;
    *ms = value;
    return true;
}

bool AddressOptions::take(const QCommandLineParser &parser, SimFleet::Options &options, QTextStream &err) const
{
    if (parser.isSet(address) && !readLoopbackAddress(parser.value(address), &options.masterAddress)) {
        err << "--address takes an IPv4 loopback address (127.x.y.z)\n";
        return false;
    }
    if (parser.isSet(port) && !readPort(parser.value(port), &options.masterPort)) {
        err << "--port takes a port number\n";
        return false;
    }
    return true;
}

} // namespace simfleet
} // namespace zel
