// Linked into every Qt Test executable as an object of its own, so that it is linked although
// nothing calls it; read by the leak checker at start-up when the build has one. The
// environment's LSAN_OPTIONS still wins.
//
// The leak checker finds the thread-local blocks of libraries loaded at run time by watching
// every __tls_get_addr call. With the sanitizer runtime and C library of this build, its record
// of the main thread's block of libjpeg (loaded with the toolkit's JPEG plugin) is at times
// garbage by exit ("DTLS 8 at 0x478-0x80000157a"), and the check at exit crashes on it ("Tracer
// caught signal 11", "LeakSanitizer has encountered a fatal error"): now and then, on a loaded
// machine, a test that reads a JPEG header in the main thread passed and then failed. Without the
// watching, those blocks are not scanned; a pointer kept only there would be reported as a
// leak, so no leak can hide behind this.
extern "C" const char *__lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
