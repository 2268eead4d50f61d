// The libzmq side of the relay benchmark: the same three-process shape as the bus's, as a
// user of libzmq would build it. The broker joins an XSUB and an XPUB socket with
// zmq_proxy (the hop the bus's server makes) and answers calls on a REP socket; the clients
// are a PUB socket, one SUB socket per subscriber connection and a REQ socket. High-water
// marks are 0 on every socket, so that nothing is dropped; the publishing window bounds
// the queues instead, as on the other sides. Built only where libzmq is installed; without
// it every libzmq role fails, and the driver leaves that contender out.

#include "bench/roles.h"

#include "bench/arrivaltally.h"
#include "bench/childcontrol.h"
#include "bench/roleoptions.h"

#ifdef ZEL_BENCH_HAVE_ZMQ

#include <zmq.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

namespace zel {
namespace bench {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        ChildControl::fail(QStringLiteral("libzmq: %1: %2").arg(QLatin1String(what), QString::fromUtf8(zmq_strerror(zmq_errno()))));
}

void *openSocket(void *context, int type)
{
    void *socket = zmq_socket(context, type);
    check(socket != nullptr, "zmq_socket");
    const int none = 0;
    check(zmq_setsockopt(socket, ZMQ_SNDHWM, &none, sizeof none) == 0, "ZMQ_SNDHWM");
    check(zmq_setsockopt(socket, ZMQ_RCVHWM, &none, sizeof none) == 0, "ZMQ_RCVHWM");
    check(zmq_setsockopt(socket, ZMQ_LINGER, &none, sizeof none) == 0, "ZMQ_LINGER");
    return socket;
}

// Binds to a free loopback port and returns it.
int bindLoopback(void *socket)
{
    check(zmq_bind(socket, "tcp://127.0.0.1:*") == 0, "zmq_bind");
    char endpoint[256] = {};
    size_t length = sizeof endpoint;
    check(zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &length) == 0, "ZMQ_LAST_ENDPOINT");
    return QByteArray(endpoint).mid(QByteArray(endpoint).lastIndexOf(':') + 1).toInt();
}

void connectLoopback(void *socket, quint16 port)
{
    check(zmq_connect(socket, qPrintable(QStringLiteral("tcp://127.0.0.1:%1").arg(port))) == 0, "zmq_connect");
}

// The broker: "LISTENING <XSUB port> <XPUB port> <REP port>". The proxy and the answering
// socket run in threads of their own; "quit" shuts the context down, which ends both.
int runBroker()
{
    void *context = zmq_ctx_new();
    check(context != nullptr, "zmq_ctx_new");
    void *frontend = openSocket(context, ZMQ_XSUB);
    void *backend = openSocket(context, ZMQ_XPUB);
    void *answering = openSocket(context, ZMQ_REP);
    const int xsubPort = bindLoopback(frontend);
    const int xpubPort = bindLoopback(backend);
    const int repPort = bindLoopback(answering);

    std::thread proxy([frontend, backend] {
        zmq_proxy(frontend, backend, nullptr);
        zmq_close(frontend);
        zmq_close(backend);
    });
    std::thread answer([answering] {
        zmq_msg_t message;
        zmq_msg_init(&message);
        // Echoes each request, as the bus's function answers its parameter.
        while (zmq_msg_recv(&message, answering, 0) >= 0 && zmq_msg_send(&message, answering, 0) >= 0) {
        }
        zmq_msg_close(&message);
        zmq_close(answering);
    });
    ChildControl::say(QStringLiteral("LISTENING %1 %2 %3").arg(xsubPort).arg(xpubPort).arg(repPort));
    const int code = QCoreApplication::exec();
    zmq_ctx_shutdown(context);
    proxy.join();
    answer.join();
    zmq_ctx_term(context);
    return code;
}

