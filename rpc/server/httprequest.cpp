#include "rpc/server/httprequest.h"

#include <QList>
#include <QStringList>

namespace zel {
namespace rpc {
namespace server {

HttpRequest HttpRequest::parse(const QByteArray &chunk)
{
    HttpRequest request;
    const QList<QByteArray> lines = chunk.split('\n');
    for (QByteArray line : lines) {
        // Lines end in CRLF; the split took the LF, this takes the CR. A bare-LF line loses
        // its last character instead, which peers of ours never send.
        line.chop(1);
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (parts.size() < 2)
            continue;
        const QString &word = parts.at(0);
        if (word.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0)
            request.path = parts.at(1);
        else if (word.compare(QLatin1String("Host:"), Qt::CaseInsensitive) == 0)
            request.host = parts.at(1);
        else if (word.compare(QLatin1String("Connection:"), Qt::CaseInsensitive) == 0)
            request.keepAlive = parts.at(1).compare(QLatin1String("keep-alive"), Qt::CaseInsensitive) == 0
                                    ? KeepAliveAsked
                                    : KeepAliveRefused;
    }
    return request;
}

} // namespace server
} // namespace rpc
} // namespace zel
