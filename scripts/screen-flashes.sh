#!/usr/bin/env bash
# screen-flashes.sh [WxH...] -- screens the whole show for flashing that can set off
# seizures in viewers prone to them: builds kv2005-capture and the soundtrack, draws every
# frame of the show at 60 fps at each size asked (default 800x600 and 320x240) and screens
# them as they are drawn (kv2005-capture --flash: relative luminance and saturated red,
# the flashing area measured over 10x10 blocks and by the pixels changed since the frame
# before, a one-second window sliding frame by frame; a second fails for more than 3
# flashes over a quarter of the screen, for 2 to 3 a second in more than 4 s of any 5, or
# for regular stripes over a quarter of the screen for half a second). Writes a table of
# the seconds per size into the build folder's flash-screening/ (BUILD_DIR, default
# build/), and prints each verdict with whatever else the capture said (music cut short,
# say).
#
# Exit codes, the capture's own: 0 every size passes, 3 a size fails the screening, 1 a
# capture failed (its music cut short among the reasons: no pass either), 2 bad arguments,
# 130 interrupted.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
build=${BUILD_DIR:-$root/build}

sizes=()
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/screen-flashes.sh [WxH...]"; exit 0 ;;
    [1-9]*x[1-9]*)
      [[ $argument =~ ^[1-9][0-9]{0,3}x[1-9][0-9]{0,3}$ ]] ||
        kv_refuse screen-flashes "'$argument' is not a size such as 800x600"
      sizes+=("$argument")
      ;;
    *) kv_unknown screen-flashes "$argument" ;;
  esac
done
[[ ${#sizes[@]} -gt 0 ]] || sizes=(800x600 320x240)

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kv2005-capture soundtrack >/dev/null
mkdir -p "$build/flash-screening"

worst=0
for size in "${sizes[@]}"; do
  table=$build/flash-screening/flashes-$size.tsv
  status=0
  (cd "$build" && ./kv2005-capture --size "$size" --fps 60 --flash "$table") 2>"$table.log" ||
    status=$?
  case $status in
    0 | 3)
      # The verdict, and every other thing the capture said but its closing count.
      grep '^kv2005-capture: ' "$table.log" | grep -v '^kv2005-capture: [0-9]* frames at ' |
        sed "s/^kv2005-capture: /screen-flashes: $size: /"
      echo "screen-flashes: $size: table in $table"
      [ "$status" -eq 0 ] || worst=3
      ;;
    130)
      echo "screen-flashes: $size: interrupted" >&2
      exit 130
      ;;
    *)
      echo "screen-flashes: $size: the capture failed (exit $status):" >&2
      cat "$table.log" >&2
      exit 1
      ;;
  esac
done
exit "$worst"
