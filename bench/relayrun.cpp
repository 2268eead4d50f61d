#include "bench/relayrun.h"

#include "bench/roleoptions.h"
#include "tests/common/childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace zel {
namespace bench {

namespace {

using test::ChildProcess;

constexpr int kDeadlineMs = 180000;

qint64 contextSwitches(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Processor time of every thread of a process, in ns, summed by thread name (threads of one
// name, such as a pool's, count together): the first field of /proc/<pid>/task/<tid>/schedstat.
using ThreadTimes = std::map<QString, qint64>;
ThreadTimes threadTimes(qint64 pid)
{
    ThreadTimes out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        out[name] += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return out;
}

bool g_threadTimes = false;
// Per line "<scenario> <contender> <process> <thread>", the ns per value of every run.
std::map<QString, std::vector<double>> g_threadSamples;

const char *const kProcessNames[] = {"server", "publisher", "subscriber"};

QString contenderName(Contender contender)
{
    switch (contender) {
    case Contender::Bare:
        return QStringLiteral("bare");
    case Contender::Zmq:
        return QStringLiteral("zmq");
    case Contender::Bus:
        return QStringLiteral("bus");
    case Contender::BusMultiThreaded:
        return QStringLiteral("bus_mt");
    }
    return QString();
}

// The processes of one run. Each is asked to quit at the end, the last started first; a
// child that does not end cleanly fails the run.
class Children
{
public:
    ~Children() { finish(); }

    ChildProcess *start(const RoleOptions &options, const QString &ready)
    {
        m_children.push_back(std::make_unique<ChildProcess>(QCoreApplication::applicationFilePath()));
        if (m_children.back()->start(options.toArguments(), ready))
            return m_children.back().get();
        m_error = QStringLiteral("%1 did not say %2").arg(options.role, ready);
        return nullptr;
    }

    bool waitForLine(ChildProcess &child, const QString &prefix, int count = 1)
    {
        if (child.waitForLine(prefix, count, kDeadlineMs))
            return true;
        m_error = QStringLiteral("no %1 from a child").arg(prefix);
        return false;
    }

    // The index-th word of the child's first line that starts with the prefix.
    static qint64 field(ChildProcess &child, const QString &prefix, int index)
    {
        return child.linesStartingWith(prefix).value(0).section(QLatin1Char(' '), index, index).toLongLong();
    }

    std::vector<ThreadTimes> times() const
    {
        std::vector<ThreadTimes> out;
        for (const auto &child : m_children)
            out.push_back(threadTimes(child->process().processId()));
        return out;
    }

    QVector<qint64> switches() const
    {
        QVector<qint64> out;
        for (const auto &child : m_children)
            out << contextSwitches(child->process().processId());
        return out;
    }

    bool finish()
    {
        while (!m_children.empty()) {
            const int code = m_children.back()->quit(kDeadlineMs);
            if (code != 0 && m_error.isEmpty())
                m_error = QStringLiteral("a child ended with %1").arg(code);
            m_children.pop_back();
        }
        return m_error.isEmpty();
    }

    QString error() const { return m_error; }

private:
    std::vector<std::unique_ptr<ChildProcess>> m_children;
    QString m_error;
};

bool failed(Children &children, QString *error)
{
    children.finish();
    *error = children.error();
    return false;
}

// The role names of a contender: the prefix of its clients' roles, and its server's.
QString rolePrefix(Contender contender)
{
    switch (contender) {
    case Contender::Bare:
        return QStringLiteral("bare-");
    case Contender::Zmq:
        return QStringLiteral("zmq-");
    default:
        return QStringLiteral("bus-");
    }
}

QString serverRole(Contender contender)
{
    switch (contender) {
    case Contender::Bare:
        return QStringLiteral("relay");
    case Contender::Zmq:
        return QStringLiteral("zmq-broker");
    default:
        return QStringLiteral("bus-server");
    }
}

// Which port of the server's "LISTENING" line a client role connects to: the bus server and
// the relay have one; the libzmq broker has one per socket (XSUB, XPUB, REP).
enum class Client { Publisher = 1, Subscriber = 2, Caller = 3 };
quint16 serverPort(ChildProcess &server, Contender contender, Client client)
{
    const int index = contender == Contender::Zmq ? int(client) : 1;
    return quint16(Children::field(server, QStringLiteral("LISTENING"), index));
}

// Starts the server, relay or broker with the options' role taken from the contender.
ChildProcess *startServer(Children &children, Contender contender, RoleOptions &options)
{
    options.role = serverRole(contender);
    options.multiThreaded = contender == Contender::BusMultiThreaded;
    return children.start(options, QStringLiteral("LISTENING"));
}

// Switches per message of the children in start order: server, publisher, subscriber.
Wakeups perMessage(const QVector<qint64> &before, const QVector<qint64> &after, double messages)
{
    QVector<double> out(3, 0.0);
    for (int i = 0; i < qMin(3, before.size()); ++i)
        out[i] = double(after[i] - before[i]) / messages;
    return Wakeups{out[0], out[1], out[2]};
}

// Keeps each thread's time per value of one run, children in start order.
void recordThreadTimes(const QString &scenario, Contender contender, const std::vector<ThreadTimes> &before,
                       const std::vector<ThreadTimes> &after, double values)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(3, after.size()); ++i) {
        for (const auto &thread : after[i]) {
            const auto was = i < before.size() ? before[i].find(thread.first) : ThreadTimes::const_iterator();
            const qint64 start = i < before.size() && was != before[i].end() ? was->second : 0;
            const QString key = QStringLiteral("%1 %2 %3 %4")
                                    .arg(scenario, contenderName(contender), QLatin1String(kProcessNames[i]), thread.first);
            g_threadSamples[key].push_back(double(thread.second - start) / values);
        }
    }
}

} // namespace

void setThreadTimesEnabled(bool enabled)
{
    g_threadTimes = enabled;
}

void printThreadTimes()
{
    if (g_threadSamples.empty())
        return;
    std::printf("\nProcessor time per value by thread (ns, median of the runs; threads of one name summed)\n");
    for (auto &sample : g_threadSamples) {
        std::vector<double> &runs = sample.second;
        std::sort(runs.begin(), runs.end());
        const double median = runs.size() % 2 ? runs[runs.size() / 2]
                                              : (runs[runs.size() / 2 - 1] + runs[runs.size() / 2]) / 2;
        // Threads that barely ran (start-up helpers) say nothing about the value path.
        if (median < 5)
            continue;
        std::printf("  %-60s %8.0f\n", qPrintable(sample.first), median);
    }
    std::fflush(stdout);
}

bool runTopic(Contender contender, const TopicScenario &scenario, TopicRun *run, QString *error)
{
    Children children;
    RoleOptions options;
    options.size = scenario.size;
    options.count = scenario.count;
    options.window = scenario.window;
    options.clients = scenario.subscribers;
    options.intervalMs = scenario.intervalMs;
    options.buffered = scenario.bareBuffered;
    options.deadlineMs = kDeadlineMs;

    ChildProcess *server = startServer(children, contender, options);
    if (!server)
        return failed(children, error);
    options.role = rolePrefix(contender) + QStringLiteral("publisher");
    options.port = serverPort(*server, contender, Client::Publisher);
    ChildProcess *publisher = children.start(options, QStringLiteral("READY"));
    if (!publisher)
        return failed(children, error);
    options.ackPort = quint16(Children::field(*publisher, QStringLiteral("READY"), 1));
    options.role = rolePrefix(contender) + QStringLiteral("subscriber");
    options.port = serverPort(*server, contender, Client::Subscriber);
    ChildProcess *subscriber = children.start(options, QStringLiteral("READY"));
    // The bus server and the relay say when a subscriber is registered; libzmq's subscriber
    // says when the publisher's probe reached it.
    ChildProcess *registering = contender == Contender::Zmq ? subscriber : server;
    if (!subscriber || !children.waitForLine(*registering, QStringLiteral("REGISTERED"), scenario.subscribers))
        return failed(children, error);

    const QVector<qint64> before = children.switches();
    const std::vector<ThreadTimes> timesBefore = g_threadTimes ? children.times() : std::vector<ThreadTimes>();
    publisher->send("go");
    if (!children.waitForLine(*subscriber, QStringLiteral("DONE")) || !children.waitForLine(*publisher, QStringLiteral("DONE")))
        return failed(children, error);
    const QVector<qint64> after = children.switches();
    if (g_threadTimes) {
        const QString name = QStringLiteral("%1B_1->%2%3")
                                 .arg(scenario.size)
                                 .arg(scenario.subscribers)
                                 .arg(scenario.intervalMs > 0 ? QStringLiteral("_paced") : QString());
        recordThreadTimes(name, contender, timesBefore, children.times(), double(scenario.count));
    }

    const qint64 ns = Children::field(*subscriber, QStringLiteral("DONE"), 1);
    run->valuesPerSecond = ns > 0 ? double(scenario.count - 1) * 1e9 / double(ns) : 0;
    run->wakeups = perMessage(before, after, double(scenario.count));
    if (!children.finish())
        return failed(children, error);
    return true;
}

bool runCalls(Contender contender, int parameterSize, int count, bool bareBuffered, CallRun *run, QString *error)
{
    Children children;
    RoleOptions options;
    options.buffered = bareBuffered;
    options.size = parameterSize;
    options.count = count;
    options.deadlineMs = kDeadlineMs;

    ChildProcess *server = startServer(children, contender, options);
    if (!server)
        return failed(children, error);
    options.role = rolePrefix(contender) + QStringLiteral("caller");
    options.port = serverPort(*server, contender, Client::Caller);
    ChildProcess *caller = children.start(options, QStringLiteral("READY"));
    if (!caller)
        return failed(children, error);

    const QVector<qint64> before = children.switches();
    caller->send("go");
    if (!children.waitForLine(*caller, QStringLiteral("DONE")))
        return failed(children, error);
    const QVector<qint64> after = children.switches();

    run->medianUs = double(Children::field(*caller, QStringLiteral("DONE"), 1)) / 1000.0;
    run->p99Us = double(Children::field(*caller, QStringLiteral("DONE"), 2)) / 1000.0;
    // The warm-up calls are inside the window too.
    run->wakeups = perMessage(before, after, double(count + count / 10));
    if (!children.finish())
        return failed(children, error);
    return true;
}

} // namespace bench
} // namespace zel
