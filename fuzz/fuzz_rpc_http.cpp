// Feeds arbitrary chunks to the HTTP request parser and answers them as the server does:
// no input may crash it, and nothing a request holds may break out of the answer, neither
// as a header line of its own nor as markup in a page.
#include "rpc/exception.h"
#include "rpc/server/httprequest.h"
#include "rpc/server/httpresponse.h"
#include "rpc/server/sidedoor.h"

#include <cstddef>
#include <cstdint>

using namespace zel::rpc;
using namespace zel::rpc::server;

namespace {

// Redirects to the request's own path, as an application that moves pages might.
class RedirectToPath : public HTTPGetHandlerBase
{
public:
    void invoke(const QUrl &url, const QString &, QByteArray &, QString &, const ClientInfo &) override
    {
        throw Exception(HttpRedirect, url.path(QUrl::FullyDecoded));
    }
};

void checkHead(const QByteArray &head)
{
    // Every line ends in CRLF and holds no other CR or LF; the head ends with an empty line.
    if (!head.endsWith("\r\n\r\n"))
        __builtin_trap();
    const QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray text = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        if (text.contains('\r'))
            __builtin_trap();
    }
}

void checkPage(const QByteArray &body)
{
    // Only the page's own markup: every '<' opens one of its tags.
    // Counted on the bytes: a decoded path may hold a NUL, and '<' is one byte in UTF-8.
    const int tags = body.count('<');
    if (tags != 17 && tags != 19) // 19 with the link of a redirect page
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(HttpRequest::kMaxChunkBytes))
        return 0;
    const QByteArray chunk(reinterpret_cast<const char *>(data), int(size));
    const HttpRequest request = HttpRequest::parse(chunk);
    if (!request.hasRequest())
        return 0;

    static const QSharedPointer<HTTPGetHandlerBase> redirect(new RedirectToPath);
    const QUrl url = SideDoor::urlFromPath(request.path);
    for (const QSharedPointer<HTTPGetHandlerBase> &handler : {QSharedPointer<HTTPGetHandlerBase>(), redirect}) {
        const HttpResponse response = SideDoor::answerHttpGet(handler, url, request.host, ClientInfo(), 9280);
        bool close = false;
        checkHead(HttpResponse::completeHead(response.header, response.body.size(), request.keepAlive, 1, 20, 10,
                                             &close));
        checkPage(response.body);
    }
    return 0;
}
