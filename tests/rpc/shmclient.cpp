// A bus client process for the shared-memory tests: connects to a server on this machine
// (over its local socket), listens to the topics it is given, and publishes byte arrays when
// its standard input asks. One line per event on standard output:
//
//   shmclient --port <port> [--listen <topic>]...
//   in:  "publish <topic> <bytes> <seed>", "quit"
//   out: "CONNECTED", "HEARD <topic> <code> <bytes> <md5 hex>", "LOG <text>", "ERROR <text>"
#include "rpc/client.h"
#include "rpc/exception.h"
#include "rpc/serialization/primitive.h"
#include "tests/common/testtiming.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace zel::rpc;
using serialization::Primitive;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QByteArray pattern(int bytes, int seed)
{
    QByteArray value(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        value[i] = char((i * 31 + seed) & 0xff);
    return value;
}

class BlobListener : public TopicListenerBase
{
public:
    explicit BlobListener(const QString &topic) : m_topic(topic) {}
    QSharedPointer<serialization::Serializable> createData() override
    {
        return QSharedPointer<Primitive<QByteArray>>::create();
    }
    void listen(const serialization::Serializable &data, const ClientInfo &, ErrorCode error) override
    {
        const QByteArray value = static_cast<const Primitive<QByteArray> &>(data).value();
        say(QStringLiteral("HEARD %1 %2 %3 %4")
                .arg(m_topic)
                .arg(int(error))
                .arg(value.size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex())));
    }

private:
    QString m_topic;
};

class PeerClient : public Client
{
public:
    using Client::publishTopic;
    using Client::registerTopicListener;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"port", "Server port.", "port"});
    parser.addOption({"listen", "Topic to listen to.", "topic"});
    parser.process(app);

    PeerClient client;
    QObject::connect(&client, &Client::log, [](const QString &message, int) { say("LOG " + message); });
    QObject::connect(&client, &Client::connected, [] { say(QStringLiteral("CONNECTED")); });
    for (const QString &topic : parser.values("listen"))
        client.registerTopicListener(topic, QSharedPointer<BlobListener>::create(topic));
    client.setAddress(QStringLiteral("127.0.0.1:") + parser.value("port"));
    client.connectToServer(uint(zel::test::patience(10000)));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, int(count));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "quit") {
                input.setEnabled(false);
                app.quit();
                return;
            }
            if (words.value(0) == "publish" && words.size() == 4) {
                try {
                    client.publishTopic(QString::fromUtf8(words.at(1)),
                                        QSharedPointer<Primitive<QByteArray>>::create(
                                            pattern(words.at(2).toInt(), words.at(3).toInt())));
                } catch (const Exception &e) {
                    say("ERROR " + e.getMessage());
                }
            }
        }
    });
    const int code = app.exec();
    client.disconnectFromServer();
    return code;
}
