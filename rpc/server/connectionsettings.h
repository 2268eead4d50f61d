#pragma once

#include <atomic>

namespace zel {
namespace rpc {
namespace server {

// Written by a listen request in the engine thread, read by every connection socket in its
// own thread; atomics keep those reads defined. All -1 until the first listen request.
struct ConnectionSettings
{
    std::atomic<int> clientMsgWaitTime{-1};        // ms a new connection may stay silent
    std::atomic<int> httpKeepAliveTimeout{-1};     // s an HTTP connection stays open after its last data
    std::atomic<int> httpKeepAliveMaxRequests{-1}; // HTTP chunks after which an answer closes
    std::atomic<int> customTimeout{-1};            // s a custom connection stays open after its last data
};

} // namespace server
} // namespace rpc
} // namespace zel
