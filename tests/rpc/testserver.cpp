// A bus server process for two-process tests and by-hand runs. It prints one line per event
// on standard output and ends when its standard input says "quit" (or closes), so that a
// test can read what happened and AddressSanitizer can check it on a clean exit.
//
//   testserver --port 9400 [--greeting TEXT] [--no-local] [--multi-threaded]
//              [--topic NAME] [--permanent NAME] [--enqueued NAME] [--server-only NAME]
//              [--publish NAME=TEXT] [--listen NAME] [--function NAME] [--stream NAME=SIZE]
//
// Lines: "LISTENING <port>", "SERVERERROR <text>", "CONNECTED <name> <port>",
// "DISCONNECTED <port>", "REGISTERED <topic> <port>", "UNREGISTERED <topic> <port>",
// "HEARD <topic> <publisher port> <code> <text>".
// Every server also answers "publish" ([topic, text]: publishes the text as a QString) and
// "publishBlob" ([topic, size, count]: publishes count byte arrays of size bytes).
// A --function answers a qint32 x with 2x; 11 throws AccessDenied, 5 a standard exception.
// A --stream publishes a byte array of SIZE bytes on NAME again and again while listening,
// so that a large transfer is always under way (for tests that kill a peer).

#include "rpc/exception.h"
#include "rpc/rpcfunction.h"
#include "rpc/serialization/primitive.h"
#include "rpc/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace zel::rpc;
using serialization::Primitive;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Listener : public TopicListenerBase
{
public:
    Listener(const QString &topic, bool text) : m_topic(topic), m_text(text) {}
    QSharedPointer<serialization::Serializable> createData() override
    {
        if (m_text)
            return QSharedPointer<Primitive<QString>>::create();
        return QSharedPointer<Primitive<QByteArray>>::create();
    }
    void listen(const serialization::Serializable &data, const ClientInfo &publisher, ErrorCode error) override
    {
        QString text;
        if (auto *value = dynamic_cast<const Primitive<QString> *>(&data))
            text = value->value();
        else if (auto *bytes = dynamic_cast<const Primitive<QByteArray> *>(&data))
            text = QStringLiteral("<%1 bytes>").arg(bytes->value().size());
        say(QStringLiteral("HEARD %1 %2 %3 %4").arg(m_topic).arg(publisher.port).arg(int(error)).arg(text));
    }

private:
    QString m_topic;
    bool m_text;
};

class TestServer : public Server
{
public:
    TestServer()
    {
        registerFunction(QStringLiteral("publish"),
                         QSharedPointer<detail::RPCFunction<TestServer, Primitive<QStringList>, Primitive<qint32>>>::create(
                             this, &TestServer::publishText));
        registerFunction(QStringLiteral("publishBlob"),
                         QSharedPointer<detail::RPCFunction<TestServer, Primitive<QStringList>, Primitive<qint32>>>::create(
                             this, &TestServer::publishBlob));
    }

    void addTopics(const QStringList &names, bool permanent, bool enqueued, bool serverOnly)
    {
        for (const QString &name : names) {
            if (enqueued)
                addEnqueuedTopic(name, serverOnly);
            else if (permanent)
                addPermanentTopic(name, 0, serverOnly);
            else
                addTopic(name, 0, serverOnly);
        }
    }

    void addFunction(const QString &name)
    {
        registerFunction(name, QSharedPointer<detail::RPCFunction<TestServer, Primitive<qint32>, Primitive<qint32>>>::create(
                                   this, &TestServer::doubled));
    }

    void addListener(const QString &topic)
    {
        registerTopicListener(topic, QSharedPointer<Listener>::create(topic, !topic.startsWith(QLatin1String("blob"))));
    }

    void streamBlob(const QString &topic, const QByteArray &bytes)
    {
        publishTopic(topic, QSharedPointer<Primitive<QByteArray>>::create(bytes));
    }

    void publishString(const QString &topic, const QString &text)
    {
        publishTopic(topic, QSharedPointer<Primitive<QString>>::create(text));
    }

private:
    void doubled(const Primitive<qint32> &param, Primitive<qint32> &result, const ClientInfo &)
    {
        if (param.value() == 11)
            throw Exception(AccessDenied, QStringLiteral("eleven"));
        if (param.value() == 5)
            throw std::runtime_error("five");
        result.setValue(param.value() * 2);
    }

    void publishText(const Primitive<QStringList> &param, Primitive<qint32> &result, const ClientInfo &)
    {
        const QStringList args = param.value();
        if (args.size() != 2)
            throw Exception(WrongDataFormat);
        publishString(args.at(0), args.at(1));
        result.setValue(0);
    }

