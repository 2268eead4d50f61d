#include "rpc/exception.h"
#include "rpc/server/httprequest.h"
#include "rpc/server/httpresponse.h"
#include "rpc/server/sidedoor.h"

#include <QtTest>

#include <stdexcept>

using namespace zel::rpc;
using namespace zel::rpc::server;

namespace {

const int kPort = 9280;

// An application's GET handler as a table row describes it: what it fills in, or what it
// throws; it remembers what it was asked.
enum class Behaviour { Fill, ThrowCode, ThrowOther };

class ScriptedHttpHandler : public HTTPGetHandlerBase
{
public:
    ScriptedHttpHandler(Behaviour behaviour, const QByteArray &body, const QString &contentType, int code,
                        const QString &detail)
        : m_behaviour(behaviour), m_body(body), m_contentType(contentType), m_code(code), m_detail(detail)
    {
    }
    void invoke(const QUrl &url, const QString &host, QByteArray &body, QString &contentType,
                const ClientInfo &client) override
    {
        ++calls;
        seenUrl = url;
        seenHost = host;
        seenClient = client;
        body = m_body;
        contentType = m_contentType;
        if (m_behaviour == Behaviour::ThrowCode)
            throw Exception(ErrorCode(m_code), m_detail);
        if (m_behaviour == Behaviour::ThrowOther)
            throw std::runtime_error("handler broke");
    }

    int calls = 0;
    QUrl seenUrl;
    QString seenHost;
    ClientInfo seenClient;

private:
    Behaviour m_behaviour;
    QByteArray m_body;
    QString m_contentType;
    int m_code;
    QString m_detail;
};

QString page(const QString &title, const QString &paragraph, const QString &address)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>\n  <head>\n    <title>")
           + title
           + QStringLiteral("</title>\n    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                            "  </head>\n  <body>\n    <h1>")
           + title.section(' ', 1) + QStringLiteral("</h1>\n    <p>") + paragraph
           + QStringLiteral("</p>\n    <hr>\n    <address>") + address
           + QStringLiteral("</address>\n  </body>\n</html>\n");
}

QString notFoundPage(const QString &path, const QString &hostName)
{
    return page("404 Not Found", "The requested URL " + path + " was not found on this server.",
                QStringLiteral("ZEL RPC Server at %1 Port 9280").arg(hostName));
}

QString badRequestPage(const QString &hostName)
{
    return page("400 Bad Request", "Your browser sent a request that this server could not understand.",
                QStringLiteral("ZEL RPC Server at %1 Port 9280").arg(hostName));
}

QString redirectPage(const QString &location, const QString &hostName)
{
    return page("301 Moved Permanently", "The document has moved <a href=\"" + location + "\">here</a>.",
                QStringLiteral("ZEL RPC Server at %1 Port 9280").arg(hostName));
}

const QString kNotFoundHeader = QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=UTF-8\r\n");
const QString kBadRequestHeader =
    QStringLiteral("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=UTF-8\r\n");

QString redirectHeader(const QString &location)
{
    return "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location
           + "\r\nContent-Type: text/html; charset=UTF-8\r\n";
}

class EchoHandler : public CustomRequestHandlerBase
{
public:
    void invoke(const QByteArray &request, QByteArray &response, const ClientInfo &) override
    {
        response = "echo:" + request;
    }
};

template <typename E>
class ThrowingCustomHandler : public CustomRequestHandlerBase
{
public:
    explicit ThrowingCustomHandler(E error) : m_error(error) {}
    void invoke(const QByteArray &, QByteArray &response, const ClientInfo &) override
    {
        response = "half an answer";
        throw m_error;
    }

private:
    E m_error;
};

} // namespace

Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(QSharedPointer<CustomRequestHandlerBase>)

class TestHttpSideDoor : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void answer_data();
    void answer();
    void completeHead_data();
    void completeHead();
    void customAnswer_data();
    void customAnswer();
};

