// The HTTP and custom-request side door of a live bus server on loopback: answers to a real
// HTTP client (QNetworkAccessManager), keep-alive, requests no browser sends (written on a
// bare socket), and the custom protocol.

#include "rpc/exception.h"
#include "rpc/server.h"
#include "tests/common/testtiming.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

#include <stdexcept>

using namespace zel::rpc;

namespace {

// Answers by path, one behaviour per row of the answer table.
class PathHandler : public HTTPGetHandlerBase
{
public:
    void invoke(const QUrl &url, const QString &, QByteArray &body, QString &contentType, const ClientInfo &) override
    {
        const QString path = url.path();
        if (path == QLatin1String("/text")) {
            body = "hello";
            contentType = QStringLiteral("text/plain");
        } else if (path == QLatin1String("/untyped")) {
            body = "raw bytes";
        } else if (path == QLatin1String("/typed-but-empty")) {
            contentType = QStringLiteral("text/plain");
        } else if (path == QLatin1String("/moved")) {
            throw Exception(HttpRedirect, QStringLiteral("new/place"));
        } else if (path == QLatin1String("/moved-nowhere")) {
            throw Exception(HttpRedirect);
        } else if (path == QLatin1String("/broken")) {
            throw Exception(WrongDataFormat);
        } else if (path == QLatin1String("/foreign")) {
            throw std::runtime_error("not ours");
        } else {
            throw Exception(HttpNotFound);
        }
    }
};

class CustomHandler : public CustomRequestHandlerBase
{
public:
    void invoke(const QByteArray &request, QByteArray &response, const ClientInfo &) override
    {
        calls.append(clock.elapsed());
        if (request.startsWith("fail"))
            throw std::runtime_error("refused");
        response = "echo:" + request;
    }
    QElapsedTimer clock;
    QList<qint64> calls;
};

class SideDoorServer : public Server
{
public:
    SideDoorServer()
    {
        setPort(0);
        setLocalIPCEnabled(false);
        setCustomTimeout(1);
        connect(this, &Server::log, [this](const QString &message, int) { logLines.append(message); });
    }
    using Server::registerCustomRequestHandler;
    using Server::registerHttpGetHandler;
    QStringList logLines;
};

struct Answer
{
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;
};

Answer get(QNetworkAccessManager &manager, quint16 port, const QString &path)
{
    QNetworkReply *reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path))));
    Answer answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, zel::test::patience(20000)))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return answer;
}

QString page(const QString &title, const QString &paragraph, quint16 port)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>\n  <head>\n    <title>%1</title>\n"
                          "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                          "  </head>\n  <body>\n    <h1>%2</h1>\n    <p>%3</p>\n    <hr>\n"
                          "    <address>ZEL RPC Server at 127.0.0.1 Port %4</address>\n  </body>\n</html>\n")
        .arg(title, title.section(' ', 1), paragraph, QString::number(port));
}

// Writes one chunk on a bare socket and collects what comes back until the server closes
// or stays silent. Waits in the event loop: the server's handlers run in this thread.
struct RawExchange
{
    QByteArray answer;
    bool closedByServer = false;
};

RawExchange exchange(quint16 port, const QByteArray &chunk, int quietMs)
{
    RawExchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, zel::test::patience(10000)))
        return result;
    socket.write(chunk);
    QElapsedTimer quiet;
    quiet.start();
    (void)QTest::qWaitFor(
        [&] {
            const QByteArray more = socket.readAll();
            if (!more.isEmpty()) {
                result.answer += more;
                quiet.restart();
            }
            return socket.state() != QAbstractSocket::ConnectedState || quiet.elapsed() >= quietMs;
        },
        zel::test::patience(60000));
    result.answer += socket.readAll();
    result.closedByServer = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

} // namespace

class TestSideDoorServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void keepAliveEndsOnTheTenthRequest();
    void requestsNoBrowserSends_data();
    void requestsNoBrowserSends();
    void customRequests();
    void customFailuresAnswerNothing_data();
    void customFailuresAnswerNothing();

private:
    SideDoorServer *m_server = nullptr;
    SideDoorServer *m_bare = nullptr; // no handlers at all
    QSharedPointer<CustomHandler> m_custom;
};

