#pragma once

#include <QByteArray>
#include <QString>

// The allocator the process runs on, and what the console asks of it. The console, its tests
// and the programs that measure it run on the one ZEL_ALLOCATOR names (jemalloc by default;
// glibc, jemalloc-thp, tcmalloc or mimalloc), whose settings are compiled into each of them
// (srcs/app/*settings.cpp); under the sanitizers theirs answers. A program that links the model
// alone runs on glibc's unless a sanitizer's stands in. Which one answers is told
// at run time, by the library that the process's malloc comes from: one preloaded
// (LD_PRELOAD) in place of the one built with is the one named.
class Allocator
{
public:
    enum Kind { Glibc, Jemalloc, Tcmalloc, Mimalloc, Sanitizer };

    // The allocator in use; glibc's where the process's malloc is none of the others.
    static Kind kind();
    // The allocator's name and version, as the log line says it.
    static QString name();
    // Whether the allocator asks for its heap in huge pages and the system gives them.
    static bool hugePages();
    // The one line the console logs at start: the allocator, whether huge pages are on and
    // its bound on arenas or thread caches where it tells it.
    static QString description();

    // The arenas glibc's allocator may make, bounded to `arenas` unless the environment says
    // (MALLOC_ARENA_MAX or the tunable glibc.malloc.arena_max); the others take their bounds
    // from their settings, a sanitizer's allocator keeps its own ways. False where glibc
    // refused.
    static bool boundArenas(int arenas);

    // The bytes the program holds allocated now, blocks given out and not freed; -1 where the
    // allocator does not tell (mimalloc, whose release builds do not count them).
    static qint64 inUseBytes();
    // Gives back to the system what the allocator keeps of freed memory, for a measurement
    // that starts from what is in use.
    static void releaseFreed();

    // Whether an allocator that asks for huge pages gets them, given the system's mode (the
    // contents of /sys/kernel/mm/transparent_hugepage/enabled): on request ("madvise") or
    // for every mapping ("always").
    static bool systemGivesHugePages(const QByteArray &mode);
    // That mode as the system says it now; empty where it cannot be read.
    static QByteArray systemHugePageMode();
    // Whether glibc's allocator asks for them, given GLIBC_TUNABLES (null when unset).
    static bool glibcAsksHugePages(const char *tunables);
};
