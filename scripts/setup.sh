#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the show need,
# and only those that are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format git
  libsdl2-dev libgtk-3-dev libgl-dev libglu1-mesa-dev libosmesa6-dev libegl-dev libgles-dev
  libvorbis-dev libkissfft-dev libfreetype-dev fonts-dejavu-core libpng-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils xfonts-base imagemagick
  ffmpeg sound-theme-freedesktop
  dpkg-dev file desktop-file-utils appstream man-db
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest zip unzip
)
# The browser build and its tests (scripts/build-web.sh, tests/web/): Emscripten with
# the node it runs on, and a headless chromium driven with python3-websocket.
packages+=(emscripten nodejs chromium python3-websocket)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
