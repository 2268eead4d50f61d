#include "rpc/spinninglocker.h"

#include <QThread>

namespace zel {
namespace rpc {

namespace {

// About 5 µs of tries on the machines the bus runs on, far longer than a hold.
constexpr int kTries = 32;
constexpr int kPausesPerTry = 8;

} // namespace

SpinningLocker::SpinningLocker(QMutex *mutex)
    : m_mutex(mutex)
{
    // With one processor the holder cannot run while this one spins.
    static const bool spin = QThread::idealThreadCount() > 1;
    if (spin) {
        for (int i = 0; i < kTries; ++i) {
            if (m_mutex->tryLock())
                return;
            for (int j = 0; j < kPausesPerTry; ++j)
                pauseInWaitLoop();
        }
    }
    m_mutex->lock();
}

} // namespace rpc
} // namespace zel
