#!/usr/bin/env bash
# screen-flashes.sh -- screens the whole show for flashing that can set off seizures in
# viewers prone to them: builds kv2005-capture and the soundtrack, draws every frame of
# the show at 60 fps at each size asked (default 800x600 and 320x240) and screens them as
# they are drawn (kv2005-capture --flash: relative luminance and saturated red over 10x10
# blocks, a one-second window sliding frame by frame; more than 3 flashes a second over a
# quarter of the screen fails). Writes a table of the seconds per size into the build
# folder's flash-screening/ and prints each verdict; exits 1 when a size fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

usage() {
  cat <<'USAGE'
Usage: scripts/screen-flashes.sh [WxH...]

Draws the whole show at each size (default: 800x600 320x240) and screens it for
flashing; tables go to $BUILD_DIR/flash-screening/flashes-WxH.tsv (BUILD_DIR
defaults to build/). Exits 0 when every size passes, 1 when one fails, 2 on bad
arguments.
USAGE
}

sizes=()
for argument in "$@"; do
  case $argument in
    -h | --help)
      usage
      exit 0
      ;;
    [1-9]*x[1-9]*)
      if [[ ! $argument =~ ^[1-9][0-9]{0,3}x[1-9][0-9]{0,3}$ ]]; then
        echo "screen-flashes: '$argument' is not a size such as 800x600" >&2
        exit 2
      fi
      sizes+=("$argument")
      ;;
    *)
      echo "screen-flashes: unexpected argument '$argument'" >&2
      usage >&2
      exit 2
      ;;
  esac
done
[[ ${#sizes[@]} -gt 0 ]] || sizes=(800x600 320x240)

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kv2005-capture soundtrack >/dev/null
mkdir -p "$build/flash-screening"

failed=0
for size in "${sizes[@]}"; do
  table=$build/flash-screening/flashes-$size.tsv
  status=0
  (cd "$build" && ./kv2005-capture --size "$size" --fps 60 --flash "$table") 2>"$table.log" ||
    status=$?
  case $status in
    0) echo "screen-flashes: $size: $(grep 'flash screening' "$table.log" | sed 's/^kv2005-capture: //')" ;;
    3)
      echo "screen-flashes: $size: $(grep 'flash screening' "$table.log" | sed 's/^kv2005-capture: //')"
      failed=1
      ;;
    *)
      echo "screen-flashes: $size: the capture failed:" >&2
      cat "$table.log" >&2
      exit 1
      ;;
  esac
  echo "screen-flashes: $size: table in $table"
done
exit "$failed"
