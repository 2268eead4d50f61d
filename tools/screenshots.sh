#!/usr/bin/env bash
# Makes the pictures of the console's first minute: the console beside the simulated demo fleet
# (simfleet/scenarios/demo.json) in a virtual X display, walked through as an operator would
# (start, the connect popover, connected, a selected robot, the robot list, the settings
# popover, the editor's toolbar and the toolbar of each kind of item, the navigation-map editor's
# toolbar). Run it again whenever the scene changes.
#
#   tools/screenshots.sh [--readme] [--build DIR] [output folder]
#
# The pictures go to the output folder (build/screenshots by default). With --readme the view
# of the demo fleet with a selected robot also replaces doc/console-demo.png, the one picture
# the README shows. The program is built in build/release (as tools/start.sh builds), or in the
# configured build tree DIR.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

readme=0
out="$here/build/screenshots"
build=""
while (( $# )); do
  case $1 in
    --readme) readme=1 ;;
    --build) build="$2"; shift ;;
    *) out="$1" ;;
  esac
  shift
done

bash "$here/tools/setup.sh"
if [[ -z $build ]]; then
  build="$here/build/release"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target ambrix-screenshots

# A desktop of its own: the operator's settings are neither read nor changed.
desktop="$(mktemp -d)"
trap 'rm -rf "$desktop"' EXIT
mkdir -m 700 "$desktop/runtime"
mkdir -p "$out"
XDG_CONFIG_HOME="$desktop/config" XDG_RUNTIME_DIR="$desktop/runtime" \
  xvfb-run -a -s "-screen 0 1024x900x24" \
  "$build/tools/screenshots/ambrix-screenshots" "$here/simfleet/scenarios/demo.json" "$out"

if (( readme )); then
  mkdir -p "$here/doc"
  cp "$out/04-robot-selected.png" "$here/doc/console-demo.png"
  echo "$here/doc/console-demo.png"
fi
