// The address sanitizer's defaults for every fuzz target; ASAN_OPTIONS still wins. The leak
// checker's come from tests/common/sanitizeroptions.cpp, as in the test executables.
//
// Freed blocks wait in a quarantine before they are used again, so that a use after free is
// caught: 256 MB of them by default, all of it resident. Beside a large input (a document of
// 100 MB, run once on its own) the quarantine held the toolkit's outgrown buffers and took
// half of the run's memory limit. 64 MB still holds what thousands of small inputs free.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=64";
}

