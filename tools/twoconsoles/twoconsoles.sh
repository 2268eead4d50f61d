#!/usr/bin/env bash
# Two consoles on one fleet master, live: console 2 draws a path into a large path network and
# accepts it; console 1, with an edit of its own open (a node moved), has its Accept clicked a
# given time after the master sent console 2's network. The run then shows what console 1 sent
# after that (the master's log) and what its notice box said (a screenshot and its log).
#
#   tools/twoconsoles/twoconsoles.sh [--build DIR] [--paths N] [--out DIR] [--film] DELAY...
#
# One run for each DELAY (ms). The master is ambrix-twoconsoles-master of the build folder
# (default build/rel, configured with ZEL_BENCH on), the consoles its srcs/ambrix; both consoles
# run under one Xvfb of 3200 by 1000 (console 1 on the left half, console 2 on the right), each
# with settings of its own holding the master's address. Before each run the master sends a
# network of N paths (default 4000), so console 2's is N + 1. Everything is clicked with the
# mouse (xdotool), console 1's Accept by the master itself (XTest) at the given time after the
# answer to console 2's edit went out. OUT (default a temporary folder, kept) holds master.log,
# console1.log, console2.log and, for each run, run-DELAY.png (console 1 a few seconds after the
# click). With --film, console 1 is also grabbed as often as it can be for 300 ms after the click,
# as film-DELAY+<ms after the click>.png (a notice that was shown only that long). A table of the
# runs is printed at the end (and kept as table.md).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

