#pragma once

#include <QString>
#include <QStringList>

namespace zel {
namespace bench {

// What one child process of the relay benchmark is to do. The driver writes it as a command
// line and the child reads it back, so both sides share one list of options.
struct RoleOptions
{
    QString role;       // bus-server, bus-publisher, bus-subscriber, bus-caller,
                        // relay, bare-publisher, bare-subscriber, bare-caller,
                        // zmq-broker, zmq-publisher, zmq-subscriber, zmq-caller
    quint16 port = 0;   // the bus server's or the relay's port
    quint16 ackPort = 0; // the publisher's acknowledgement port (subscribers)
    int size = 64;      // payload bytes of a topic value, or parameter bytes of a call
    qint64 count = 0;   // values per subscriber, or timed calls
    qint64 window = 1;  // values in flight at most
    int clients = 1;    // subscriber connections in one subscriber process
    int intervalMs = 0; // publish one value per interval; 0: as fast as the window allows
    bool buffered = true; // bare sockets through Qt's own buffers, or unbuffered
    bool multiThreaded = false; // bus clients with the multi-threaded serializer
    int deadlineMs = 120000;

    QStringList toArguments() const;
    // Null role when the arguments name none.
    static RoleOptions fromArguments(const QStringList &arguments);
};

} // namespace bench
} // namespace zel
