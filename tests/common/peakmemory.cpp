#include "tests/common/peakmemory.h"

#include <QFile>

// Read by the address sanitizer at start-up (when there is one).
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}

namespace zel {
namespace test {

bool resetPeakMemory()
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // The thread checker's shadow memory and allocator make a peak mean nothing.
    return false;
#endif
#endif
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

namespace {

// A size of /proc/self/status ("VmHWM:", "VmRSS:", given in KiB), in bytes; -1 when unknown.
qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

qint64 peakMemory()
{
    return statusBytes("VmHWM:");
}

qint64 residentMemory()
{
    return statusBytes("VmRSS:");
}

} // namespace test
} // namespace zel
