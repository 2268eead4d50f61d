#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#
#   tools/start.sh [--demo] [console arguments...]
#
# Its first line (tools/startplan.sh) says what answers at the console's stored fleet-master
# address and what the script does about it; only then does it install and build. When a fleet
# master answers there (it greets as one), the console is started alone, with the operator's
# settings. With --demo, or when nothing answers there, a simulated fleet with the demo scenario
# simfleet/scenarios/demo.json (a site laid out inside the console's first view) is started
# first at the console's default address (127.0.0.1, port 12080, its station types on port
# 8153), its output going to build/release/demo-fleet.log, and the console runs with settings of
# its own in the build folder, so that a connection to the demo never replaces the operator's
# stored address. Closing the console stops that fleet. A later start beside it, the stored
# address being the default, tells it from another fleet master by the record kept of it in
# build/release/demo-fleet.pid: its first line says so, and it starts the console beside that
# fleet with the same settings. When something that is not a fleet master answers at the stored
# address, or either of the demo fleet's ports is taken (the fleet listens on port 12080 of
# every address, so a program on that port of 127.0.0.2 takes it too), the console is started
# alone, to be connected from its connect dialog; the first line names the program that holds
# the port where ss can tell. With --demo and either port taken, nothing is started and the
# script fails. How it decides: doc/operator.md, "Starting the console".
#
#   tools/start.sh --help
#
# prints this and starts nothing. The first start builds the console: it says nothing for its
# first seconds; on two cores of a shared machine the build took 3.5 to 4.7 minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

plan_args=()
args=()
for arg in "$@"; do
  case $arg in
    --help|-h)
      # The comment at the top of this file, without its marks.
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}"
      exit 0 ;;
    --demo) plan_args=(--demo) ;;
    *) args+=("$arg") ;;
  esac
done

build="$here/build/release"
console="$build/srcs/ambrix"
fleet_log="$build/demo-fleet.log"
fleet_record="$build/demo-fleet.pid"
# Where tools/startplan.sh looks for the demo fleet.
demo_port=12080

# The first line, before anything is installed or built: what answers, and what is started.
plan="$(bash "$here/tools/startplan.sh" "${plan_args[@]}" "$build")" || exit 1

if [[ ! -x $console ]]; then
  echo "First start: installing what is missing and building the console in $build." >&2
  echo "It says nothing for its first seconds; on two cores of a shared machine the build took 3.5 to 4.7 minutes." >&2
fi
bash "$here/tools/setup.sh"
# -UZEL_ALLOCATOR: the console on the build's default allocator, also in a tree configured
# before that default changed.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF -UZEL_ALLOCATOR >/dev/null
cmake --build "$build" -j "$(nproc)"

case $plan in
  alone)
    exec "$console" "${args[@]}" ;;
  demo-running)
    # Beside the demo fleet an earlier start runs, with that start's settings of the demo: the
    # fleet stops when that start's console closes.
    XDG_CONFIG_HOME="$build/demo-settings" exec "$console" "${args[@]}" ;;
esac

# The fleet's own output (the bus's notes on its shared memory among it) goes to its log only.
"$build/simfleet/ambrix-simfleet" --scenario "$here/simfleet/scenarios/demo.json" \
  --address 127.0.0.1 --port "$demo_port" >"$fleet_log" 2>&1 &
fleet=$!
# Stops the fleet, and removes its record (below), not one another start may have written.
stop_fleet() {
  kill "$fleet" 2>/dev/null || true
  wait "$fleet" 2>/dev/null || true
  [[ $(cat "$fleet_record" 2>/dev/null) != "$fleet "* ]] || rm -f "$fleet_record"
}
trap stop_fleet EXIT

# Why the fleet stopped: the program's last error line, else the log's last line.
fleet_failure() {
  local reason
  reason="$(grep '^ambrix-simfleet: ' "$fleet_log" | tail -n 1)" || true
  [[ -n $reason ]] || reason="$(grep -v '^[[:space:]]*$' "$fleet_log" | tail -n 1)" || true
  echo "The demo fleet did not start: ${reason:-it printed nothing}" >&2
  echo "Its log: $fleet_log" >&2
  exit 1
}

# The fleet prints its addresses once it serves them.
for _ in $(seq 1 300); do
  grep -q '^master ' "$fleet_log" && break
  kill -0 "$fleet" 2>/dev/null || fleet_failure
  sleep 0.1
done
grep '^master ' "$fleet_log" || { echo "The demo fleet did not report its address; its log: $fleet_log" >&2; exit 1; }

# A later start tells this fleet by this record (tools/startplan.sh): its process id and its
# start time, which tells it from a later process under the same id.
echo "$fleet $(awk '{ sub(/.*[)] /, ""); print $20 }' "/proc/$fleet/stat")" >"$fleet_record"

XDG_CONFIG_HOME="$build/demo-settings" "$console" "${args[@]}"