void TestHttpSideDoor::parse_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("keepAlive");

    QTest::newRow("keep-alive request")
        << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:9280\r\nConnection: keep-alive\r\n\r\n") << "/"
        << "127.0.0.1:9280" << int(HttpRequest::KeepAliveAsked);
    QTest::newRow("any letter case")
        << QByteArray("get /map HTTP/1.1\r\nHOST: robot\r\nconnection: Keep-Alive\r\n\r\n") << "/map" << "robot"
        << int(HttpRequest::KeepAliveAsked);
    QTest::newRow("no connection line") << QByteArray("GET /a HTTP/1.1\r\nHost: h\r\n\r\n") << "/a" << "h"
                                        << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("connection close") << QByteArray("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n") << "/a"
                                      << QString() << int(HttpRequest::KeepAliveRefused);
    QTest::newRow("bare line feeds lose a character")
        << QByteArray("GET /ab HTTP/1.1\nHost: host\nConnection: keep-alive\n\n") << "/ab" << "hos"
        << int(HttpRequest::KeepAliveRefused);
    QTest::newRow("later lines override")
        << QByteArray("GET /first HTTP/1.1\r\nHost: one\r\nGET /second HTTP/1.1\r\nHost: two\r\n\r\n") << "/second"
        << "two" << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("no GET line") << QByteArray("POST /x HTTP/1.1\r\nHost: h\r\n\r\n") << QString() << "h"
                                 << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("GET without a path") << QByteArray("GET\r\n\r\n") << QString() << QString()
                                        << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("two blanks before the host") << QByteArray("GET /x HTTP/1.1\r\nHost:  h\r\n\r\n") << "/x"
                                                << QString() << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("carriage return inside the host")
        << QByteArray("GET /x HTTP/1.1\r\nHost: evil\rLocation: x\r\n\r\n") << "/x" << "evil\rLocation:"
        << int(HttpRequest::KeepAliveUnasked);
    QTest::newRow("empty chunk") << QByteArray() << QString() << QString() << int(HttpRequest::KeepAliveUnasked);
}

void TestHttpSideDoor::parse()
{
    QFETCH(QByteArray, chunk);
    const HttpRequest request = HttpRequest::parse(chunk);
    QTEST(request.path, "path");
    QTEST(request.host, "host");
    QTEST(int(request.keepAlive), "keepAlive");
    QCOMPARE(request.hasRequest(), !request.path.isEmpty());
}

void TestHttpSideDoor::answer_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expectedHeader");
    QTest::addColumn<QString>("expectedBody");

    const QString host = QStringLiteral("robot7:8080");
    auto row = [](const char *name) { return &QTest::newRow(name); };

    *row("no handler") << false << Behaviour::Fill << QByteArray() << QString() << 0 << QString() << "/maps/a%20b"
                       << host << kNotFoundHeader << notFoundPage("/maps/a b", "robot7");
    *row("body and content type") << true << Behaviour::Fill << QByteArray("hello") << "text/plain" << 0 << QString()
                                  << "/" << host << "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" << "hello";
    *row("body without content type") << true << Behaviour::Fill << QByteArray("hello") << QString() << 0
                                      << QString() << "/" << host << "HTTP/1.1 200 OK\r\n" << "hello";
    *row("content type without body") << true << Behaviour::Fill << QByteArray() << "text/plain" << 0 << QString()
                                      << "/x" << host << kNotFoundHeader << notFoundPage("/x", "robot7");
    *row("code 100") << true << Behaviour::ThrowCode << QByteArray("ignored") << QString() << 100 << QString() << "/x"
                     << host << kNotFoundHeader << notFoundPage("/x", "robot7");
    *row("code 102 without slash") << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << "new/place"
                                   << "/old" << host << redirectHeader("http://robot7:8080/new/place")
                                   << redirectPage("http://robot7:8080/new/place", "robot7");
    *row("code 102 with slash") << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << "/new"
                                << "/old" << host << redirectHeader("http://robot7:8080/new")
                                << redirectPage("http://robot7:8080/new", "robot7");
    *row("code 102 without a target") << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << QString()
                                      << "/old" << host << kBadRequestHeader << badRequestPage("robot7");
    *row("code 7") << true << Behaviour::ThrowCode << QByteArray("ignored") << QString() << 7 << "x" << "/x" << host
                   << kBadRequestHeader << badRequestPage("robot7");
    *row("foreign exception") << true << Behaviour::ThrowOther << QByteArray("ignored") << QString() << 0 << QString()
                              << "/x" << host << kBadRequestHeader << badRequestPage("robot7");
    *row("no Host line") << false << Behaviour::Fill << QByteArray() << QString() << 0 << QString() << "/x" << QString()
                         << kNotFoundHeader << notFoundPage("/x", QString());
    *row("redirect without Host line") << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << "y"
                                       << "/x" << QString() << redirectHeader("http:///y")
                                       << redirectPage("http:///y", QString());
    *row("trailing line breaks in the path") << false << Behaviour::Fill << QByteArray() << QString() << 0 << QString()
                                             << "/x%0D%0A%0A" << host << kNotFoundHeader
                                             << notFoundPage("/x", "robot7");

    // Request texts are shown, never interpreted.
    *row("markup and a placeholder in the path")
        << false << Behaviour::Fill << QByteArray() << QString() << 0 << QString() << "/%3Cscript%3E%252%253" << host
        << kNotFoundHeader << notFoundPage("/&lt;script&gt;%2%3", "robot7");
    *row("markup in the host") << false << Behaviour::Fill << QByteArray() << QString() << 0 << QString() << "/x"
                               << "<b>\"x\"</b>:1" << kNotFoundHeader
                               << notFoundPage("/x", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;");
    *row("quote in a redirect target")
        << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << "a\"><script>" << "/x" << host
        << redirectHeader("http://robot7:8080/a\"><script>")
        << redirectPage("http://robot7:8080/a&quot;&gt;&lt;script&gt;", "robot7");
    *row("carriage return in the host") << true << Behaviour::Fill << QByteArray("secret") << QString() << 0
                                        << QString() << "/x" << "evil\rSet-Cookie: a=b" << kBadRequestHeader
                                        << badRequestPage(QString());
    *row("line feed in a redirect target")
        << true << Behaviour::ThrowCode << QByteArray() << QString() << 102 << "x\r\nSet-Cookie: a=b" << "/x" << host
        << kBadRequestHeader << badRequestPage("robot7");
}

