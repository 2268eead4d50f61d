#pragma once

#include <QMutex>

namespace zel {
namespace rpc {

// One turn of a loop that waits for another thread: tells the processor so, which lets the
// other hardware thread of the core run and spares the loop's end a mispredicted memory order.
inline void pauseInWaitLoop()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Locks a mutex that every holder keeps for a few steps only (a push onto a list, a swap of
// two lists), trying again for a few microseconds before it sleeps. A thread that does sleep
// on the mutex costs the holder a system call to wake it and itself a trip through the
// scheduler; on a virtual machine both take far longer than the hold it waited for, and a
// stream of values that meets the lock often enough would spend most of its time there.
class SpinningLocker
{
public:
    explicit SpinningLocker(QMutex *mutex);
    ~SpinningLocker() { m_mutex->unlock(); }

    SpinningLocker(const SpinningLocker &) = delete;
    SpinningLocker &operator=(const SpinningLocker &) = delete;

private:
    QMutex *m_mutex;
};

} // namespace rpc
} // namespace zel
