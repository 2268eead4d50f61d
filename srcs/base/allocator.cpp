#include "srcs/base/allocator.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#ifdef __GLIBC__
#include <gnu/libc-version.h>
#include <malloc.h>
#endif

// The control interfaces of the allocators other than glibc's, each present only where its
// library is in the process (linked into the program, or preloaded): the model library is linked
// into programs on glibc's allocator too. As their headers declare them (jemalloc's, gperftools'
// tcmalloc.h and malloc_extension_c.h, mimalloc.h), mimalloc's option by its number.
extern "C" {
int mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen) __attribute__((weak));
const char *tc_version(int *major, int *minor, const char **patch) __attribute__((weak));
int MallocExtension_GetNumericProperty(const char *property, size_t *value) __attribute__((weak));
void MallocExtension_ReleaseFreeMemory(void) __attribute__((weak));
int mi_version(void) __attribute__((weak));
void mi_collect(bool force) __attribute__((weak));
bool mi_option_is_enabled(int option) __attribute__((weak));
}

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// The bound boundArenas() set on glibc's arenas; 0 where it set none.
int glibcArenaBound = 0;

// mimalloc's option mi_option_large_os_pages (mimalloc.h, 2.0).
const int MimallocLargeOsPages = 6;

#ifndef ZEL_SANITIZER_ALLOCATOR
// Whether `symbol` (null where its library is absent) comes from the library, or program, that
// the process's malloc comes from. Another allocator's library may be in the process without
// serving it: one linked into the program, with another preloaded in its place.
bool servesMalloc(void *symbol)
{
    if (!symbol)
        return false;
    static void *const processMalloc = dlsym(RTLD_DEFAULT, "malloc");
    Dl_info mallocFrom{}, symbolFrom{};
    if (!processMalloc || !dladdr(processMalloc, &mallocFrom) || !dladdr(symbol, &symbolFrom))
        return true; // Cannot tell (no dynamic symbols): present is taken as serving.
    return mallocFrom.dli_fbase == symbolFrom.dli_fbase;
}

Allocator::Kind findKind()
{
    if (servesMalloc(reinterpret_cast<void *>(mallctl)))
        return Allocator::Jemalloc;
    if (servesMalloc(reinterpret_cast<void *>(tc_version)) && MallocExtension_GetNumericProperty)
        return Allocator::Tcmalloc;
    if (servesMalloc(reinterpret_cast<void *>(mi_version)) && mi_collect && mi_option_is_enabled)
        return Allocator::Mimalloc;
    return Allocator::Glibc;
}
#endif

QString bytesText(size_t bytes)
{
    const size_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte) : QStringLiteral("%1 KiB").arg(bytes / 1024);
}

template <typename T>
bool readSetting(const char *name, T *value)
{
    size_t size = sizeof(T);
    return mallctl && mallctl(name, value, &size, nullptr, 0) == 0 && size == sizeof(T);
}

} // namespace

Allocator::Kind Allocator::kind()
{
#ifdef ZEL_SANITIZER_ALLOCATOR
    return Sanitizer;
#else
    // What serves malloc does not change while the process runs.
    static const Kind found = findKind();
    return found;
#endif
}

QString Allocator::name()
{
    switch (kind()) {
    case Sanitizer:
        return QStringLiteral("AddressSanitizer's allocator");
    case Jemalloc: {
        const char *version = nullptr;
        return QStringLiteral("jemalloc %1").arg(QString::fromLatin1(readSetting("version", &version) && version ? version : "(version unknown)"));
    }
    case Tcmalloc: {
        int major = 0, minor = 0;
        const char *patch = nullptr;
        tc_version(&major, &minor, &patch);
        return QStringLiteral("tcmalloc %1.%2%3").arg(major).arg(minor).arg(QString::fromLatin1(patch ? patch : ""));
    }
    case Mimalloc: {
        // Its major version and two digits: 209 for 2.0.9.
        const int version = mi_version();
        return QStringLiteral("mimalloc %1.%2.%3").arg(version / 100).arg(version % 100 / 10).arg(version % 10);
    }
    case Glibc:
        break;
    }
#ifdef __GLIBC__
    return QStringLiteral("glibc %1").arg(QString::fromLatin1(gnu_get_libc_version()));
#else
    return QStringLiteral("the C library's allocator");
#endif
}