void TestHttpSideDoor::answer()
{
    QFETCH(bool, withHandler);
    QFETCH(Behaviour, behaviour);
    QFETCH(QByteArray, body);
    QFETCH(QString, contentType);
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, path);
    QFETCH(QString, host);

    QSharedPointer<ScriptedHttpHandler> handler;
    if (withHandler)
        handler = QSharedPointer<ScriptedHttpHandler>::create(behaviour, body, contentType, code, detail);
    const ClientInfo client(QHostAddress("10.1.2.3"), 5555);
    const HttpResponse response =
        SideDoor::answerHttpGet(handler, SideDoor::urlFromPath(path), host, client, kPort);

    QTEST(response.header, "expectedHeader");
    QTEST(QString::fromUtf8(response.body), "expectedBody");
    if (handler && handler->calls) {
        QCOMPARE(handler->seenHost, host);
        QCOMPARE(handler->seenUrl, SideDoor::urlFromPath(path));
        QCOMPARE(handler->seenClient, client);
    }
    if (host.contains('\r'))
        QCOMPARE(handler->calls, 0);
}

void TestHttpSideDoor::completeHead_data()
{
    QTest::addColumn<int>("keepAlive");
    QTest::addColumn<int>("requestCount");
    QTest::addColumn<QByteArray>("connectionLines");
    QTest::addColumn<bool>("closeAfter");

    const QByteArray keep = "Keep-Alive: timeout=20, max=10\r\nConnection: Keep-Alive\r\n";
    QTest::newRow("asked, first request") << int(HttpRequest::KeepAliveAsked) << 1 << keep << false;
    QTest::newRow("asked, ninth request") << int(HttpRequest::KeepAliveAsked) << 9 << keep << false;
    QTest::newRow("asked, tenth request") << int(HttpRequest::KeepAliveAsked) << 10
                                          << QByteArray("Connection: close\r\n") << true;
    QTest::newRow("not asked") << int(HttpRequest::KeepAliveUnasked) << 1 << QByteArray() << true;
    QTest::newRow("not asked, tenth request") << int(HttpRequest::KeepAliveUnasked) << 10
                                              << QByteArray("Connection: close\r\n") << true;
    QTest::newRow("refused") << int(HttpRequest::KeepAliveRefused) << 1 << QByteArray("Connection: close\r\n")
                             << true;
}

void TestHttpSideDoor::completeHead()
{
    QFETCH(int, keepAlive);
    QFETCH(int, requestCount);
    QFETCH(QByteArray, connectionLines);
    QFETCH(bool, closeAfter);

    bool close = !closeAfter;
    const QByteArray head =
        HttpResponse::completeHead("HTTP/1.1 200 OK\r\n", 1234, keepAlive, requestCount, 20, 10, &close);
    QCOMPARE(head, "HTTP/1.1 200 OK\r\nServer: ZEL RPC Server 100\r\nContent-Length: 1234\r\n" + connectionLines
                       + "\r\n");
    QCOMPARE(close, closeAfter);
}

void TestHttpSideDoor::customAnswer_data()
{
    QTest::addColumn<QSharedPointer<CustomRequestHandlerBase>>("handler");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("no handler") << QSharedPointer<CustomRequestHandlerBase>() << QByteArray();
    QTest::newRow("handler") << QSharedPointer<CustomRequestHandlerBase>(new EchoHandler)
                             << QByteArray("echo:\x01raw\r\n", 11);
    QTest::newRow("library exception")
        << QSharedPointer<CustomRequestHandlerBase>(new ThrowingCustomHandler<Exception>(Exception(AccessDenied)))
        << QByteArray();
    QTest::newRow("other exception") << QSharedPointer<CustomRequestHandlerBase>(
        new ThrowingCustomHandler<std::runtime_error>(std::runtime_error("x")))
                                     << QByteArray();
}

void TestHttpSideDoor::customAnswer()
{
    QFETCH(QSharedPointer<CustomRequestHandlerBase>, handler);
    QTEST(SideDoor::answerCustomRequest(handler, QByteArray("\x01raw\r\n", 6), ClientInfo()), "answer");
}

QTEST_GUILESS_MAIN(TestHttpSideDoor)
#include "tst_httpsidedoor.moc"
