#!/usr/bin/env bash
# Measures a console's window from outside while a site at the caps arrives, is replaced and is
# edited, and prints the table: for each step the longest time the window took to answer the
# window manager's ping (sent every 20 ms), the answers over 100 ms, the resident size after
# the step and the processor time of the GUI and render threads during it.
#
#   tools/livesite/livetable.sh [--build DIR] [--address A --port P] [--squares] [--animations]
#                               [--alternations N] [--shots DIR] [--samples FILE] [--steps "s1 s2 ..."]
#                               CONSOLE
#
# CONSOLE is the console's executable (a release build, e.g. build/bench/srcs/ambrix).
# The fleet master ambrix-livesite and the probe ambrix-stallprobe come from the build folder
# (default build/bench; configure it as doc/performance.md says). Without a display the script
# runs itself under xvfb-run, with a screen of 1600 by 1000; the console's window is made that
# size. The master answers at 127.0.4.1:12481 unless told otherwise; the console runs with
# settings of its own in a temporary folder, which hold that address (and the animations on with
# --animations). The steps, by default all of them in this order:
#   poses stations layout status poses-replaced stations-replaced layout-one ids network
#   stars stars-again network-again editor drag accept editor-again cancel site (the other
#   site, --alternations times, 20)
# where stars and stars-again publish the network with self-crossing star areas, turned apart,
# and network-again the discs again
# and, named only, flood: 20 locations documents a second for 60 s, by turns one of 8192 goal
# poses and one of 10, then 30 s without documents; and sites30: the other site 30 times, each
# a step (sites30-1 ...), after which the table's last line compares the GUI thread's time of
# the last five with that of sites 2-6 (to be within 1.2 times).
# Each step begins with its action and ends once the window answered every ping within 100 ms
# for 3 s (at most 120 s), and lasts at least 5 s. --shots saves a screenshot after each step.
# --samples appends to FILE the probe's sample of every second (resident size, the GUI and render
# threads' processor time so far), a line "step NAME begins <Unix time>" as each step begins and,
# for each answer over 100 ms, who held the processors meanwhile (ambrix-stallprobe says how);
# those are listed after the table, each with its step.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

build="$here/build/bench" address=127.0.4.1 port=12481 squares="" animations=false alternations=20 shots="" samples=""
steps="poses stations layout status poses-replaced stations-replaced layout-one ids network stars stars-again network-again editor drag accept editor-again cancel site"
args=("$@")
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --address) address=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --squares) squares=--squares; shift ;;
    --animations) animations=true; shift ;;
    --alternations) alternations=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --samples) samples=$(realpath -m "$2"); shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
(($# == 1)) || { echo "usage: $0 [options] CONSOLE (--help)" >&2; exit 2; }
console="$(realpath "$1")"
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "${BASH_SOURCE[0]}" "${args[@]}"
fi
for tool in xdotool; do command -v $tool >/dev/null || { echo "$tool is missing: run tools/setup.sh" >&2; exit 1; }; done
feeder="$build/tools/livesite/ambrix-livesite" probe="$build/tools/livesite/ambrix-stallprobe"
[[ -x $feeder && -x $probe ]] || { echo "build ambrix-livesite and ambrix-stallprobe in $build first" >&2; exit 1; }

work="$(mktemp -d)"
mkdir -p "$work/settings/ZEL GmbH"
printf '[General]\naddress=%s:%s\nanimationsEnabled=%s\n' "$address" "$port" "$animations" >"$work/settings/ZEL GmbH/Ambrix.conf"
mkfifo "$work/feed.in" "$work/probe.in"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# await FILE SKIP PATTERN [LIMIT] and lines FILE.
source "$here/tools/livesite/await.sh"

"$feeder" --address "$address" --port "$port" $squares <"$work/feed.in" >"$work/feed.out" 2>"$work/feed.err" &
pids+=($!)
exec 3>"$work/feed.in"
await "$work/feed.out" 0 '^master ' 30 >/dev/null

XDG_CONFIG_HOME="$work/settings" "$console" >"$work/console.log" 2>&1 &
console_pid=$!
pids+=($console_pid)
window=""
for _ in $(seq 1 600); do
  window="$(xdotool search --onlyvisible --pid "$console_pid" 2>/dev/null | head -1 || true)"
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "the console showed no window" >&2; exit 1; }
xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1000

samples_from=0
[[ -n $samples && -f $samples ]] && samples_from=$(lines "$samples")
"$probe" --pid "$console_pid" ${samples:+--samples "$samples"} <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.err" &
pids+=($!)
exec 4>"$work/probe.in"
await "$work/probe.out" 0 '^window ' 130 >/dev/null
W=1600 H=1000

probe_do() { local n; n=$(lines "$work/probe.out"); echo "$1" >&4; await "$work/probe.out" "$n" "$2" 600; }
# The screen is black, or nearly, at X Y.
black() {
  local answer
  answer="$(probe_do "pixel $1 $2" '^pixel ')"
  [[ $answer =~ ^pixel\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]] &&
    ((BASH_REMATCH[1] < 48 && BASH_REMATCH[2] < 48 && BASH_REMATCH[3] < 48))
}
# A click, the pointer first moved there and given time to be seen over the control.
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.5; }
# Clicks until the screen is black at X Y (with "not", until it is not), three times at most.
click_until() {
  local x=$1 y=$2 cx=$3 cy=$4 want=${5:-}
  for _ in 1 2 3; do
    click "$x" "$y"
    for _ in $(seq 1 20); do
      if [[ -z $want ]] && black "$cx" "$cy"; then return 0; fi
      if [[ -n $want ]] && ! black "$cx" "$cy"; then return 0; fi
      sleep 0.25
    done
  done
  echo "a click at $x $y did not change the screen at $cx $cy" >&2
  return 1
}
# The main toolbar's buttons along the bottom, 75 px each from the right: help, connect, map
# management, navigation-map editor, path-network editor, settings.
bx() { echo $((W - 37 - 75 * $1)); }
by=$((H - 37))
# A popover lies above its button, black at these points (the connect popover left of its
# title, the settings popover left of its title); the editor's tool bar at the left, black.
connect_x=$((W - 265)) connect_y=$((H - 175)) settings_x=$((W - 400)) settings_y=$((H - 420))
editor_x=72 editor_y=200

