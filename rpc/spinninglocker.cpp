#include "rpc/spinninglocker.h"

#include <QThread>

namespace zel {
namespace rpc {

namespace {

// About 5 µs of tries on the machines the bus runs on, far longer than a hold.
constexpr int kTries = 32;
constexpr int kPausesPerTry = 8;

// Tells the processor that this is a wait loop: it lets the other hardware thread of the
// core run, and the loop's end costs no mispredicted memory order.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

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
                pause();
        }
    }
    m_mutex->lock();
}

} // namespace rpc
} // namespace zel