// One SUB socket fed into the tally from the event loop. libzmq's descriptor only signals
// that the socket's state may have changed, so every signal drains whatever is readable.
class Subscription
{
public:
    Subscription(void *context, quint16 port, int index, qint64 valueSize, ArrivalTally &tally)
        : m_socket(openSocket(context, ZMQ_SUB))
        , m_index(index)
        , m_valueSize(valueSize)
        , m_tally(tally)
    {
        check(zmq_setsockopt(m_socket, ZMQ_SUBSCRIBE, "", 0) == 0, "ZMQ_SUBSCRIBE");
        connectLoopback(m_socket, port);
        int descriptor = -1;
        size_t length = sizeof descriptor;
        check(zmq_getsockopt(m_socket, ZMQ_FD, &descriptor, &length) == 0, "ZMQ_FD");
        m_notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        zmq_msg_init(&m_message);
        QTimer::singleShot(0, [this] { drain(); });
    }

    ~Subscription()
    {
        m_notifier.reset();
        zmq_msg_close(&m_message);
        zmq_close(m_socket);
    }

private:
    void drain()
    {
        qint64 values = 0;
        for (;;) {
            int events = 0;
            size_t length = sizeof events;
            if (zmq_getsockopt(m_socket, ZMQ_EVENTS, &events, &length) != 0 || !(events & ZMQ_POLLIN))
                break;
            while (zmq_msg_recv(&m_message, m_socket, ZMQ_DONTWAIT) >= 0) {
                if (qint64(zmq_msg_size(&m_message)) == m_valueSize) {
                    ++values;
                } else if (!m_registered) {
                    // The publisher's empty probe came through: the subscription has
                    // reached it, and no value of the run can be missed.
                    m_registered = true;
                    ChildControl::say(QStringLiteral("REGISTERED %1").arg(m_index));
                }
            }
        }
        m_tally.add(m_index, values);
    }

    void *m_socket;
    const int m_index;
    const qint64 m_valueSize;
    ArrivalTally &m_tally;
    std::unique_ptr<QSocketNotifier> m_notifier;
    zmq_msg_t m_message;
    bool m_registered = false;
};

} // namespace

int runZmqRole(const RoleOptions &options, ChildControl &control)
{
    if (options.role == QLatin1String("zmq-broker"))
        return runBroker();

    void *context = zmq_ctx_new();
    check(context != nullptr, "zmq_ctx_new");
    int code = 3;
    if (options.role == QLatin1String("zmq-publisher")) {
        void *socket = openSocket(context, ZMQ_PUB);
        connectLoopback(socket, options.port);
        const QByteArray value(options.size, 'p');
        // A PUB socket drops values until a subscription reaches it; empty probes go out
        // until the driver's "go", which it gives once every subscriber has seen one.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [socket] { zmq_send(socket, "", 0, ZMQ_DONTWAIT); });
        QObject::connect(&control, &ChildControl::go, &probe, &QTimer::stop);
        probe.start(1);
        code = runPublisher(options, control, [&] { check(zmq_send(socket, value.constData(), size_t(value.size()), 0) >= 0, "zmq_send"); });
        zmq_close(socket);
    } else if (options.role == QLatin1String("zmq-subscriber")) {
        ArrivalTally tally(options.clients, options.count, options.window);
        std::vector<std::unique_ptr<Subscription>> subscriptions;
        for (int i = 0; i < options.clients; ++i)
            subscriptions.push_back(std::make_unique<Subscription>(context, options.port, i, options.size, tally));
        code = runSubscriber(options, tally);
        subscriptions.clear();
    } else if (options.role == QLatin1String("zmq-caller")) {
        void *socket = openSocket(context, ZMQ_REQ);
        connectLoopback(socket, options.port);
        const QByteArray parameter(options.size, 'q');
        QByteArray reply(options.size + 1, '\0');
        code = runCaller(options, control, [&] {
            if (zmq_send(socket, parameter.constData(), size_t(parameter.size()), 0) < 0)
                return false;
            return zmq_recv(socket, reply.data(), size_t(reply.size()), 0) == options.size;
        });
        zmq_close(socket);
    } else {
        ChildControl::fail(QStringLiteral("unknown role %1").arg(options.role));
    }
    zmq_ctx_term(context);
    return code;
}

bool haveZmq()
{
    return true;
}

} // namespace bench
} // namespace zel

#else

namespace zel {
namespace bench {

int runZmqRole(const RoleOptions &, ChildControl &)
{
    ChildControl::fail(QStringLiteral("built without libzmq"));
    return 3;
}

bool haveZmq()
{
    return false;
}

} // namespace bench
} // namespace zel

#endif
