#pragma once

#include <QString>

namespace zel {
namespace bench {

// One run of a scenario on one side (the bus, or the bare relay), each process started
// afresh: the server or relay, the publisher or caller, and the subscriber process.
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
    double server = 0;     // the bus server, or the relay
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

bool runTopic(bool bus, const TopicScenario &scenario, TopicRun *run, QString *error);
bool runCalls(bool bus, int parameterSize, int count, bool bareBuffered, CallRun *run, QString *error);

} // namespace bench
} // namespace zel
