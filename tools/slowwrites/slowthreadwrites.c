// Preloaded into a test program: every write to standard output or standard error from a thread
// other than the process's first waits 3 ms before it is made. A thread that still logs while
// the test framework stops then writes after the totals, or into the framework's freed streams,
// often enough to be seen. Not part of CI.
//
//   cc -O2 -shared -fPIC -o /tmp/slowthreadwrites.so tools/slowwrites/slowthreadwrites.c -ldl
//   QT_QPA_PLATFORM=offscreen LD_PRELOAD=/tmp/slowthreadwrites.so build/test/tests/veldo_rpc/tst_veldo_serverroundtrip
//
// In the sanitizer build the sanitizer's own write interceptor, linked into the program, runs
// first and passes the call on to this one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static void pauseInOtherThreads(int fd)
{
    if ((fd == 1 || fd == 2) && syscall(SYS_gettid) != getpid()) {
        struct timespec left = {0, 3 * 1000 * 1000};
        while (nanosleep(&left, &left) != 0) {
        }
    }
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    pauseInOtherThreads(fd);
    return real(fd, buf, count);
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt)
{
    static ssize_t (*real)(int, const struct iovec *, int);
    if (!real)
        real = (ssize_t(*)(int, const struct iovec *, int))dlsym(RTLD_NEXT, "writev");
    pauseInOtherThreads(fd);
    return real(fd, iov, iovcnt);
}