# Connects: the connect button, then "Connect" in its popover, then the popover closed.
click_until "$(bx 1)" $by $connect_x $connect_y
click $((W - 175)) $((H - 113))
for _ in $(seq 1 300); do
  [[ -n "$(ss -Htn state established dst "$address:$port" 2>/dev/null)" ]] && break
  sleep 0.1
done
click_until "$(bx 1)" $by $connect_x $connect_y not

feed() { local n; n=$(lines "$work/feed.out"); echo "$1" >&3; await "$work/feed.out" "$n" '^(published|refused) ' 600; }
settle() { local n; n=$(lines "$work/probe.out"); echo "settle 3000 120000" >&4; await "$work/probe.out" "$n" '^(un)?settled ' 200 >/dev/null; }

# A node of the first path lies at (1 m, -1 m): 100 px right of and below the map's origin,
# which the first view shows at the window's top-left corner.
drag() {
  xdotool mousemove 100 100 mousedown 1
  for i in $(seq 1 40); do xdotool mousemove $((100 + 5 * i)) $((100 + 2 * i)); sleep 0.02; done
  xdotool mouseup 1
}

run_step() {
  local name=$1 started
  settle
  probe_do "report -" '^step - ' >/dev/null
  started=$SECONDS
  [[ -n $samples ]] && echo "step $name begins $(date +%s.%N)" >>"$samples"
  case $name in
    ids) click_until "$(bx 5)" $by $settings_x $settings_y
         click $((W - 432)) $((H - 353))
         click_until "$(bx 5)" $by $settings_x $settings_y not ;;
    editor|editor-again) click_until "$(bx 4)" $by $editor_x $editor_y ;;
    drag) black $editor_x $editor_y || { echo "drag: the editor is not open" >&2; exit 1; }
          drag ;;
    accept) click_until $((W - 60)) $((H - 61)) $editor_x $editor_y not ;;
    cancel) click_until 59 $((H - 61)) $editor_x $editor_y not ;;
    site*) feed site >/dev/null ;;
    stars-again) feed stars >/dev/null ;;
    network-again) feed network >/dev/null ;;
    flood) feed "flood 20 60" >/dev/null
           sleep 30 ;;
    *) feed "$name" >/dev/null ;;
  esac
  settle
  while ((SECONDS - started < 5)); do sleep 0.2; done
  probe_do "report $name" "^step $name " >/dev/null
  [[ -n $shots ]] && probe_do "shot $shots/$name.png" "shot" >/dev/null
  return 0
}

[[ -n $shots ]] && mkdir -p "$shots"
for step in $steps; do
  if [[ $step == site ]]; then
    for k in $(seq 1 "$alternations"); do run_step "site-$k"; done
  elif [[ $step == sites30 ]]; then
    for k in $(seq 1 30); do run_step "sites30-$k"; done
  else
    run_step "$step"
  fi
done
echo "quit" >&3
echo "quit" >&4

echo "console: $console"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg); processors: $(nproc)"
echo
echo "| step | longest stall | answers over 100 ms | answers | resident after (MiB) | GUI thread (s) | render thread (s) | seconds |"
echo "|---|---|---|---|---|---|---|---|"
grep '^step ' "$work/probe.out" | grep -v '^step - ' | awk '{
  printf "| %s | %s ms | %s | %s | %s | %s | %s | %s |\n", $2, $4, $6, $8, $13, $17, $19, $21 }'
# The GUI thread's time of the 30 sites' last five against that of sites 2-6 (the steps
# sites30, or site with --alternations 30).
awk '/^step (site|sites30)-[0-9]+ / {
  split($2, name, "-"); k = name[2]
  if (k >= 2 && k <= 6) { early += $17; n1++ }
  if (k >= 26 && k <= 30) { late += $17; n2++ } }
  END { if (n1 == 5 && n2 == 5) printf "\nsites30: GUI thread %.3f s a site for the last five, %.3f s for sites 2-6: %.2f times (1.2 at most: %s)\n",
    late / 5, early / 5, late / early, late <= 1.2 * early ? "met" : "MISSED" }' "$work/probe.out"
# Who held the processors while an answer took over 100 ms, under the step its ping went out in.
if [[ -n $samples ]]; then
  awk -v from="$samples_from" 'NR <= from { next }
    /^step / { n++; begins[n] = $4; names[n] = $2 }
    /^stall / { k = 0; for (i = 1; i <= n; i++) if (begins[i] <= $2) k = i
      threads = ""; for (i = 11; i < NF - 1; i++) threads = threads " " $i
      printf "%s  %s: %s ms; %s processors busy %s of %s ms; threads%s; others %s ms\n",
        (++stalls == 1 ? "\nanswers over 100 ms, who held the processors:\n" : ""), k ? names[k] : "before the steps",
        $3, $5, $7, $9, threads, $NF }' "$samples"
fi
