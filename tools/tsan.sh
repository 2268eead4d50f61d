#!/usr/bin/env bash
# Builds the tree with ThreadSanitizer in build/tsan (or $ZEL_TSAN_BUILD) and runs the given
# tests (ctest -R patterns; default: the bus's threaded tests and the robot API's stress test)
# with Qt's locking made visible to ThreadSanitizer by tools/tsan/qtsync.cpp. Not part of CI.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEL_TSAN_BUILD:-$here/build/tsan}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DZEL_TEST_TIMESCALE="${ZEL_TEST_TIMESCALE:-5}" \
  -DZEL_SANITIZE=OFF -DZEL_FUZZ=OFF -DZEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j "$(nproc)"
clang++ -std=c++17 -shared -fPIC -O1 $(pkg-config --cflags Qt5Core) "$here/tools/tsan/qtsync.cpp" \
  -o "$build/libzel_tsan_qtsync.so" $(pkg-config --libs Qt5Core) -ldl
pattern="${1:-tst_serializers|tst_server\$|tst_client_|tst_api2_stress}"
cd "$build"
export ZEL_TEST_TIMESCALE="${ZEL_TEST_TIMESCALE:-5}"
LD_PRELOAD="$build/libzel_tsan_qtsync.so" \
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 suppressions=$here/tools/tsan/suppressions.txt}" \
  ctest --output-on-failure -R "$pattern"
