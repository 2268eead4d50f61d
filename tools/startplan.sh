#!/usr/bin/env bash
# Decides what tools/start.sh starts, before it installs or builds anything, and says so in one
# line on standard error, the script's first:
#
#   tools/startplan.sh [--demo] BUILD
#
# BUILD is the release tree tools/start.sh builds and runs. It asks what answers at the
# console's stored fleet-master address and at the demo fleet's bus port (tools/masterprobe.sh),
# whether a program listens on that port of another address (the fleet listens on port 12080 of
# every address, so it would not start beside one; ss tells), and whether anything accepts
# connections on the demo fleet's station-types port (8153 of 127.0.0.1, plain HTTP), and prints
# the plan on standard output:
#   alone         the console alone, with the operator's settings;
#   demo          the demo fleet first, then the console beside it, with settings of its own;
#   demo-running  the demo fleet an earlier tools/start.sh started answers at the stored
#                 address, the console's default: the console beside it, with the demo's
#                 settings as that start's console;
# and exits with status 1, printing no plan, when nothing is to be started (--demo with either
# of the demo fleet's ports taken).
#
# tools/start.sh records the demo fleet it starts in BUILD/demo-fleet.pid once the fleet serves:
# its process id and its start time (the 22nd field of /proc/PID/stat), on one line. The record
# names that fleet while a process of that id and that start time runs; the start time tells it
# from a later process that got the same id.
#
# A script of its own, so that the decision can be tried against listeners on loopback without
# building anything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

