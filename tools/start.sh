#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#
#   tools/start.sh [--demo] [console arguments...]
#
# The console is started alone, with the operator's settings, when its stored fleet-master
# address answers. With --demo, or when nothing answers there, a simulated fleet with the demo
# scenario simfleet/scenarios/demo.json (a site laid out inside the console's first view) is
# started first at the console's default address (127.0.0.1, port 12080) and the
# console runs with settings of its own in the build folder, so that a connection to the demo
# never replaces the operator's stored address. Closing the console stops that fleet.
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
if [[ ! -x $build/srcs/ambrix ]]; then
  echo "First start: installing what is missing and building the console in $build." >&2
  echo "It says nothing for its first seconds; on a busy machine the build takes about 20 minutes." >&2
fi
bash "$here/tools/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# The console keeps its settings where the toolkit puts those of organisation "ZEL GmbH" and
# application "Ambrix"; the fleet master's address is the key "address", 127.0.0.1 when unset.
stored_address() {
  local settings="${XDG_CONFIG_HOME:-$HOME/.config}/ZEL GmbH/Ambrix.conf" value=""
  if [[ -f $settings ]]; then
    value="$(awk '/^\[/ { general = ($0 == "[General]") }
                  general && /^address=/ { sub(/^address=/, ""); gsub(/"/, ""); print; exit }' "$settings")"
  fi
  echo "${value:-127.0.0.1}"
}

# True when a fleet master's bus answers at ADDRESS[:PORT] (port 12080 unless given). The console
# takes only numeric IPv4 addresses, so nothing else is tried.
answers() {
  local host="${1%%:*}" port=12080
  [[ $1 == *:* ]] && port="${1##*:}"
  [[ $host =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ && $port =~ ^[0-9]{1,5}$ ]] || return 1
  timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null
}

console="$build/srcs/ambrix"
if (( ! demo )); then
  address="$(stored_address)"
  if answers "$address"; then
    exec "$console" "${args[@]}"
  fi
  echo "Nothing answers at the stored fleet-master address $address: starting the demo fleet." >&2
fi

fleet_log="$build/demo-fleet.log"
"$build/simfleet/ambrix-simfleet" --scenario "$here/simfleet/scenarios/demo.json" \
  --address 127.0.0.1 --port 12080 >"$fleet_log" 2>&1 &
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

XDG_CONFIG_HOME="$build/demo-settings" "$console" "${args[@]}"