void TestSideDoorServer::initTestCase()
{
    m_server = new SideDoorServer;
    m_server->registerHttpGetHandler(QSharedPointer<PathHandler>::create());
    m_custom = QSharedPointer<CustomHandler>::create();
    m_custom->clock.start();
    m_server->registerCustomRequestHandler(m_custom);
    QVERIFY(m_server->listen(true));
    m_bare = new SideDoorServer;
    QVERIFY(m_bare->listen(true));
}

void TestSideDoorServer::cleanupTestCase()
{
    for (SideDoorServer *server : {m_server, m_bare}) {
        server->close(true);
        server->exit();
        delete server;
    }
}

void TestSideDoorServer::answers_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("body"); // "%port" stands for the server's port

    const QString notFound = QStringLiteral("404 Not Found");
    QTest::newRow("no handler: 404") << false << "/maps/a%20b" << 404 << QByteArray("text/html; charset=UTF-8")
                                     << QByteArray()
                                     << page(notFound, "The requested URL /maps/a b was not found on this server.", 0);
    QTest::newRow("200 with a content type") << true << "/text" << 200 << QByteArray("text/plain") << QByteArray()
                                             << "hello";
    QTest::newRow("200 without a content type") << true << "/untyped" << 200 << QByteArray() << QByteArray()
                                                << "raw bytes";
    QTest::newRow("content type, no body: 404")
        << true << "/typed-but-empty" << 404 << QByteArray("text/html; charset=UTF-8") << QByteArray()
        << page(notFound, "The requested URL /typed-but-empty was not found on this server.", 0);
    QTest::newRow("code 100: 404") << true << "/unknown" << 404 << QByteArray("text/html; charset=UTF-8")
                                   << QByteArray()
                                   << page(notFound, "The requested URL /unknown was not found on this server.", 0);
    QTest::newRow("code 102 with a detail: 301")
        << true << "/moved" << 301 << QByteArray("text/html; charset=UTF-8")
        << QByteArray("http://127.0.0.1:%port/new/place")
        << page("301 Moved Permanently",
                "The document has moved <a href=\"http://127.0.0.1:%port/new/place\">here</a>.", 0);
    const QString badRequest =
        page("400 Bad Request", "Your browser sent a request that this server could not understand.", 0);
    QTest::newRow("code 102 without a detail: 400")
        << true << "/moved-nowhere" << 400 << QByteArray("text/html; charset=UTF-8") << QByteArray() << badRequest;
    QTest::newRow("code 7: 400") << true << "/broken" << 400 << QByteArray("text/html; charset=UTF-8") << QByteArray()
                                 << badRequest;
    QTest::newRow("foreign exception: 400") << true << "/foreign" << 400 << QByteArray("text/html; charset=UTF-8")
                                            << QByteArray() << badRequest;
    QTest::newRow("markup and placeholders in the path are shown, not used")
        << false << "/%3Cscript%3E%252%253" << 404 << QByteArray("text/html; charset=UTF-8") << QByteArray()
        << page(notFound, "The requested URL /&lt;script&gt;%2%3 was not found on this server.", 0);
}

void TestSideDoorServer::answers()
{
    QFETCH(bool, withHandler);
    QFETCH(QString, path);
    QFETCH(QByteArray, location);
    QFETCH(QString, body);

    SideDoorServer *server = withHandler ? m_server : m_bare;
    const QString port = QString::number(server->serverPort());
    body.replace(QStringLiteral("Port 0"), QStringLiteral("Port ") + port);
    body.replace(QStringLiteral("%port"), port);
    location.replace("%port", port.toLatin1());

    QNetworkAccessManager manager;
    const Answer answer = get(manager, server->serverPort(), path);
    QTEST(answer.status, "status");
    QTEST(answer.headers.value("content-type"), "contentType");
    QCOMPARE(answer.headers.value("location"), location);
    QCOMPARE(QString::fromUtf8(answer.body), body);
    QCOMPARE(answer.headers.value("server"), QByteArray("ZEL RPC Server 100"));
    QCOMPARE(answer.headers.value("content-length").toInt(), answer.body.size());
    // This client asks to keep the connection.
    QCOMPARE(answer.headers.value("connection"), QByteArray("Keep-Alive"));
    QCOMPARE(answer.headers.value("keep-alive"), QByteArray("timeout=20, max=10"));
}

