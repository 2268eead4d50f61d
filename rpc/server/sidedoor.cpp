#include "rpc/server/sidedoor.h"

#include "rpc/exception.h"

namespace zel {
namespace rpc {
namespace server {

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

QString withoutTrailingLineBreaks(QString text)
{
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

QUrl SideDoor::urlFromPath(const QString &path)
{
    return QUrl(path, QUrl::TolerantMode);
}

QString SideDoor::hostName(const QString &host)
{
    return host.section(QLatin1Char(':'), 0, 0);
}

HttpResponse SideDoor::answerHttpGet(const QSharedPointer<HTTPGetHandlerBase> &handler, const QUrl &url,
                                     const QString &host, const ClientInfo &client, int serverPort)
{
    // The host goes into the Location header of a redirect; a line break there would let
    // the request write headers of its own. Such a request is refused before any handler
    // sees it, and its host is not echoed.
    if (hasLineBreak(host))
        return HttpResponse::badRequest(QString(), serverPort);

    const QString name = hostName(host);
    if (handler) {
        QByteArray body;
        QString contentType;
        try {
            handler->invoke(url, host, body, contentType, client);
            if (!body.isEmpty())
                return HttpResponse::ok(body, contentType);
        } catch (const Exception &e) {
            if (e.errorCode() == HttpRedirect && !e.detail().isEmpty() && !hasLineBreak(e.detail())) {
                QString target = e.detail();
                if (!target.startsWith(QLatin1Char('/')))
                    target.prepend(QLatin1Char('/'));
                return HttpResponse::redirect(QStringLiteral("http://") + host + target, name, serverPort);
            }
            if (e.errorCode() != HttpNotFound)
                return HttpResponse::badRequest(name, serverPort);
        } catch (...) {
            return HttpResponse::badRequest(name, serverPort);
        }
    }
    return HttpResponse::notFound(withoutTrailingLineBreaks(url.path(QUrl::FullyDecoded)), name, serverPort);
}

QByteArray SideDoor::answerCustomRequest(const QSharedPointer<CustomRequestHandlerBase> &handler,
                                         const QByteArray &request, const ClientInfo &client)
{
    QByteArray answer;
    if (!handler)
        return answer;
    try {
        handler->invoke(request, answer, client);
    } catch (...) {
        answer.clear();
    }
    return answer;
}

} // namespace server
} // namespace rpc
} // namespace zel
