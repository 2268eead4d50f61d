#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh"

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/srcs/ambrix" ]; then
  exec "$build/srcs/ambrix" "$@"
fi
echo "Everything that exists so far is built in $build; the console itself is not built yet."
