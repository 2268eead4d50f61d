#pragma once

#include <QByteArray>
#include <QString>

namespace zel {
namespace rpc {
namespace server {

// One answer of the HTTP side door: the status line with its content headers, and the
// body. The connection completes the head (completeHead) when it writes the answer.
//
// Texts that come from the request (path, host) are HTML-escaped in the pages and filled
// in one pass, so a request cannot add markup or placeholders to a page.
class HttpResponse
{
public:
    // "200 OK", with a Content-Type line when contentType is not empty.
    static HttpResponse ok(const QByteArray &body, const QString &contentType);
    // "404 Not Found" with the page naming path, host name and port.
    static HttpResponse notFound(const QString &path, const QString &hostName, int port);
    // "301 Moved Permanently" to location. The caller makes sure location holds no CR or LF.
    static HttpResponse redirect(const QString &location, const QString &hostName, int port);
    // "400 Bad Request".
    static HttpResponse badRequest(const QString &hostName, int port);

    // The head as it goes on the wire: header, then "Server:", "Content-Length:", the
    // keep-alive or close lines and the empty line. requestCount is the number of chunks
    // the connection has received, this request's included. *closeAfter tells whether the
    // connection closes once the answer is written.
    static QByteArray completeHead(const QString &header, int bodyBytes, int keepAlive, int requestCount,
                                   int keepAliveTimeout, int keepAliveMaxRequests, bool *closeAfter);

    QString header;
    QByteArray body;
};

} // namespace server
} // namespace rpc
} // namespace zel
