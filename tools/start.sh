#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it with a simulated demo fleet beside
# it. The console keeps its settings for the demo in the build folder, so it starts pointed at
# the demo fleet's master (127.0.0.1, its default address); closing the console stops the fleet.
# Arguments go to the console.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh"

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

fleet_log="$build/demo-fleet.log"
"$build/simfleet/ambrix-simfleet" >"$fleet_log" 2>&1 &
fleet=$!
trap 'kill "$fleet" 2>/dev/null || true; wait "$fleet" 2>/dev/null || true' EXIT

# The fleet prints its addresses once it serves them.
for _ in $(seq 1 300); do
  grep -q '^master ' "$fleet_log" && break
  if ! kill -0 "$fleet" 2>/dev/null; then
    echo "The demo fleet did not start:" >&2
    cat "$fleet_log" >&2
    exit 1
  fi
  sleep 0.1
done
grep '^master ' "$fleet_log" || { echo "The demo fleet did not report its address" >&2; exit 1; }

XDG_CONFIG_HOME="$build/demo-settings" "$build/srcs/ambrix" "$@"
