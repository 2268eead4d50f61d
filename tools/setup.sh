#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking this
# project needs. Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 pkg-config
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtquickcontrols2-5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-dialogs
  qml-module-qtgraphicaleffects qml-module-qttest
  qml-module-qt-labs-settings qml-module-qt-labs-folderlistmodel
  libgl1-mesa-dri xvfb xauth fonts-dejavu-core dbus-daemon
  clang libclang-rt-14-dev libbenchmark-dev libpng-dev
  libzmq3-dev libjemalloc-dev libgoogle-perftools-dev libmimalloc-dev
  libxcb1-dev xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
