// jemalloc's settings for the console and the programs that measure it when built with
// ZEL_ALLOCATOR=jemalloc or jemalloc-thp, read by the allocator as it starts (before main);
// MALLOC_CONF in the environment still overrides each of them.
//
// - background_thread: freed pages go back to the system on threads of the allocator's own,
//   never in the middle of a turn of the GUI thread that happened to free the last block.
// - dirty_decay_ms:1000: what is freed goes back within about a second rather than ten. A
//   hostile fleet's connections free large payloads all the time; at ten seconds their pages
//   kept the console about a third above glibc's resident size. The purge runs on the threads
//   above, so the shorter time costs the GUI thread nothing.
// - tcache_max:4096: each thread keeps blocks of up to 4 KiB for itself, not up to 32 KiB.
//   Every robot connection has two threads of its own, each with a cache; beside a hostile
//   fleet the smaller caches took a few megabytes more off the resident size.
// - narenas:4: with the default of four arenas per processor the connections' threads would
//   spread their freed memory over dozens of arenas; four keep the resident size down at a
//   small cost in contention (glibc's allocator gets the same bound, Console::AllocatorArenas).
//
// With ZEL_ALLOCATOR=jemalloc the heap is not asked for huge pages (thp stays "default": the
// system gives them only to those that ask): with thp:always the GUI thread took longer for
// each of two sites posted by turns (doc/allocator-figures.md). ZEL_ALLOCATOR=jemalloc-thp
// builds the same settings with the heap in huge pages, to be measured against glibc's, which
// the console starts again in huge pages for their fewer page faults (Platform):
// - thp:always: every arena's memory is asked for in huge pages (where the system gives them on
//   request, transparent huge pages in "madvise" mode).
// - metadata_thp:auto: its own bookkeeping too, once that has grown large enough to fill them.
//
// Compiled into each program that links the allocator (the console, its tests, the benchmarks;
// the symbol must be the program's), not into the model library, which programs on glibc's
// allocator link too.

#ifdef ZEL_JEMALLOC_HEAP_IN_HUGE_PAGES
#define ZEL_JEMALLOC_HUGE_PAGES ",thp:always,metadata_thp:auto"
#else
#define ZEL_JEMALLOC_HUGE_PAGES ""
#endif

extern "C" {
// The name is jemalloc's; it reads it once, as the process's first allocation is made.
extern const char *malloc_conf;
const char *malloc_conf = "background_thread:true,dirty_decay_ms:1000,tcache_max:4096,narenas:4" ZEL_JEMALLOC_HUGE_PAGES;
}
