#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice:
#  1. build/test: clang with AddressSanitizer, UBSan and the libFuzzer targets (unit,
#     two-process, scene and fuzz tests; the benchmarks are built, not run);
#  2. build/plain: gcc, RelWithDebInfo, no sanitizers, no fuzz targets and no benchmarks, the
#     tests on the console's allocator (the build's default), so that a test which passes only
#     under the sanitizers' allocator and timing fails here.
# Both suites always run; the script reports each and fails when either failed.
# Extra arguments go to both ctest runs.
#
# ZEL_TEST_TIMESCALE (default 5) multiplies every time limit of the tests: CTest's per-test
# timeouts (fixed when the build is configured) and the tests' own waits (read from the
# environment). A loaded or slow machine then makes the suite slower, never red.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh" || exit 1

# At most four jobs: the machines this runs on are shared.
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4

export ZEL_TEST_TIMESCALE="${ZEL_TEST_TIMESCALE:-5}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Line tables only (-g1): a failure's stack still names its files and lines, and each tree
# takes 1.5 to 3.5 GB of disk instead of about 5.5 GB, which was mostly the full debug
# information of more than a hundred statically linked test programs. A machine with little
# free disk then still builds both.
debug_flags="-O2 -g1 -DNDEBUG"

# suite <build dir> <C++ compiler> <CMake options...>: configure, build, run.
suite() {
  local dir="$1" cxx="$2"
  shift 2
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$debug_flags" -DCMAKE_CXX_COMPILER="$cxx" -DZEL_TEST_TIMESCALE="$ZEL_TEST_TIMESCALE" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

ctest_args=("$@")
suite "$here/build/test" clang++ -DZEL_SANITIZE=ON -DZEL_FUZZ=ON -DZEL_BENCH=ON
sanitized=$?
# -U: a tree configured before the build's default allocator changed takes the new one.
suite "$here/build/plain" g++ -DZEL_SANITIZE=OFF -DZEL_FUZZ=OFF -DZEL_BENCH=OFF -UZEL_ALLOCATOR
plain=$?

verdict() { [ "$1" -eq 0 ] && echo passed || echo "FAILED (status $1)"; }
echo "Sanitizer suite (build/test): $(verdict $sanitized)"
echo "Plain suite (build/plain): $(verdict $plain)"
[ "$sanitized" -eq 0 ] && [ "$plain" -eq 0 ]
