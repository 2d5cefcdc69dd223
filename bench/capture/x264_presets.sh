#!/usr/bin/env bash
# x264 presets for kv2005-capture --video, measured on the same range of the show:
# CPU time per frame (drawing and encoding together, so steady under load), the file
# size, and SSIM against a lossless capture of the range (x264 at --crf 0, already in
# 4:2:0, so the figure is the encoder's loss alone). The tool's default preset is the
# fastest that keeps SSIM and size close to the slower ones.
# Usage: bench/capture/x264_presets.sh [build folder]
#   BENCH_SIZE (800x600), BENCH_FROM (0), BENCH_TO (20), BENCH_CRF (18),
#   BENCH_PRESETS ("ultrafast superfast veryfast faster fast medium") override.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size=${BENCH_SIZE:-800x600}
from=${BENCH_FROM:-0}
to=${BENCH_TO:-20}
crf=${BENCH_CRF:-18}
presets=${BENCH_PRESETS:-ultrafast superfast veryfast faster fast medium}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
common=(--size "$size" --fps 60 --from "$from" --to "$to")
./kv2005-capture "${common[@]}" --preset ultrafast --crf 0 --video "$work/reference.mp4" 2>/dev/null
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/reference.mp4")
printf '%-10s %4s %12s %9s %8s\n' preset crf cpu_ms/frame size_kB ssim
for preset in $presets; do
  /usr/bin/time -f "%U %S" -o "$work/time" ./kv2005-capture "${common[@]}" --preset "$preset" \
    --crf "$crf" --video "$work/$preset.mp4" 2>/dev/null
  read -r user sys <"$work/time"
  ssim=$(ffmpeg -hide_banner -nostats -i "$work/$preset.mp4" -i "$work/reference.mp4" \
    -lavfi "[0:v][1:v]ssim" -f null - 2>&1 | grep -o 'All:[0-9.]*' | cut -d: -f2)
  awk -v p="$preset" -v c="$crf" -v u="$user" -v y="$sys" -v f="$frames" \
    -v s="$(stat -c %s "$work/$preset.mp4")" -v q="$ssim" \
    'BEGIN { printf "%-10s %4s %12.1f %9d %8s\n", p, c, (u + y) * 1000 / f, s / 1024, q }'
done