    void publishBlob(const Primitive<QStringList> &param, Primitive<qint32> &result, const ClientInfo &)
    {
        const QStringList args = param.value();
        if (args.size() != 3)
            throw Exception(WrongDataFormat);
        const int size = args.at(1).toInt();
        const int count = args.at(2).toInt();
        for (int i = 0; i < count; ++i)
            publishTopic(args.at(0), QSharedPointer<Primitive<QByteArray>>::create(QByteArray(size, char('a' + i % 26))));
        result.setValue(count);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("port"),
                                        QStringLiteral("9280"));
    const QCommandLineOption greetingOption(QStringLiteral("greeting"), QStringLiteral("Greeting."),
                                            QStringLiteral("text"));
    const QCommandLineOption noLocalOption(QStringLiteral("no-local"), QStringLiteral("No local socket."));
    const QCommandLineOption multiOption(QStringLiteral("multi-threaded"), QStringLiteral("Pool serialization."));
    const QCommandLineOption topicOption(QStringLiteral("topic"), QStringLiteral("Add a topic."), QStringLiteral("name"));
    const QCommandLineOption permanentOption(QStringLiteral("permanent"), QStringLiteral("Add a permanent topic."),
                                             QStringLiteral("name"));
    const QCommandLineOption enqueuedOption(QStringLiteral("enqueued"), QStringLiteral("Add an enqueued topic."),
                                            QStringLiteral("name"));
    const QCommandLineOption serverOnlyOption(QStringLiteral("server-only"),
                                              QStringLiteral("Add a server-only permanent topic."),
                                              QStringLiteral("name"));
    const QCommandLineOption publishOption(QStringLiteral("publish"), QStringLiteral("Publish NAME=TEXT after listen."),
                                           QStringLiteral("assignment"));
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Server-side listener."),
                                          QStringLiteral("name"));
    const QCommandLineOption streamOption(QStringLiteral("stream"), QStringLiteral("Publish NAME=SIZE bytes again and again."),
                                          QStringLiteral("assignment"));
    const QCommandLineOption functionOption(QStringLiteral("function"), QStringLiteral("Answer a function."),
                                            QStringLiteral("name"));
    parser.addOptions({portOption, greetingOption, noLocalOption, multiOption, topicOption, permanentOption,
                       enqueuedOption, serverOnlyOption, publishOption, listenOption, functionOption, streamOption});
    parser.process(app);

    TestServer server;
    server.setPort(parser.value(portOption).toInt());
    server.setLocalIPCEnabled(!parser.isSet(noLocalOption));
    server.setMultiThreadedSerializationEnabled(parser.isSet(multiOption));
    if (parser.isSet(greetingOption))
        server.setGreeting(parser.value(greetingOption));
    try {
        server.addTopics(parser.values(topicOption), false, false, false);
        server.addTopics(parser.values(permanentOption), true, false, false);
        server.addTopics(parser.values(enqueuedOption), false, true, false);
        server.addTopics(parser.values(serverOnlyOption), true, false, true);
        for (const QString &name : parser.values(functionOption))
            server.addFunction(name);
        for (const QString &name : parser.values(listenOption))
            server.addListener(name);
    } catch (const Exception &exception) {
        say(QStringLiteral("SETUPERROR %1").arg(exception.getMessage()));
        return 3;
    }

    QObject::connect(&server, &Server::clientConnected, [](const ClientInfo &info) {
        say(QStringLiteral("CONNECTED %1 %2").arg(info.name).arg(info.port));
    });
    QObject::connect(&server, &Server::clientDisconnected,
                     [](const ClientInfo &info) { say(QStringLiteral("DISCONNECTED %1").arg(info.port)); });
    QObject::connect(&server, &Server::registeredTopicListener, [](const QString &name, const ClientInfo &info) {
        say(QStringLiteral("REGISTERED %1 %2").arg(name).arg(info.port));
    });
    QObject::connect(&server, &Server::unregisteredTopicListener, [](const QString &name, const ClientInfo &info) {
        say(QStringLiteral("UNREGISTERED %1 %2").arg(name).arg(info.port));
    });
    QObject::connect(&server, &Server::log, [](const QString &message, int level) {
        std::fprintf(stderr, "log %d: %s\n", level, qPrintable(message));
    });

    if (!server.listen(true)) {
        say(QStringLiteral("SERVERERROR could not listen on %1").arg(server.port()));
        return 2;
    }
    for (const QString &assignment : parser.values(publishOption)) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        server.publishString(assignment.left(equals), assignment.mid(equals + 1));
    }
    say(QStringLiteral("LISTENING %1").arg(server.serverPort()));

    QTimer stream;
    int round = 0;
    if (parser.isSet(streamOption)) {
        const QString assignment = parser.value(streamOption);
        const int equals = assignment.indexOf(QLatin1Char('='));
        const QString topic = assignment.left(equals);
        const int size = assignment.mid(equals + 1).toInt();
        QObject::connect(&stream, &QTimer::timeout, [&server, topic, size, &round] {
            server.streamBlob(topic, QByteArray(size, char('a' + round++ % 26)));
        });
        stream.start(5);
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0 || QByteArray(buffer, int(count)).contains("quit")) {
            input.setEnabled(false);
            app.quit();
        }
    });
    const int code = app.exec();
    server.close(true);
    return code;
}