demo=0
[[ ${1:-} == --demo ]] && { demo=1; shift; }
(( $# == 1 )) || { echo "usage: tools/startplan.sh [--demo] BUILD" >&2; exit 2; }
fleet_record="$1/demo-fleet.pid"

demo_port=12080
demo_address="127.0.0.1:$demo_port"
station_types_port=8153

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

# The programs that listen on PORT, as ss lists them, one a line: the address, a tab, and
# "name, pid N" where ss can tell (the user's own programs), else nothing after the tab.
# Nothing without ss.
listeners() {
  ss -Hltnp "sport = :$1" 2>/dev/null |
    awk '{
      address = $4
      sub(/:[0-9]+$/, "", address)
      who = ""
      if (match($0, /users:[(][(]"[^"]*",pid=[0-9]+/)) {
        split(substr($0, RSTART + 9, RLENGTH - 9), part, "\",pid=")
        who = part[1] ", pid " part[2]
      }
      print address "\t" who
    }' || true
}

# The program that holds PORT for HOST (127.0.0.1 unless given), bound to it or to every IPv4
# address, as ss names it: "name, pid N"; nothing where ss cannot tell, and nothing for an
# address that is not this machine's, whose port no program here holds. A program bound to
# another address of this machine does not hold it for HOST: tests run simulated fleets of
# their own on port 8153 of 127.x.y.1.
port_user() {
  local host="${2:-127.0.0.1}"
  [[ $host == 127.* || $(ip route get "$host" 2>/dev/null) == local\ * ]] || return 0
  listeners "$1" |
    awk -F '\t' -v host="$host" '
      !who && ($1 == host || $1 == "0.0.0.0" || $1 == "*" || $1 == "[::ffff:" host "]") { who = $2 }
      END { if (who) print who }'
}

# A program that listens on the demo fleet's bus port of an address other than 127.0.0.1,
# where nothing answered: "ADDRESS by another program (name, pid N)", the name where ss can
# tell; nothing when there is none, or no ss. The fleet's bus server listens on that port of
# every address and would not start.
demo_port_elsewhere() {
  listeners "$demo_port" |
    awk -F '\t' 'NR == 1 { printf "%s by another program%s\n", $1, ($2 == "" ? "" : " (" $2 ")") }'
}

# A process's start time, in clock ticks after boot: the 22nd field of its stat line, counted
# after the program's name, which may hold spaces and parentheses. Nothing once it has ended.
start_time() {
  awk '{ sub(/.*[)] /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null || true
}

# Whether the demo fleet an earlier tools/start.sh recorded still runs: its process id in
# $earlier.
earlier_demo() {
  local pid="" started=""
  earlier=""
  [[ -f $fleet_record ]] || return 1
  read -r pid started <"$fleet_record" || true
  [[ $pid =~ ^[0-9]+$ && -n $started && $(start_time "$pid") == "$started" ]] || return 1
  earlier=$pid
}

# Who holds the demo fleet's port of 127.0.0.1, after a probe found it taken: the demo fleet
# an earlier tools/start.sh started, else a fleet master or not, and the program's name and
# process id where ss can tell.
demo_port_holder() {
  local who
  who="$(port_user "$demo_port")"
  if (( probed == 0 )) && earlier_demo; then
    echo "the demo fleet an earlier tools/start.sh started (pid $earlier)"
  elif (( probed == 0 )); then
    echo "a fleet master${who:+ ($who)}"
  else
    echo "something that is not a fleet master ($(not_greeted)${who:+; $who})"
  fi
}

# Whether something accepts connections on the demo fleet's station-types port, which the fleet
# serves over HTTP beside its bus port: there it would not start. Connecting is enough; nothing
# is sent.
station_types_port_taken() {
  timeout 3 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1"' station_types_port_taken "$station_types_port" 2>/dev/null
}

# Who holds the station-types port, after it was found taken.
station_types_port_holder() {
  local who
  who="$(port_user "$station_types_port")"
  echo "another program${who:+ ($who)}"
}

plan=demo
if (( demo )); then
  probe "$demo_address"
  if (( probed != 1 )); then
    echo "Port $demo_port of 127.0.0.1, where the demo fleet runs, is taken by $(demo_port_holder): nothing started." >&2
    exit 1
  fi
  elsewhere="$(demo_port_elsewhere)"
  if [[ -n $elsewhere ]]; then
    echo "Port $demo_port, which the demo fleet takes on every address, is taken on $elsewhere: nothing started." >&2
    exit 1
  fi
  if station_types_port_taken; then
    echo "Port $station_types_port of 127.0.0.1, where the demo fleet serves its station types, is taken by" \
         "$(station_types_port_holder): nothing started." >&2
    exit 1
  fi
  echo "Nothing answers at $demo_address: starting the demo fleet there and the console beside it." >&2
else
  stored="$(stored_address)"
  probe "$stored"
  case $probed in
    0)
      # The record tells of a fleet at the console's default address on this machine; a fleet
      # master at any other stored address may be another machine's.
      if [[ $stored == "$demo_address" ]] && earlier_demo; then
        echo "A fleet master answers at $stored, the demo fleet an earlier tools/start.sh started" \
             "(pid $earlier): starting the console beside it." >&2
        plan=demo-running
      else
        echo "A fleet master answers at $stored: starting the console." >&2
        plan=alone
      fi ;;
    2)
      who="$(port_user "${stored#*:}" "${stored%%:*}")"
      echo "Something at $stored accepts connections but is not a fleet master ($(not_greeted)${who:+; $who}):" \
           "starting the console alone, to be connected from its connect dialog." >&2
      plan=alone ;;
    *)
      if (( probed == 1 )); then
        found="Nothing answers at the stored fleet-master address $stored"
      else
        found="The stored fleet-master address \"$stored\" is not a numeric IPv4 address"
      fi
      if [[ $stored != "$demo_address" ]] && { probe "$demo_address"; (( probed != 1 )); }; then
        echo "$found, and the demo fleet's port $demo_address is taken by $(demo_port_holder):" \
             "starting the console alone." >&2
        plan=alone
      elif elsewhere="$(demo_port_elsewhere)"; [[ -n $elsewhere ]]; then
        echo "$found, and port $demo_port, which the demo fleet takes on every address, is taken on" \
             "$elsewhere: starting the console alone." >&2
        plan=alone
      elif station_types_port_taken; then
        echo "$found, and the demo fleet's station-types port 127.0.0.1:$station_types_port is taken by" \
             "$(station_types_port_holder): starting the console alone." >&2
        plan=alone
      elif [[ $stored == "$demo_address" ]]; then
        echo "$found: starting the demo fleet there and the console beside it." >&2
      else
        echo "$found: starting the demo fleet at $demo_address and the console beside it." >&2
      fi ;;
  esac
fi
echo "$plan"
