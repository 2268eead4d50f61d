#pragma once

#include <QtGlobal>

#include <atomic>

namespace zel {
namespace rpc {
namespace server {

// Written in the engine thread (a listen request, a change of handler), read by every
// connection socket in its own thread; atomics keep those reads defined. The four timing
// values are -1 until the first listen request.
struct ConnectionSettings
{
    std::atomic<int> clientMsgWaitTime{-1};        // ms a new connection may stay silent
    std::atomic<int> httpKeepAliveTimeout{-1};     // s an HTTP connection stays open after its last data
    std::atomic<int> httpKeepAliveMaxRequests{-1}; // HTTP chunks after which an answer closes
    std::atomic<int> customTimeout{-1};            // s a custom connection stays open after its last data
    std::atomic<qint64> maxBodyLength{-1};         // longest frame body a connection reads; -1: the default
    std::atomic<qint64> sendQueueLimit{-1};        // unsent topic bytes per connection; -1: the default
    std::atomic<bool> customRequestsWanted{false}; // a custom request handler is registered
};

} // namespace server
} // namespace rpc
} // namespace zel
