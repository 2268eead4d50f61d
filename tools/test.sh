#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice:
#  1. build/test: clang with AddressSanitizer, UBSan and the libFuzzer targets (unit,
#     two-process, scene and fuzz tests; the benchmarks are built, not run);
#  2. build/plain: gcc, RelWithDebInfo, no sanitizers, no fuzz targets and no benchmarks, so
#     that a test which passes only under the sanitizers' allocator and timing fails here.
# Extra arguments go to both ctest runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh"

# At most four jobs: the machines this runs on are shared.
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# suite <build dir> <C compiler> <C++ compiler> <CMake options...>: configure, build, run.
suite() {
  local dir="$1" cc="$2" cxx="$3"
  shift 3
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

ctest_args=("$@")
suite "$here/build/test" clang clang++ -DZEL_SANITIZE=ON -DZEL_FUZZ=ON -DZEL_BENCH=ON
suite "$here/build/plain" gcc g++ -DZEL_SANITIZE=OFF -DZEL_FUZZ=OFF -DZEL_BENCH=OFF
