// tcmalloc's settings (gperftools' minimal library) for the console and the programs that
// measure it when built with ZEL_ALLOCATOR=tcmalloc, set as the program starts: before main()
// and the program's own static objects, after the libraries' (tcmalloc has read its TCMALLOC_*
// environment variables by then). A setting that the environment names is left as the
// environment says.
//
// - tcmalloc.max_total_thread_cache_bytes, 8 MiB rather than its 32: the freed blocks that all
//   threads together keep for themselves. Every robot connection has two threads of its own,
//   each with a cache; a smaller total keeps the resident size down beside a fleet, as
//   jemalloc's smaller caches and glibc's four arenas do, at the cost of more trips to the
//   shared lists. tcmalloc leaves each thread a minimum, so past a few dozen threads the total
//   goes over the bound: 200 threads that had each freed a few megabytes of small blocks kept
//   37 MiB at this bound, 45 MiB at its default.
// - The release rate stays tcmalloc's (TCMALLOC_RELEASE_RATE, 1). gperftools has no thread of
//   its own to give memory back: the thread that frees does it, the GUI thread included, a
//   system call for each run of pages and a page fault for each page used again (about 25 us on
//   this project's virtual machines). A faster rate would put more of that into the GUI
//   thread's turns; a slower one keeps more resident.
//
// Compiled into each program that links the allocator (the console, its tests, the benchmarks),
// not into the model library, which programs on glibc's allocator link too.

#include <gperftools/malloc_extension_c.h>

#include <cstddef>
#include <cstdlib>

namespace {

const size_t ThreadCacheBytes = 8 * 1024 * 1024;

// 101: the first priority left to programs, so before any static object of the program's.
__attribute__((constructor(101))) void configureTcmalloc()
{
    if (!std::getenv("TCMALLOC_MAX_TOTAL_THREAD_CACHE_BYTES"))
        MallocExtension_SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", ThreadCacheBytes);
}

} // namespace
