// mimalloc's settings (2.0) for the console and the programs that measure it when built with
// ZEL_ALLOCATOR=mimalloc, set as the program starts: before main() and the program's own static
// objects, and before mimalloc first reads these options. Each is set as a default, which
// MIMALLOC_<OPTION> in the environment still overrides (mimalloc reads it on that first read).
//
// - abandoned_page_decommit: the pages of a thread that ends wait for another thread to take
//   them over; with this their free part is given back to the system meanwhile. Robot
//   connections' threads end with every robot that leaves or reconnects, as a hostile fleet's do
//   all the time; 16 threads that had allocated and freed small blocks left 67 MiB committed
//   after they ended with it, 162 MiB without. The work falls on the threads that end, never on
//   the GUI thread, which does not.
//
// Nothing else is set:
// - mimalloc has no arenas or per-thread caches to bound, as glibc's, jemalloc's and tcmalloc's
//   are bounded: each thread allocates from pages of its own, and a block freed by another
//   thread goes back to its page rather than into a cache of the thread that freed it.
// - Freed pages go back to the system 25 ms after they were last used (decommit_delay, its
//   default), on the thread that owns them: mimalloc 2.0 has no thread of its own for that.
// - large_os_pages (the heap in 2 MiB pages) stays off: it commits the whole of each segment at
//   once (mimalloc.h), and each thread takes segments of its own; whether the fewer page faults
//   are worth that beside a fleet's threads is for a measurement to tell
//   (MIMALLOC_LARGE_OS_PAGES=1 turns it on for one).
//
// Compiled into each program that links the allocator (the console, its tests, the benchmarks),
// not into the model library, which programs on glibc's allocator link too.

#include <mimalloc.h>

namespace {

// 101: the first priority left to programs, so before any static object of the program's.
__attribute__((constructor(101))) void configureMimalloc()
{
    mi_option_set_default(mi_option_abandoned_page_decommit, 1);
}

} // namespace