QByteArray Allocator::systemHugePageMode()
{
    QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Allocator::systemGivesHugePages(const QByteArray &mode)
{
    return mode.contains("[madvise]") || mode.contains("[always]");
}

bool Allocator::glibcAsksHugePages(const char *tunables)
{
    // The last setting of the tunable counts, as glibc reads them.
    const QByteArray held(tunables ? tunables : "");
    const QByteArray key("glibc.malloc.hugetlb=");
    const int at = held.lastIndexOf(key);
    if (at < 0)
        return false;
    const QByteArray value = held.mid(at + key.size()).split(':').value(0);
    return value == "1" || value == "2";
}

bool Allocator::hugePages()
{
    const QByteArray mode = systemHugePageMode();
    // In "always" mode every mapping large enough gets them, unless the allocator refuses.
    const bool forEveryMapping = mode.contains("[always]");
    switch (kind()) {
    case Sanitizer:
    case Tcmalloc: // gperftools never asks for them.
        return forEveryMapping;
    case Mimalloc:
        return mi_option_is_enabled(MimallocLargeOsPages) ? systemGivesHugePages(mode) : forEveryMapping;
    case Jemalloc: {
        const char *thp = nullptr;
        if (!readSetting("opt.thp", &thp) || !thp)
            return false;
        return std::strcmp(thp, "always") == 0 ? systemGivesHugePages(mode) : forEveryMapping && std::strcmp(thp, "never") != 0;
    }
    case Glibc:
        break;
    }
    return forEveryMapping || (glibcAsksHugePages(std::getenv("GLIBC_TUNABLES")) && systemGivesHugePages(mode));
}

QString Allocator::description()
{
    QString text = QStringLiteral("allocator: %1, huge pages %2").arg(name(), hugePages() ? QStringLiteral("on") : QStringLiteral("off"));
    switch (kind()) {
    case Jemalloc: {
        unsigned arenas = 0;
        bool background = false;
        if (readSetting("opt.narenas", &arenas))
            text += QStringLiteral(", at most %1 arenas").arg(arenas);
        if (readSetting("background_thread", &background))
            text += background ? QStringLiteral(", purging on threads of its own") : QStringLiteral(", purging on the threads that free");
        break;
    }
    case Tcmalloc: {
        size_t bytes = 0;
        if (MallocExtension_GetNumericProperty("tcmalloc.max_total_thread_cache_bytes", &bytes))
            text += QStringLiteral(", thread caches at most %1 in all").arg(bytesText(bytes));
        break;
    }
    case Mimalloc: // It has neither arenas nor thread caches to bound.
        break;
    case Glibc:
        if (glibcArenaBound > 0)
            text += QStringLiteral(", at most %1 arenas").arg(glibcArenaBound);
        break;
    case Sanitizer:
        break;
    }
    return text;
}

bool Allocator::boundArenas(int arenas)
{
#if defined(__GLIBC__) && !defined(ZEL_SANITIZER_ALLOCATOR)
    if (kind() != Glibc)
        return true;
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "glibc.malloc.arena_max")))
        return true;
    if (mallopt(M_ARENA_MAX, arenas) != 1)
        return false;
    glibcArenaBound = arenas;
    return true;
#else
    Q_UNUSED(arenas)
    return true;
#endif
}

qint64 Allocator::inUseBytes()
{
    switch (kind()) {
    case Jemalloc: {
        // Its statistics are a snapshot taken when the epoch advances.
        uint64_t epoch = 1;
        size_t size = sizeof epoch;
        mallctl("epoch", &epoch, &size, &epoch, size);
        size_t allocated = 0;
        return readSetting("stats.allocated", &allocated) ? qint64(allocated) : -1;
    }
    case Tcmalloc: {
        size_t allocated = 0;
        return MallocExtension_GetNumericProperty("generic.current_allocated_bytes", &allocated) ? qint64(allocated) : -1;
    }
    case Glibc: {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
#else
        return -1;
#endif
    }
    case Mimalloc: // Its release builds count the pages it touched, not the blocks in use.
    case Sanitizer:
        break;
    }
    return -1;
}

void Allocator::releaseFreed()
{
    switch (kind()) {
    case Jemalloc:
        // Every arena's freed pages, at once rather than as the decay would.
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
        break;
    case Tcmalloc:
        MallocExtension_ReleaseFreeMemory();
        break;
    case Mimalloc:
        // What the calling thread's heap holds freed, at once rather than after its delay.
        mi_collect(true);
        break;
    case Glibc:
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        break;
    case Sanitizer:
        break;
    }
}
