// For tst_model_allocator: a program linked as the console is. It starts as the console does
// (again, on glibc's allocator, with its heap in huge pages) and tells the allocator's tunables
// it ended up with, prepares the application as the console does (whose log line names the
// allocator, on standard error), then has 16 threads allocate at the same time and tells how
// many arenas served them (glibc's or jemalloc's), whether mimalloc gives back the pages of
// threads that ended, and whether the last of 32 MiB of small blocks lies in a mapping asked
// for in huge pages.

#include "srcs/app/console.h"
#include "srcs/base/allocator.h"
#include "srcs/base/platform.h"

#include <QGuiApplication>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

extern "C" {
int mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen) __attribute__((weak));
bool mi_option_is_enabled(int option) __attribute__((weak));
}

namespace {

// mimalloc's option mi_option_abandoned_page_decommit (mimalloc.h, 2.0).
const int MimallocAbandonedPageDecommit = 12;

// The arena of the calling thread where jemalloc serves it; -1 otherwise.
int threadArena()
{
    unsigned arena = 0;
    size_t size = sizeof arena;
    return Allocator::kind() == Allocator::Jemalloc && mallctl("thread.arena", &arena, &size, nullptr, 0) == 0 ? int(arena) : -1;
}

// glibc's arenas ("heaps" in its report), counted in the report it writes where it serves.
int glibcArenas()
{
#ifdef __GLIBC__
    if (Allocator::kind() != Allocator::Glibc)
        return -1;
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
#else
    return -1;
#endif
}

// Whether the mapping that holds `address` was asked for in huge pages (flag "hg").
bool adviseHuge(const void *address)
{
    FILE *maps = std::fopen("/proc/self/smaps", "r");
    if (!maps)
        return false;
    const auto at = reinterpret_cast<unsigned long>(address);
    bool inside = false, advised = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' '))
            inside = from <= at && at < to;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            advised = std::strstr(line, " hg") != nullptr;
            break;
        }
    }
    std::fclose(maps);
    return advised;
}

} // namespace

int main(int argc, char *argv[])
{
    Platform::restartWithHugePages(argv);
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("tunables %s\n", tunables ? tunables : "(unset)");
    QGuiApplication app(argc, argv);
    Console::prepareApplication();
    std::fflush(stderr);

    const int threads = 16;
    std::mutex mutex;
    std::condition_variable allocated;
    int waiting = 0;
    std::set<int> jemallocArenas;
    int glibcCount = -1;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            void *block = std::malloc(256);
            std::unique_lock<std::mutex> lock(mutex);
            jemallocArenas.insert(threadArena());
            // Every thread holds its block until all have one, so none can take over an arena
            // another has left.
            if (++waiting == threads) {
                glibcCount = glibcArenas();
                allocated.notify_all();
            } else {
                allocated.wait(lock, [&] { return waiting == threads; });
            }
            lock.unlock();
            std::free(block);
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    std::printf("arenas %d\n", Allocator::kind() == Allocator::Jemalloc ? int(jemallocArenas.size()) : glibcCount);
    if (Allocator::kind() == Allocator::Mimalloc)
        std::printf("ended threads' pages given back %d\n", mi_option_is_enabled(MimallocAbandonedPageDecommit) ? 1 : 0);

    // Many small blocks, as a site's documents make them; the last lies in memory the heap has
    // just taken from the system.
    std::vector<void *> blocks(32 * 1024 * 1024 / 64);
    for (void *&block : blocks) {
        block = std::malloc(48);
        std::memset(block, 1, 48);
    }
    std::printf("huge pages asked %d\n", adviseHuge(blocks.back()) ? 1 : 0);
    for (void *block : blocks)
        std::free(block);
    return 0;
}
