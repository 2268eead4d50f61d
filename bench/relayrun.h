#pragma once

#include <QString>

namespace zel {
namespace bench {

// What carries a run: the bare relay, libzmq, or the bus with either serializer kind in
// its clients.
enum class Contender { Bare, Zmq, Bus, BusMultiThreaded };
constexpr int kContenders = 4;

// One run of a scenario by one contender, each process started afresh: the server, relay
// or broker, the publisher or caller, and the subscriber process.
struct TopicScenario
{
    int size = 64;       // payload bytes per value
    int subscribers = 1; // subscriber connections, all in one subscriber process
    qint64 count = 0;    // values
    qint64 window = 1;   // values in flight at most
    int intervalMs = 0;  // one value per interval, or 0 for as fast as the window allows
    bool bareBuffered = true; // the bare side through Qt's socket buffers
};

// Wake-ups are the context switches of all threads of a process over the run (from
// /proc/<pid>/task/*/status, voluntary and involuntary), per value published or per call.
struct Wakeups
{
    double server = 0;     // the bus server, the relay, or the broker
    double publisher = 0;  // the publisher, or the caller
    double subscriber = 0; // the subscriber process (none in calls)
};

struct TopicRun
{
    double valuesPerSecond = 0; // per subscriber, from its first value to its last
    Wakeups wakeups;
};

struct CallRun
{
    double medianUs = 0;
    double p99Us = 0;
    Wakeups wakeups;
};

// With thread times on, every topic run also reads each thread's processor time before and
// after (by thread name, per process); printThreadTimes() prints the medians per value.
void setThreadTimesEnabled(bool enabled);
void printThreadTimes();

bool runTopic(Contender contender, const TopicScenario &scenario, TopicRun *run, QString *error);
bool runCalls(Contender contender, int parameterSize, int count, bool bareBuffered, CallRun *run, QString *error);

} // namespace bench
} // namespace zel
