// jemalloc's settings for the console and the programs that measure it, read by the allocator
// as it starts (before main); MALLOC_CONF in the environment still overrides each of them.
//
// - background_thread: freed pages go back to the system on threads of the allocator's own,
//   never in the middle of a turn of the GUI thread that happened to free the last block.
// - thp:always: the heap asks for transparent huge pages where the system gives them on
//   request. A site's documents touch tens of megabytes in one turn, and on the virtual
//   machines this console runs on each fault of a 4 KiB page cost about 25 us; the objects of a
//   site that replaces another lie scattered over the heap, which costs the address cache much
//   less on 2 MiB pages.
// - narenas:4: every robot connection has two threads that allocate all the time, and with the
//   default of four arenas per processor their freed memory would sit spread over dozens of
//   them; four keep the resident size down at a small cost in contention (glibc's allocator
//   gets the same bound, Console::AllocatorArenas).
//
// Compiled into each program that links the allocator (the symbol must be the program's), not
// into the model library that tests link without it.

extern "C" {
// The name is jemalloc's; it reads it once, as the process's first allocation is made.
extern const char *malloc_conf;
const char *malloc_conf = "background_thread:true,thp:always,narenas:4";
}
