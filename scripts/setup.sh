#!/usr/bin/env bash
# setup.sh [PURPOSE...] -- installs the Debian packages that a purpose needs, and only
# those that are missing. Safe to run again.
#
#   run      building and watching the show (scripts/run.sh)
#   package  building the Debian package (scripts/package.sh)
#   windows  cross-building the Windows zip (scripts/build-windows.sh)
#   release  the release folder: package, Windows zip and a video (scripts/release.sh)
#   web      the browser build and its page's tests (scripts/build-web.sh)
#   test     everything every test needs, Wine and lintian included (scripts/test.sh)
#
# Without a purpose: test. Every purpose builds the show, so each includes run.
# `setup.sh --list PURPOSE...` prints the packages instead of installing them.
set -euo pipefail
if [ "${1:-}" = "--help" ]; then
  echo "usage: scripts/setup.sh [--list] [PURPOSE...]"
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
  exit 0
fi
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi

# The show, its generators (artwork, soundtrack) and the capture tool; EGL and OpenGL ES
# for the capture's second build over our GL 1.x subset.
run=(
  build-essential cmake pkg-config
  libsdl2-dev libgtk-3-dev libgl-dev libglu1-mesa-dev libosmesa6-dev libegl-dev libgles-dev
  libvorbis-dev libkissfft-dev libfreetype-dev fonts-dejavu-core libpng-dev
)
# CPack's dependency list comes from dpkg-shlibdeps, which finds the programs with file.
package=(dpkg-dev file)
# mingw-w64, dpkg-source to unpack Debian's sources of the libraries it cross-builds,
# and icotool to pack the program's icon.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev dpkg-dev zip
         icoutils)
# The capture's video, and GNU parallel for a capture cut into pieces
# (scripts/capture-parallel.sh).
release=(ffmpeg parallel)
# ccache keeps the test command's four builds (native, Windows, browser, sanitized)
# to what a change touches; tesseract reads the invitation off the show's frames.
test=(
  clang-format git ccache
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils xfonts-base imagemagick sound-theme-freedesktop tesseract-ocr
  desktop-file-utils appstream man-db lintian python3-debian
  wine wine64 googletest unzip
)
# The browser build (scripts/build-web.sh): Emscripten with the node it runs on, zlib
# for the packer of the module's pictures, brotli for the host's precompressed copies;
# its tests (tests/web/) drive a headless chromium, and firefox-esr on Xvfb, with
# python3-websocket.
web=(emscripten nodejs dpkg-dev zlib1g-dev brotli chromium firefox-esr xvfb xauth python3-websocket)

packages=("${run[@]}")
for purpose in "${@:-test}"; do
  case $purpose in
    run) ;;
    package) packages+=("${package[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    release) packages+=("${package[@]}" "${windows[@]}" "${release[@]}") ;;
    web) packages+=("${web[@]}") ;;
    test) packages+=("${package[@]}" "${windows[@]}" "${release[@]}" "${web[@]}" "${test[@]}") ;;
    *)
      echo "setup.sh: unknown purpose '$purpose' (run, package, windows, release, web, test)" >&2
      exit 2
      ;;
  esac
done

if [ "$list" = 1 ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
