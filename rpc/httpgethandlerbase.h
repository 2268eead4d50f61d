#pragma once

#include "rpc/clientinfo.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zel {
namespace rpc {

// What a server answers to plain HTTP GET requests on its bus port. invoke fills body and
// contentType for a "200 OK" answer, or throws Exception to choose another: HttpNotFound
// for 404, HttpRedirect with the target path as detail for 301, anything else for 400.
// An empty body is answered 404 as well. Runs in the server's owner thread.
class HTTPGetHandlerBase
{
public:
    virtual ~HTTPGetHandlerBase() = default;
    virtual void invoke(const QUrl &url, const QString &host, QByteArray &body, QString &contentType,
                        const ClientInfo &client) = 0;
};

} // namespace rpc
} // namespace zel
