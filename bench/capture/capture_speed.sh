#!/usr/bin/env bash
# Capture speed of kv2005-capture at 60 fps from the start of the show, to an MP4 video
# and to PNG frames, at 800x600 and 1920x1080. Two figures per run:
# - the tool's own closing line: frames saved per second over the whole run and the
#   real-time factor (1.00x: a minute of show took a minute), which depend on what
#   else the machine is doing;
# - CPU time per saved frame, the capture's and ffmpeg's together, and the real-time
#   factor that CPU time allows on this machine's cores when drawing and encoding
#   overlap fully: steady under load, and the figure to compare changes by.
# Usage: bench/capture/capture_speed.sh [build folder]
#   BENCH_TO (default: the whole show), BENCH_SIZES, BENCH_OUTS ("mp4 png"),
#   BENCH_PRESET and BENCH_CRF (default: the tool's own) override.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
fps=60
sizes=${BENCH_SIZES:-800x600 1920x1080}
outs=${BENCH_OUTS:-mp4 png}
cores=$(nproc)
range=()
if [ -n "${BENCH_TO:-}" ]; then range=(--to "$BENCH_TO"); fi
encoding=()
if [ -n "${BENCH_PRESET:-}" ]; then encoding+=(--preset "$BENCH_PRESET"); fi
if [ -n "${BENCH_CRF:-}" ]; then encoding+=(--crf "$BENCH_CRF"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
printf '%-10s %-4s %7s %8s %9s %8s %11s %9s\n' size out frames wall_s frames/s realtime cpu_ms/frame cpu_bound
for size in $sizes; do
  for out in $outs; do
    if [ "$out" = png ]; then target=(--png "$work/frames"); else target=(--video "$work/show.mp4" "${encoding[@]}"); fi
    /usr/bin/time -f "%U %S" -o "$work/time" ./kv2005-capture --size "$size" --fps "$fps" "${range[@]}" \
      "${target[@]}" 2>"$work/log"
    line=$(grep -E 'frames/s saved' "$work/log")
    # "N frames at ... in W s: F frames/s saved, Rx real time"
    frames=$(sed -E 's/^kv2005-capture: ([0-9]+) frames.*/\1/' <<<"$line")
    wall=$(sed -E 's/.* in ([0-9.]+) s: .*/\1/' <<<"$line")
    rate=$(sed -E 's/.*: ([0-9.]+) frames\/s saved.*/\1/' <<<"$line")
    realtime=$(sed -E 's/.*, ([0-9.]+)x real time.*/\1/' <<<"$line")
    read -r user sys <"$work/time"
    awk -v s="$size" -v o="$out" -v f="$frames" -v w="$wall" -v r="$rate" -v x="$realtime" \
      -v u="$user" -v y="$sys" -v c="$cores" -v fps="$fps" 'BEGIN {
        ms = (u + y) * 1000 / f
        printf "%-10s %-4s %7d %8.1f %9.1f %7.2fx %11.1f %8.2fx\n", s, o, f, w, r, x, ms, c * 1000 / ms / fps
      }'
    rm -rf "$work/frames" "$work/show.mp4"
  done
done
