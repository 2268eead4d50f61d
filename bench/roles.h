#pragma once

#include <functional>

namespace zel {
namespace bench {

class ArrivalTally;
class ChildControl;
struct RoleOptions;

// The child processes of the relay benchmark; each returns the process's exit code.
// The bus side: the library's own server and clients.
int runBusRole(const RoleOptions &options, ChildControl &control);
// The bare side: the same frames over plain QTcpSockets and a byte relay.
int runBareRole(const RoleOptions &options, ChildControl &control);
// The libzmq side: a zmq_proxy broker and libzmq's own client sockets (zmqroles.cpp).
int runZmqRole(const RoleOptions &options, ChildControl &control);
// Whether this build has libzmq; without it the benchmark leaves that contender out.
bool haveZmq();

// The parts both sides share, once their connections are open. Each says "READY ..." and,
// after the driver's "go", "DONE ..."; it then runs until "quit", so that the driver can
// read the process's figures while it still exists.
// Publisher: "READY <acknowledgement port>", "DONE <ns until the last acknowledgement>".
int runPublisher(const RoleOptions &options, ChildControl &control, const std::function<void()> &publishOne);
// Subscriber, fed by its connections: "READY", "DONE <ns from the first value to the last>".
int runSubscriber(const RoleOptions &options, ArrivalTally &tally);
// Caller: "READY", "DONE <median ns> <99th percentile ns>".
int runCaller(const RoleOptions &options, ChildControl &control, const std::function<bool()> &roundTrip);

} // namespace bench
} // namespace zel
