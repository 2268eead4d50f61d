// Makes Qt 5's synchronisation visible to ThreadSanitizer. The distribution's Qt is not
// instrumented, and QMutex, QSemaphore, QWaitCondition and QReadWriteLock do their locking
// inside it with futexes that ThreadSanitizer cannot see; every access guarded by one of them
// would then be reported as a race. Loaded with LD_PRELOAD (tools/tsan.sh), this library
// stands in for those exported functions where the instrumented code calls them, calls the
// real ones and tells ThreadSanitizer about the acquire and release they perform. It also
// adds the hand-overs Qt makes inside itself: posted events and queued calls reach the
// receiving thread, a runnable reaches its pool thread, and a thread's run() ends before
// wait() returns.
//
// Calls that Qt makes internally bind to its own functions and are not affected.

#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QVariant>

#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
}

namespace {

template <typename F>
F real(const char *name)
{
    void *f = dlvsym(RTLD_NEXT, name, "Qt_5");
    if (!f)
        f = dlsym(RTLD_NEXT, name);
    if (!f)
        __builtin_trap();
    return reinterpret_cast<F>(f);
}

#define REAL(type, name) static const auto fn = real<type>(name)

} // namespace

extern "C" {

// QMutex (QMutexLocker calls these) and the slow paths of QBasicMutex's inline lock/unlock.
void _ZN6QMutex4lockEv(void *self)
{
    REAL(void (*)(void *), "_ZN6QMutex4lockEv");
    fn(self);
    __tsan_acquire(self);
}

bool _ZN6QMutex7tryLockEi(void *self, int timeout)
{
    REAL(bool (*)(void *, int), "_ZN6QMutex7tryLockEi");
    const bool locked = fn(self, timeout);
    if (locked)
        __tsan_acquire(self);
    return locked;
}

void _ZN6QMutex6unlockEv(void *self)
{
    REAL(void (*)(void *), "_ZN6QMutex6unlockEv");
    __tsan_release(self);
    fn(self);
}

void _ZN11QBasicMutex12lockInternalEv(void *self)
{
    REAL(void (*)(void *), "_ZN11QBasicMutex12lockInternalEv");
    fn(self);
    __tsan_acquire(self);
}

bool _ZN11QBasicMutex12lockInternalEi(void *self, int timeout)
{
    REAL(bool (*)(void *, int), "_ZN11QBasicMutex12lockInternalEi");
    const bool locked = fn(self, timeout);
    if (locked)
        __tsan_acquire(self);
    return locked;
}

void _ZN11QBasicMutex14unlockInternalEv(void *self)
{
    REAL(void (*)(void *), "_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(self);
    fn(self);
}

// QWaitCondition releases the lock while it waits and takes it again before it returns.
bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void *self, void *mutex, QDeadlineTimer deadline)
{
    REAL(bool (*)(void *, void *, QDeadlineTimer), "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = fn(self, mutex, deadline);
    __tsan_acquire(mutex);
    return woken;
}

bool _ZN14QWaitCondition4waitEP6QMutexm(void *self, void *mutex, unsigned long ms)
{
    REAL(bool (*)(void *, void *, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = fn(self, mutex, ms);
    __tsan_acquire(mutex);
    return woken;
}

bool _ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer(void *self, void *lock, QDeadlineTimer deadline)
{
    REAL(bool (*)(void *, void *, QDeadlineTimer),
         "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    __tsan_release(lock);
    const bool woken = fn(self, lock, deadline);
    __tsan_acquire(lock);
    return woken;
}

bool _ZN14QWaitCondition4waitEP14QReadWriteLockm(void *self, void *lock, unsigned long ms)
{
    REAL(bool (*)(void *, void *, unsigned long), "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    __tsan_release(lock);
    const bool woken = fn(self, lock, ms);
    __tsan_acquire(lock);
    return woken;
}

// QReadWriteLock: every unlock releases, every lock acquires.
#define RWLOCK(sym)                                                                                                \
    void sym(void *self)                                                                                           \
    {                                                                                                              \
        REAL(void (*)(void *), #sym);                                                                              \
        fn(self);                                                                                                  \
        __tsan_acquire(self);                                                                                      \
    }
#define RWTRY(sym)                                                                                                 \
    bool sym(void *self)                                                                                           \
    {                                                                                                              \
        REAL(bool (*)(void *), #sym);                                                                              \
        const bool locked = fn(self);                                                                              \
        if (locked)                                                                                                \
            __tsan_acquire(self);                                                                                  \
        return locked;                                                                                             \
    }
#define RWTRYT(sym)                                                                                                \
    bool sym(void *self, int timeout)                                                                              \
    {                                                                                                              \
        REAL(bool (*)(void *, int), #sym);                                                                         \
        const bool locked = fn(self, timeout);                                                                     \
        if (locked)                                                                                                \
            __tsan_acquire(self);                                                                                  \
        return locked;                                                                                             \
    }
RWLOCK(_ZN14QReadWriteLock11lockForReadEv)
RWLOCK(_ZN14QReadWriteLock12lockForWriteEv)
RWTRY(_ZN14QReadWriteLock14tryLockForReadEv)
RWTRY(_ZN14QReadWriteLock15tryLockForWriteEv)
RWTRYT(_ZN14QReadWriteLock14tryLockForReadEi)
RWTRYT(_ZN14QReadWriteLock15tryLockForWriteEi)

void _ZN14QReadWriteLock6unlockEv(void *self)
{
    REAL(void (*)(void *), "_ZN14QReadWriteLock6unlockEv");
    __tsan_release(self);
    fn(self);
}

// QSemaphore: a release hands over to the acquire that takes its resources.
void _ZN10QSemaphore7releaseEi(void *self, int n)
{
    REAL(void (*)(void *, int), "_ZN10QSemaphore7releaseEi");
    __tsan_release(self);
    fn(self, n);
}

void _ZN10QSemaphore7acquireEi(void *self, int n)
{
    REAL(void (*)(void *, int), "_ZN10QSemaphore7acquireEi");
    fn(self, n);
    __tsan_acquire(self);
}

bool _ZN10QSemaphore10tryAcquireEi(void *self, int n)
{
    REAL(bool (*)(void *, int), "_ZN10QSemaphore10tryAcquireEi");
    const bool got = fn(self, n);
    if (got)
        __tsan_acquire(self);
    return got;
}

bool _ZN10QSemaphore10tryAcquireEii(void *self, int n, int timeout)
{
    REAL(bool (*)(void *, int, int), "_ZN10QSemaphore10tryAcquireEii");
    const bool got = fn(self, n, timeout);
    if (got)
        __tsan_acquire(self);
    return got;
}

// Posted events: what the poster wrote before postEvent is seen by the receiver's handler.
// The handlers are reached through QObject::event and QThread::event, which the vtables of
// the instrumented classes name. Queued signals and queued invokeMethod calls are posted by
// Qt itself, and a queued signal may be re-emitted inside Qt by a signal-to-signal
// connection under another sender; their hand-over is therefore modelled with one sync
// object that every emission releases and every meta-call event acquires. That is coarser
// than Qt's real ordering and can hide a race that only a queued call stands between. Qt
// copies a queued signal's arguments inside activate, so the emission releases again once
// activate returns; a receiver that runs the call before that (a narrow window) may still
// see the copies' construction as unordered.
static char g_metaCalls;

static void acquireEvent(QEvent *event)
{
    __tsan_acquire(event);
    if (event->type() == QEvent::MetaCall)
        __tsan_acquire(&g_metaCalls);
}

void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(void *receiver, void *event, int priority)
{
    REAL(void (*)(void *, void *, int), "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    fn(receiver, event, priority);
}

bool _ZN7QObject5eventEP6QEvent(void *self, QEvent *event)
{
    REAL(bool (*)(void *, QEvent *), "_ZN7QObject5eventEP6QEvent");
    acquireEvent(event);
    return fn(self, event);
}

bool _ZN7QThread5eventEP6QEvent(void *self, QEvent *event)
{
    REAL(bool (*)(void *, QEvent *), "_ZN7QThread5eventEP6QEvent");
    acquireEvent(event);
    return fn(self, event);
}

void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void *sender, const void *mo, int index, void **argv)
{
    REAL(void (*)(void *, const void *, int, void **), "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_metaCalls);
    fn(sender, mo, index, argv);
    // A queued connection copies the arguments inside activate, after the release above.
    __tsan_release(&g_metaCalls);
}

void _ZN11QMetaObject8activateEP7QObjectiPPv(void *sender, int index, void **argv)
{
    REAL(void (*)(void *, int, void **), "_ZN11QMetaObject8activateEP7QObjectiPPv");
    __tsan_release(&g_metaCalls);
    fn(sender, index, argv);
    // A queued connection copies the arguments inside activate, after the release above.
    __tsan_release(&g_metaCalls);
}

void _ZN11QMetaObject8activateEP7QObjectiiPPv(void *sender, int offset, int index, void **argv)
{
    REAL(void (*)(void *, int, int, void **), "_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_release(&g_metaCalls);
    fn(sender, offset, index, argv);
    // A queued connection copies the arguments inside activate, after the release above.
    __tsan_release(&g_metaCalls);
}

bool _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void *object, void *slot, int type, void *ret)
{
    REAL(bool (*)(void *, void *, int, void *),
         "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    __tsan_release(&g_metaCalls);
    return fn(object, slot, type, ret);
}

// QThreadPool hands a runnable to a pool thread through its own lock; the runnable is run
// through a wrapper that acquires what start() released.
namespace {
class Handover : public QRunnable
{
public:
    explicit Handover(QRunnable *inner) : m_inner(inner) { setAutoDelete(true); }
    void run() override
    {
        __tsan_acquire(this);
        __tsan_acquire(m_inner);
        const bool del = m_inner->autoDelete();
        m_inner->run();
        if (del)
            delete m_inner;
    }

private:
    QRunnable *m_inner;
};
} // namespace

void _ZN11QThreadPool5startEP9QRunnablei(void *self, QRunnable *runnable, int priority)
{
    REAL(void (*)(void *, QRunnable *, int), "_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable)
        return fn(self, runnable, priority);
    __tsan_release(runnable);
    // The wrapper itself is made here and deleted by the pool thread after run().
    auto *handover = new Handover(runnable);
    __tsan_release(handover);
    fn(self, handover, priority);
}

// Threads: Qt's threads are detached and joined through a wait condition inside Qt, so the
// end of run() is released from a direct connection to finished() and acquired by wait()
// and isFinished(). The connection also leaves an object for deletion: a finishing thread
// deletes such objects after finished() has run all its connections, including those made
// later, and the object's destructor releases once more from there.
class ReleaseWhenDeleted : public QObject
{
public:
    explicit ReleaseWhenDeleted(void *thread) : m_thread(thread) {}
    ~ReleaseWhenDeleted() override { __tsan_release(m_thread); }

private:
    void *m_thread;
};

void _ZN7QThread5startENS_8PriorityE(QThread *self, int priority)
{
    REAL(void (*)(QThread *, int), "_ZN7QThread5startENS_8PriorityE");
    if (!self->property("_zel_tsan_hooked").toBool()) {
        self->setProperty("_zel_tsan_hooked", true);
        QObject::connect(self, &QThread::finished, self, [self] {
            __tsan_release(self);
            (new ReleaseWhenDeleted(self))->deleteLater();
        }, Qt::DirectConnection);
    }
    __tsan_release(self);
    fn(self, priority);
}

// Connections made to finished() after start() run after the release above, and a queued
// one reads the thread object's meta-object while it sets up the call; a waiter that joins
// the thread and then destroys it would see those reads as unordered. Releasing once more
// from a connection made when the wait begins covers everything that finished() runs.
static void releaseAtFinishFromHere(void *self)
{
    auto *thread = static_cast<QThread *>(self);
    if (!thread->isFinished())
        QObject::connect(thread, &QThread::finished, thread, [thread] { __tsan_release(thread); },
                         Qt::DirectConnection);
}

bool _ZN7QThread4waitE14QDeadlineTimer(void *self, QDeadlineTimer deadline)
{
    REAL(bool (*)(void *, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer");
    releaseAtFinishFromHere(self);
    const bool done = fn(self, deadline);
    if (done)
        __tsan_acquire(self);
    return done;
}

bool _ZNK7QThread10isFinishedEv(void *self)
{
    REAL(bool (*)(void *), "_ZNK7QThread10isFinishedEv");
    const bool done = fn(self);
    if (done)
        __tsan_acquire(self);
    return done;
}

bool _ZN7QThread4waitEm(void *self, unsigned long ms)
{
    REAL(bool (*)(void *, unsigned long), "_ZN7QThread4waitEm");
    releaseAtFinishFromHere(self);
    const bool done = fn(self, ms);
    if (done)
        __tsan_acquire(self);
    return done;
}

} // extern "C"
