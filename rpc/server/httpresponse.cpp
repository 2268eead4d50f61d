#include "rpc/server/httpresponse.h"

#include "rpc/server/httprequest.h"
#include "rpc/version.h"

namespace zel {
namespace rpc {
namespace server {

namespace {

const char kHtmlContentType[] = "Content-Type: text/html; charset=UTF-8\r\n";

// The error pages share all but four lines. The varying lines hold placeholders that are
// filled in one pass by QString::arg's multi-argument form, so a "%2" inside a filled-in
// text stays as it is.
QString pageTemplate(const char *title, const char *heading, const char *paragraph, const char *address)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
                          "<html>\n"
                          "  <head>\n"
                          "    <title>%1</title>\n"
                          "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                          "  </head>\n"
                          "  <body>\n"
                          "    <h1>%2</h1>\n"
                          "    <p>%3</p>\n"
                          "    <hr>\n"
                          "    <address>%4</address>\n"
                          "  </body>\n"
                          "</html>\n")
        .arg(QLatin1String(title), QLatin1String(heading), QLatin1String(paragraph), QLatin1String(address));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

HttpResponse htmlAnswer(const QString &header, const QString &page)
{
    HttpResponse response;
    response.header = header;
    response.body = page.toUtf8();
    return response;
}

} // namespace

HttpResponse HttpResponse::ok(const QByteArray &body, const QString &contentType)
{
    HttpResponse response;
    response.header = QStringLiteral("HTTP/1.1 200 OK\r\n");
    if (!contentType.isEmpty())
        response.header += QStringLiteral("Content-Type: %1\r\n").arg(contentType);
    response.body = body;
    return response;
}

HttpResponse HttpResponse::notFound(const QString &path, const QString &hostName, int port)
{
    static const QString page =
        pageTemplate("404 Not Found", "Not Found", "The requested URL %1 was not found on this server.",
                     "ZEL RPC Server at %2 Port %3");
    return htmlAnswer(QStringLiteral("HTTP/1.1 404 Not Found\r\n") + QLatin1String(kHtmlContentType),
                      page.arg(escaped(path), escaped(hostName), QString::number(port)));
}

HttpResponse HttpResponse::redirect(const QString &location, const QString &hostName, int port)
{
    static const QString page = pageTemplate("301 Moved Permanently", "Moved Permanently",
                                             "The document has moved <a href=\"%1\">here</a>.",
                                             "ZEL RPC Server at %2 Port %3");
    const QString header = QStringLiteral("HTTP/1.1 301 Moved Permanently\r\nLocation: ") + location
                           + QStringLiteral("\r\n") + QLatin1String(kHtmlContentType);
    return htmlAnswer(header, page.arg(escaped(location), escaped(hostName), QString::number(port)));
}

HttpResponse HttpResponse::badRequest(const QString &hostName, int port)
{
    static const QString page =
        pageTemplate("400 Bad Request", "Bad Request",
                     "Your browser sent a request that this server could not understand.",
                     "ZEL RPC Server at %1 Port %2");
    return htmlAnswer(QStringLiteral("HTTP/1.1 400 Bad Request\r\n") + QLatin1String(kHtmlContentType),
                      page.arg(escaped(hostName), QString::number(port)));
}

QByteArray HttpResponse::completeHead(const QString &header, int bodyBytes, int keepAlive, int requestCount,
                                      int keepAliveTimeout, int keepAliveMaxRequests, bool *closeAfter)
{
    QString head = header;
    head += QStringLiteral("Server: ZEL RPC Server %1\r\n").arg(getLibraryVersionString());
    head += QStringLiteral("Content-Length: %1\r\n").arg(bodyBytes);
    bool close = true;
    if (keepAlive != HttpRequest::KeepAliveRefused && requestCount < keepAliveMaxRequests) {
        if (keepAlive == HttpRequest::KeepAliveAsked) {
            head += QStringLiteral("Keep-Alive: timeout=%1, max=%2\r\n").arg(keepAliveTimeout).arg(keepAliveMaxRequests);
            head += QStringLiteral("Connection: Keep-Alive\r\n");
            close = false;
        }
        // A client that did not ask is answered without a connection line and closed.
    } else {
        head += QStringLiteral("Connection: close\r\n");
    }
    head += QStringLiteral("\r\n");
    if (closeAfter)
        *closeAfter = close;
    return head.toLatin1();
}

} // namespace server
} // namespace rpc
} // namespace zel
