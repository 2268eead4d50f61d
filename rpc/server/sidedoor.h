#pragma once

#include "rpc/clientinfo.h"
#include "rpc/customrequesthandlerbase.h"
#include "rpc/httpgethandlerbase.h"
#include "rpc/server/httpresponse.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

namespace zel {
namespace rpc {
namespace server {

// The answers a server gives to peers that are not bus clients: plain HTTP GET requests
// and raw "custom" requests. The engine calls these in its owner thread with the handler
// it copied; no peer input and no handler failure escapes as an exception.
class SideDoor
{
public:
    // Answers one GET request. host is the request's whole "Host:" value; serverPort the
    // port the server listens on, shown in the pages.
    static HttpResponse answerHttpGet(const QSharedPointer<HTTPGetHandlerBase> &handler, const QUrl &url,
                                      const QString &host, const ClientInfo &client, int serverPort);

    // Answers one custom request; empty without a handler or when the handler throws.
    static QByteArray answerCustomRequest(const QSharedPointer<CustomRequestHandlerBase> &handler,
                                          const QByteArray &request, const ClientInfo &client);

    // The request path as a URL, read tolerantly as browsers write it.
    static QUrl urlFromPath(const QString &path);
    // The part of a "Host:" value before its first colon.
    static QString hostName(const QString &host);
};

} // namespace server
} // namespace rpc
} // namespace zel
