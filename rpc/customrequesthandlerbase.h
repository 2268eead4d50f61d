#pragma once

#include "rpc/clientinfo.h"

#include <QByteArray>

namespace zel {
namespace rpc {

// What a server answers to peers on its bus port that speak neither the bus protocol nor
// HTTP: every chunk they send is one request, and response goes back unframed. A handler
// that throws sends an empty answer. Runs in the server's owner thread.
class CustomRequestHandlerBase
{
public:
    virtual ~CustomRequestHandlerBase() = default;
    virtual void invoke(const QByteArray &request, QByteArray &response, const ClientInfo &client) = 0;
};

} // namespace rpc
} // namespace zel
