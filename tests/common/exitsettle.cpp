// Linked into every Qt Test executable as an object of its own, so that it runs without being
// called.
//
// QThread::wait() returns once a thread's own code is done, while the system thread behind it
// is still unwinding. A test that ends right after stopping many threads (a fleet of robot
// connections, say) exits with some of them half gone, and the leak checker of the sanitizer
// build, which stops and scans every thread at exit, can crash on one caught in that state
// ("Tracer caught signal 11"). So at exit the process first waits until its thread count has
// stopped falling. Only the waiting is bounded; nothing is asserted.

#include "tests/common/testtiming.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <thread>

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

void settleThreads()
{
    // Threads still running at this point (the toolkit's own, say) never go: a count that has not
    // fallen for a while is taken as settled. A loaded machine runs a thread's last steps later,
    // so the while grows with the time scale: taken too short, it lets the leak checker in early.
    const qint64 settledAfterMs = zel::test::patience(100);
    const qint64 limitMs = zel::test::patience(2000);
    QElapsedTimer elapsed, sinceFall;
    elapsed.start();
    sinceFall.start();
    int last = threadCount();
    while (last > 1 && sinceFall.elapsed() < settledAfterMs && elapsed.elapsed() < limitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = threadCount();
        if (now < last)
            sinceFall.restart();
        last = now;
    }
}

// Registered before main(), so it runs after everything the test registered at exit and
// before the sanitizer's own exit-time check, which was registered earlier still.
const int registered = std::atexit(settleThreads);

} // namespace
