// The sanitizers' defaults for every fuzz target; ASAN_OPTIONS and LSAN_OPTIONS still win.
//
// Freed blocks wait in a quarantine before they are used again, so that a use after free is
// caught: 256 MB of them by default, all of it resident. Beside a large input (a document of
// 100 MB, run once on its own) the quarantine held the toolkit's outgrown buffers and took
// half of the run's memory limit. 64 MB still holds what thousands of small inputs free.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=64";
}

// The leak checker does not watch __tls_get_addr, as in the test executables; the reason is in
// tests/common/sanitizeroptions.cpp. Here the targets that decode JPEG images met it: where
// libjpeg's thread-local block lands follows from the inputs read before the first JPEG, those
// of the scratch corpus among them, so from some scratch corpora every run ended in the leak
// check's crash at exit ("DTLS 7 at 0x3a6-0x8000014a8", "Tracer caught signal 11: addr=0x3a8")
// with an empty crash file, after the fuzzing had passed.
extern "C" const char *__lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
