#pragma once

// What the benchmarks that run the console's model or scene beside a simulated fleet share.

#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace zel {
namespace bench {

// Settings and runtime files of a run in folders of its own, and the model's and the
// scene's debug output off unless QT_LOGGING_RULES says otherwise. Made before the
// application object, kept until the end of the run.
class IsolatedRun
{
public:
    IsolatedRun();

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
};

// Runs the event loop until the condition holds (true) or ms have passed (false). Waits in
// the event loop between checks: processEvents() with a time returns at once when nothing is
// pending, and a loop around it would spin and distort the figures.
bool waitFor(const std::function<bool()> &condition, int ms);

// Runs the event loop for ms.
void runFor(int ms);

// The first three figures of /proc/loadavg: the machine's load during a run.
QString loadAverage();

} // namespace bench
} // namespace zel
