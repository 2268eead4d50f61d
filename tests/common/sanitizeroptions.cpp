// Linked into every Qt Test executable as an object of its own, so that it is linked although
// nothing calls it, and into the simulated fleet's program, which the tests start as a child;
// read by the leak checker at start-up when the build has one. The environment's LSAN_OPTIONS
// still wins. The fuzz targets are linked with it too: those that decode JPEG images met the
// crash below at the end of a run that had passed, from some scratch corpora every time.
//
// The leak checker finds the thread-local blocks of libraries loaded at run time by watching
// every __tls_get_addr call: it records a block when a thread first touches it. With the C
// library of this build the block is an ordinary heap block whose size the sanitizer runtime
// cannot tell, so it records none and never scans the block as such. But when the block happens
// to start 16 bytes past a page boundary, the runtime takes the 16 bytes before it for an older
// C library's header and reads a start and a size from them, which are the allocator's own
// header of the block: libjpeg's 8-byte block (loaded with the toolkit's JPEG plugin) was then
// recorded as "DTLS 8 at 0x478-0x80000157a", and the check at exit crashed on it ("Tracer caught
// signal 11", "LeakSanitizer has encountered a fatal error") after the test had passed. Where the
// block lands follows from what the process allocated before the first JPEG was read, so it came
// and went with timing and input. Without the watching, nothing that was scanned before goes
// unscanned, and a pointer kept only in such a block would be reported as a leak, so no leak can
// hide behind this.
extern "C" const char *__lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
