// A bus client process made of RawBusClient, for tests that kill a peer: it connects,
// prints "READY <port>" once the configuration is in, then publishes a byte array of SIZE
// bytes on NAME again and again until it is killed or its standard input closes.
//
//   testrawclient --port 9400 [--local] --stream NAME=SIZE

#include "rawbusclient.h"

#include "rpc/serialization/primitive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace zel::rpc;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("port"));
    const QCommandLineOption localOption(QStringLiteral("local"), QStringLiteral("Use the local socket."));
    const QCommandLineOption streamOption(QStringLiteral("stream"), QStringLiteral("NAME=SIZE"), QStringLiteral("assignment"));
    parser.addOptions({portOption, localOption, streamOption});
    parser.process(app);

    test::RawBusClient client(QStringLiteral("rawclient"));
    const quint16 port = quint16(parser.value(portOption).toUInt());
    const QString assignment = parser.value(streamOption);
    const QString topic = assignment.left(assignment.indexOf(QLatin1Char('=')));
    const int size = assignment.mid(assignment.indexOf(QLatin1Char('=')) + 1).toInt();

    QTimer stream;
    int round = 0;
    QObject::connect(&stream, &QTimer::timeout, [&] {
        const QByteArray payload = serialization::toByteArray(
            serialization::Primitive<QByteArray>(QByteArray(size, char('a' + round++ % 26))));
        client.publish(client.topicId(topic), payload);
    });
    QObject::connect(&client, &test::RawBusClient::ready, [&] {
        std::printf("READY %d\n", client.identityPort());
        std::fflush(stdout);
        stream.start(5);
    });
    QObject::connect(&client, &test::RawBusClient::lost, &app, &QCoreApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    if (parser.isSet(localOption))
        client.connectLocal(port);
    else
        client.connectTcp(port);
    return app.exec();
}
