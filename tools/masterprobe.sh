#!/usr/bin/env bash
# Tells what answers at a fleet master's address, by the bus's opening exchange:
#
#   tools/masterprobe.sh ADDRESS[:PORT]
#
# PORT is 12080 unless given. A bus client speaks first: "ZEL_RPC_" and its name. A bus server
# then greets with one line, ended by a line feed and a carriage return; a fleet master greets
# with "Veldo RPC Server", the only greeting the console accepts. Exit status:
#   0  a fleet master answers;
#   1  nothing accepts a connection there;
#   2  something accepts a connection but did not greet as a fleet master: the line it sent
#      first is printed (its control characters left out; empty when it sent none in time);
#   3  ADDRESS[:PORT] is not a numeric IPv4 address with an optional port, the only kind the
#      console takes.
#
# Bash's /dev/tcp suffices for this, so no program of the project's is needed and
# tools/start.sh can say what answers before it builds anything.
set -uo pipefail

address="${1:-}"
host="${address%%:*}"
port=12080
[[ $address == *:* ]] && port="${address#*:}"
[[ $host =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ && $port =~ ^[0-9]{1,5}$ ]] || exit 3
(( 10#$port >= 1 && 10#$port <= 65535 )) || exit 3

# A bus server greets as soon as it has read the handshake; a connection to a host that drops
# packets neither succeeds nor fails by itself. Each step gets this many seconds.
seconds=3

# Runs in a child under `timeout`: it says "accepted" once connected, writes the handshake and
# prints the first line that comes back, as far as it came in time. The console's greeting
# budget is 1024 bytes, so no more is read.
exchange() {
  exec 3<>"/dev/tcp/$1/$2" || exit 1
  echo accepted
  printf 'ZEL_RPC_ambrix-start' >&3
  local line=""
  IFS= read -r -t "$3" -n 1024 -d $'\n' line <&3
  printf '%s\n' "$line"
}
export -f exchange
reply="$(LC_ALL=C timeout $((2 * seconds)) bash -c 'exchange "$@"' exchange "$host" "$port" "$seconds" 2>/dev/null)"

[[ $reply == accepted* ]] || exit 1
greeting="${reply#accepted}"
greeting="${greeting#$'\n'}"
[[ $greeting == "Veldo RPC Server" ]] && exit 0
printf '%s\n' "${greeting//[[:cntrl:]]/}"
exit 2