build="$here/build/rel" paths=4000 out="" film=0
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --paths) paths=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --film) film=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
(($# >= 1)) || { echo "usage: $0 [options] DELAY... (--help)" >&2; exit 2; }
delays=("$@")
master="$build/tools/twoconsoles/ambrix-twoconsoles-master" console="$build/srcs/ambrix"
[[ -x $master && -x $console ]] || { echo "build ambrix and ambrix-twoconsoles-master in $build first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is missing: run tools/setup.sh" >&2; exit 1; }
out="${out:-$(mktemp -d)}"
mkdir -p "$out"
out="$(realpath "$out")"
work="$(mktemp -d)"

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 91 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  display=$n && break
done
[[ -n $display ]] || { echo "no free display" >&2; exit 1; }
Xvfb ":$display" -screen 0 3200x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# await FILE SKIP PATTERN [LIMIT] and lines FILE.
source "$here/tools/livesite/await.sh"

mkfifo "$work/master.in"
"$master" <"$work/master.in" >"$out/master.log" 2>"$out/master.err" &
pids+=($!)
exec 3>"$work/master.in"
endpoint="$(await "$out/master.log" 0 ' master ' 30 | awk '{ print $3 }')"
tell() { local n; n=$(lines "$out/master.log"); echo "$1" >&3; await "$out/master.log" "$n" "$2" "${3:-60}"; }

W=1600 H=1000
window_of() {
  local pid=$1 window=""
  for _ in $(seq 1 600); do
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
    [[ -n $window ]] && break
    sleep 0.1
  done
  echo "$window"
}
for k in 1 2; do
  mkdir -p "$work/settings$k/ZEL GmbH"
  printf '[General]\naddress=%s\nanimationsEnabled=false\n' "$endpoint" >"$work/settings$k/ZEL GmbH/Ambrix.conf"
  XDG_CONFIG_HOME="$work/settings$k" QT_LOGGING_RULES="console.fleet.debug=true" \
    QT_MESSAGE_PATTERN="%{time hh:mm:ss.zzz} %{category}: %{message}" \
    "$console" >"$out/console$k.log" 2>&1 &
  pids+=($!)
  window="$(window_of "$!")"
  [[ -n $window ]] || { echo "console $k showed no window" >&2; exit 1; }
  xdotool windowmove "$window" $(((k - 1) * W)) 0 windowsize "$window" $W $H
done
sleep 3

# Console K's point X Y (of its own window).
at() { echo $(($2 + ($1 - 1) * W)) "$3"; }
click() { xdotool mousemove $(at "$1" "$2" "$3"); sleep 0.3; xdotool click 1; sleep 0.5; }
# The main toolbar's buttons along the bottom, 75 px each from the right: help, connect, map
# management, navigation-map editor, path-network editor, settings.
bx() { echo $((W - 37 - 75 * $1)); }
by=$((H - 37))
established() { ss -Htn state established dst "$endpoint" 2>/dev/null | wc -l; }

for k in 1 2; do
  before=$(established)
  click $k "$(bx 1)" $by
  click $k $((W - 175)) $((H - 113))
  for _ in $(seq 1 300); do (($(established) > before)) && break; sleep 0.1; done
  (($(established) > before)) || { echo "console $k did not connect" >&2; exit 1; }
  click $k "$(bx 1)" $by
done

shot() { tell "shot $1 $2 0 $W $H" '(no )?shot ' >/dev/null; }
# Whether console K's screen is black, or nearly, at X Y.
black() {
  local answer
  answer="$(tell "pixel $(at "$1" "$2" "$3")" ' pixel |refused ')"
  [[ $answer =~ pixel\ [0-9]+\ [0-9]+\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]] &&
    ((BASH_REMATCH[1] < 48 && BASH_REMATCH[2] < 48 && BASH_REMATCH[3] < 48))
}
# Console K's path-network editor, opened from the main toolbar: its tool bar at the left is
# black. A window's first click after the pointer came from the other one may open nothing, so
# it is clicked until the editor shows, three times at most.
open_editor() {
  for _ in 1 2 3; do
    click "$1" "$(bx 4)" $by
    sleep 0.5
    black "$1" 72 200 && return 0
  done
  echo "console $1: the editor did not open" >&2
  return 1
}
# Closes what console K shows over the map: its notice box (the accept mark at the bottom right of
# the box, which lies centred and black at the window's centre, lower the more it says), then an
# editor still open, with its Cancel.
close_all() {
  local y
  for y in 545 560 575 590 605 620 635 650; do
    black "$1" 800 480 || break
    click "$1" 925 "$y"
  done
  if black "$1" 72 200; then click "$1" 59 $((H - 61)); fi
}

printf '%s\n' "| delay asked (ms) | click after sent (ms) | console 1 sent after the network | console 1 log | screenshot | load |" >"$out/table.md"
printf '%s\n' "|---|---|---|---|---|---|" >>"$out/table.md"
for delay in "${delays[@]}"; do
  for k in 1 2; do close_all $k; done
  tell "network $paths" ' published network ' >/dev/null
  sleep 6
  m=$(lines "$out/master.log") c1=$(lines "$out/console1.log")
  # Console 1: the editor, a node of the network's second path (at 6 m, -1 m) moved.
  open_editor 1
  click 1 37 37
  xdotool mousemove 600 100
  sleep 0.3
  xdotool mousedown 1
  for i in $(seq 1 10); do xdotool mousemove $((600 + 5 * i)) $((100 + 3 * i)); sleep 0.03; done
  xdotool mouseup 1
  sleep 0.5
  # Console 2: the editor, a path of two nodes drawn between the first two rows, finished.
  open_editor 2
  click 2 37 112
  click 2 700 200
  click 2 900 200
  click 2 112 112
  shot "$out/run-$delay-before.png" 0
  filming=""
  ((film)) && filming="$out/film-$delay 0 0 $W $H"
  tell "arm $delay $((W - 60)) $((H - 61)) $filming" ' armed ' >/dev/null
  click 2 $((W - 60)) $((H - 61))
  await "$out/master.log" "$m" ' click ' 60 >/dev/null
  ((film)) && await "$out/master.log" "$m" ' film ' 60 >/dev/null
  sleep 8
  shot "$out/run-$delay.png" 0
  echo "run $delay ms: master"
  tail -n +"$((m + 1))" "$out/master.log" | grep -vE ' (shot|pixel|film) ' | sed 's/^/  /'
  echo "run $delay ms: console 1"
  tail -n +"$((c1 + 1))" "$out/console1.log" | grep -E 'site edit|pathnetworkEvent' | sed 's/^/  /' || true
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "load: $load"
  echo
  # The table's line: what console 1 sent after the answer (the frames after the click: console
  # 2's all come with its edit, before the answer), and what its log says of the edit.
  sentline="$(tail -n +"$((m + 1))" "$out/master.log" | grep ' sent pathnetwork ' | head -1)"
  clickline="$(tail -n +"$((m + 1))" "$out/master.log" | grep ' click ' | head -1)"
  after="$(tail -n +"$((m + 1))" "$out/master.log" | awk -v t="${clickline%% *}" '$2 == "recv" && $1 > t { $1 = $2 = ""; sub(/^ +/, ""); printf "%s%s", sep, $0; sep = ", " }')"
  edit="$(tail -n +"$((c1 + 1))" "$out/console1.log" | grep -E 'site edit' | sed -E 's/^([0-9:.]+) console.fleet: site edit /\1 /' | paste -sd ';' - || true)"
  measured="$(sed -E 's/.*: ([0-9.]+) ms after.*/\1/' <<<"$clickline")"
  printf '| %s | %s | %s | %s | run-%s.png | %s |\n' "$delay" "$measured" "${after:-nothing}" "$edit" "$delay" "$load" >>"$out/table.md"
done
echo "quit" >&3
cat "$out/table.md"
