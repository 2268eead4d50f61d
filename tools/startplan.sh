#!/usr/bin/env bash
# Decides what tools/start.sh starts, before it installs or builds anything, and says so in one
# line on standard error, the script's first:
#
#   tools/startplan.sh [--demo]
#
# It asks what answers at the console's stored fleet-master address and at the demo fleet's port (tools/masterprobe.sh) and
# prints the plan on standard output:
#   alone  the console alone, with the operator's settings;
#   demo   the demo fleet first, then the console beside it, with settings of its own;
# and exits with status 1, printing no plan, when nothing is to be started (--demo with the
# demo fleet's port taken).
#
# A script of its own, so that the decision can be tried against listeners on loopback without
# building anything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

demo=0
[[ ${1:-} == --demo ]] && { demo=1; shift; }
(( $# == 0 )) || { echo "usage: tools/startplan.sh [--demo]" >&2; exit 2; }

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

plan=demo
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
      plan=alone ;;
    2)
      echo "Something at $stored accepts connections but is not a fleet master ($(not_greeted)):" \
           "starting the console alone, to be connected from its connect dialog." >&2
      plan=alone ;;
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
        plan=alone
      fi ;;
  esac
fi
echo "$plan"
