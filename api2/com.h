#pragma once

#include "api2/comid.h"

namespace zel {
namespace veldo {
namespace api2 {

class WorkerThread;

// Prepares the robot API; every Com constructor calls it. Creates a QCoreApplication when the
// process has none yet, and registers the value types that cross threads.
void initialize();
// Stops and joins every connection's worker thread. Call once, after the event loop has ended;
// afterwards an existing Com may only be destroyed (its operations then do nothing).
void shutdown();

// The application's handle on one connection. Its client runs in a worker thread of its own;
// what happens to the connection is delivered by processEvents, in the caller's thread.
class Com
{
public:
    Com(const char *name, bool multiThreadedSerializationEnabled, bool localIPCEnabled);
    virtual ~Com();

    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;

    // Connection events, called only from inside processEvents with no lock held.
    virtual void errorEvent(const char *errorString) {}
    virtual void connectedEvent() {}
    virtual void connectionClosedEvent() {}
    virtual void logEvent(const char *message, int level) {}

    ComId id() const;
    // Latin-1, valid until the same thread asks this connection again or the connection ends.
    const char *address() const;
    void setAddress(const char *address);
    // Blocking: throws VeldoException "The connection has been refused." when the attempt
    // (at most 2 s) ends without a connection. Not from a data callback of this connection.
    void connectToServer(bool isBlocking);
    void disconnectFromServer();
    // As disconnectFromServer(), but what this connection's components sent before goes out
    // first: the connection closes once it is written, or after msLimit ms. Returns when the
    // connection has closed. Not from a data callback of this connection.
    void disconnectWhenWritten(unsigned int msLimit);
    bool isConnected() const;
    void processEvents();

private:
    WorkerThread *thread;
};

} // namespace api2
} // namespace veldo
} // namespace zel
