#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#
#   tools/start.sh [--demo] [console arguments...]
#
# Its first line says what answers at the console's stored fleet-master address and what the
# script does about it; only then does it install and build. When a fleet master answers there
# (it greets as one), the console is started alone, with the operator's settings. With --demo,
# or when nothing answers there, a simulated fleet with the demo scenario
# simfleet/scenarios/demo.json (a site laid out inside the console's first view) is started
# first at the console's default address (127.0.0.1, port 12080), its output going to
# build/release/demo-fleet.log, and the console runs with settings of its own in the build
# folder, so that a connection to the demo never replaces the operator's stored address. Closing
# the console stops that fleet. When something that is not a fleet master answers at the stored
# address, or the demo fleet's port is taken, the console is started alone, to be connected
# from its connect dialog; with --demo and that port taken, nothing is started and the script
# fails.
#
#   tools/start.sh --help
#
# prints this and starts nothing. The first start builds the console: it says nothing for its
# first seconds, and on a busy machine the build takes about 20 minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

demo=0
args=()
for arg in "$@"; do
  case $arg in
    --help|-h)
      # The comment at the top of this file, without its marks.
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}"
      exit 0 ;;
    --demo) demo=1 ;;
    *) args+=("$arg") ;;
  esac
done

build="$here/build/release"
console="$build/srcs/ambrix"
fleet_log="$build/demo-fleet.log"
demo_port=12080
demo_address="127.0.0.1:$demo_port"

# The console keeps its settings where the toolkit puts those of organisation "ZEL GmbH" and
# application "Ambrix"; the fleet master's address is the key "address", 127.0.0.1 when unset.
stored_address() {
  local settings="${XDG_CONFIG_HOME:-$HOME/.config}/ZEL GmbH/Ambrix.conf" value=""
  if [[ -f $settings ]]; then
    value="$(awk '/^\[/ { general = ($0 == "[General]") }
                  general && /^address=/ { sub(/^address=/, ""); gsub(/"/, ""); print; exit }' "$settings")"
  fi
  value="${value:-127.0.0.1}"
  # The console's port unless one is given.
  [[ $value == *:* || ! $value =~ ^[0-9.]+$ ]] || value+=":12080"
  echo "$value"
}

# What answers at ADDRESS[:PORT] (tools/masterprobe.sh): its status in $probed, what the
# peer sent instead of a fleet master's greeting in $greeting.
probe() {
  probed=0
  greeting="$(bash "$here/tools/masterprobe.sh" "$1")" || probed=$?
}

# Why the last peer probed is not a fleet master.
not_greeted() {
  if [[ -n $greeting ]]; then
    echo "it greeted \"${greeting:0:80}\""
  else
    echo "it did not greet as one"
  fi
}

# Who holds the demo fleet's port, after a probe found it taken: a fleet master or not, and the
# program's name and process id where ss can tell.
demo_port_holder() {
  local who
  who="$(ss -Hltnp "sport = :$demo_port" 2>/dev/null |
         sed -nE 's/.*users:\(\("([^"]*)",pid=([0-9]+).*/\1, pid \2/p' | head -n 1)" || who=""
  if (( probed == 0 )); then
    echo "a fleet master${who:+ ($who)}"
  else
    echo "something that is not a fleet master ($(not_greeted)${who:+; $who})"
  fi
}

start_demo=1
if (( demo )); then
  probe "$demo_address"
  if (( probed != 1 )); then
    echo "Port $demo_port of 127.0.0.1, where the demo fleet runs, is taken by $(demo_port_holder): nothing started." >&2
    exit 1
  fi
  echo "Nothing answers at $demo_address: starting the demo fleet there and the console beside it." >&2
else
  stored="$(stored_address)"
  probe "$stored"
  case $probed in
    0)
      echo "A fleet master answers at $stored: starting the console." >&2
      start_demo=0 ;;
    2)
      echo "Something at $stored accepts connections but is not a fleet master ($(not_greeted)):" \
           "starting the console alone, to be connected from its connect dialog." >&2
      start_demo=0 ;;
    *)
      if (( probed == 1 )); then
        found="Nothing answers at the stored fleet-master address $stored"
      else
        found="The stored fleet-master address \"$stored\" is not a numeric IPv4 address"
      fi
      if [[ $stored == "$demo_address" ]]; then
        echo "$found: starting the demo fleet there and the console beside it." >&2
      elif probe "$demo_address"; (( probed == 1 )); then
        echo "$found: starting the demo fleet at $demo_address and the console beside it." >&2
      else
        echo "$found, and the demo fleet's port $demo_address is taken by $(demo_port_holder):" \
             "starting the console alone." >&2
        start_demo=0
      fi ;;
  esac
fi

if [[ ! -x $console ]]; then
  echo "First start: installing what is missing and building the console in $build." >&2
  echo "It says nothing for its first seconds; on a busy machine the build takes about 20 minutes." >&2
fi
bash "$here/tools/setup.sh"
# -UZEL_ALLOCATOR: the console on the build's default allocator, also in a tree configured
# before that default changed.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF -UZEL_ALLOCATOR >/dev/null
cmake --build "$build" -j "$(nproc)"

if (( ! start_demo )); then
  exec "$console" "${args[@]}"
fi

# The fleet's own output (the bus's notes on its shared memory among it) goes to its log only.
"$build/simfleet/ambrix-simfleet" --scenario "$here/simfleet/scenarios/demo.json" \
  --address 127.0.0.1 --port "$demo_port" >"$fleet_log" 2>&1 &
fleet=$!
trap 'kill "$fleet" 2>/dev/null || true; wait "$fleet" 2>/dev/null || true' EXIT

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

XDG_CONFIG_HOME="$build/demo-settings" "$console" "${args[@]}"