void TestSideDoorServer::keepAliveEndsOnTheTenthRequest()
{
    QNetworkAccessManager manager;
    for (int request = 1; request <= 11; ++request) {
        const Answer answer = get(manager, m_server->serverPort(), QStringLiteral("/text"));
        QCOMPARE(answer.status, 200);
        // The eleventh request runs on a new connection and starts the count again.
        const QByteArray expected = request == 10 ? "close" : "Keep-Alive";
        QVERIFY2(answer.headers.value("connection") == expected, qPrintable(QString::number(request)));
    }
}

void TestSideDoorServer::requestsNoBrowserSends_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("connectionLine"); // empty: none
    QTest::addColumn<bool>("closed");

    QTest::newRow("no Connection line: answered, then closed")
        << QByteArray("GET /text HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << QByteArray("HTTP/1.1 200 OK")
        << QByteArray() << true;
    QTest::newRow("Connection: close") << QByteArray("GET /text HTTP/1.1\r\nConnection: close\r\n\r\n")
                                       << QByteArray("HTTP/1.1 200 OK") << QByteArray("Connection: close") << true;
    QTest::newRow("bare line feeds: keep-alive not recognised")
        << QByteArray("GET /text HTTP/1.1\nHost: 127.0.0.1\nConnection: keep-alive\n\n")
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("Connection: close") << true;
    QTest::newRow("header injection through the Host")
        << QByteArray("GET /moved HTTP/1.1\r\nHost: evil\rSet-Cookie: a=b\r\nConnection: keep-alive\r\n\r\n")
        << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray("Connection: Keep-Alive") << false;
    QTest::newRow("markup in the Host")
        << QByteArray("GET /nowhere HTTP/1.1\r\nHost: <b>x</b>:80\r\nConnection: keep-alive\r\n\r\n")
        << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("Connection: Keep-Alive") << false;
    QTest::newRow("GET without a path: no answer") << QByteArray("GET\r\nHost: h\r\n\r\n") << QByteArray()
                                                   << QByteArray() << false;
}

void TestSideDoorServer::requestsNoBrowserSends()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, connectionLine);
    QFETCH(bool, closed);

    // Long enough to see a close that follows the answer; the idle timeout is 20 s.
    const RawExchange result = exchange(m_server->serverPort(), chunk, 1500);
    const int headEnd = result.answer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = result.answer.left(headEnd).split('\n');
    QCOMPARE(lines.value(0).trimmed(), statusLine);
    QByteArray connection;
    for (const QByteArray &line : lines) {
        QVERIFY2(!line.startsWith("Set-Cookie"), line.constData());
        if (line.startsWith("Connection:"))
            connection = line.trimmed();
    }
    QCOMPARE(connection, connectionLine);
    QCOMPARE(result.closedByServer, closed);
    QVERIFY(!result.answer.contains("<b>"));
}

void TestSideDoorServer::customRequests()
{
    m_custom->calls.clear();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(socket.waitForConnected(zel::test::patience(10000)));
    for (const QByteArray &request : {QByteArray("ping"), QByteArray("\x01\x02 raw"), QByteArray("GET not first")}) {
        socket.write(request);
        const QByteArray expected = "echo:" + request;
        QByteArray answer;
        QVERIFY(QTest::qWaitFor([&] {
            answer += socket.readAll();
            return answer.size() >= expected.size();
        }, zel::test::patience(10000)));
        QCOMPARE(answer, expected);
    }
    // Each request followed the answer to the one before at once; the server spaces them.
    QCOMPARE(m_custom->calls.size(), 3);
    for (int i = 1; i < m_custom->calls.size(); ++i)
        QVERIFY2(m_custom->calls.at(i) - m_custom->calls.at(i - 1) >= 19,
                 qPrintable(QString::number(m_custom->calls.at(i) - m_custom->calls.at(i - 1))));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TestSideDoorServer::customFailuresAnswerNothing_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::newRow("no handler") << false;
    QTest::newRow("handler throws") << true;
}

void TestSideDoorServer::customFailuresAnswerNothing()
{
    QFETCH(bool, withHandler);
    // The connection stays open until the custom timeout (1 s here) closes it.
    const RawExchange result =
        exchange((withHandler ? m_server : m_bare)->serverPort(), QByteArray("fail now"), 5000);
    QCOMPARE(result.answer, QByteArray());
    QVERIFY(result.closedByServer);
}

QTEST_GUILESS_MAIN(TestSideDoorServer)
#include "tst_sidedoorserver.moc"
