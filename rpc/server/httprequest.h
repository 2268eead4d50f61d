#pragma once

#include <QByteArray>
#include <QString>

namespace zel {
namespace rpc {
namespace server {

// What one chunk of an HTTP connection asks for. Each chunk is read on its own: the line
// whose first word is GET names the path, "Host:" the host and "Connection:" the
// keep-alive wish; later lines override earlier ones and everything else is ignored.
class HttpRequest
{
public:
    enum KeepAlive {
        KeepAliveUnasked = -1, // no "Connection:" line
        KeepAliveRefused = 0,  // "Connection:" with anything but keep-alive
        KeepAliveAsked = 1
    };

    // Chunks above this size are not HTTP requests a client of ours sends; the connection
    // refuses them instead of holding them.
    static const int kMaxChunkBytes = 64 * 1024;

    static HttpRequest parse(const QByteArray &chunk);

    // Without a GET line (an empty path) nothing is answered.
    bool hasRequest() const { return !path.isEmpty(); }

    QString path;
    QString host;
    KeepAlive keepAlive = KeepAliveUnasked;
};

} // namespace server
} // namespace rpc
} // namespace zel
