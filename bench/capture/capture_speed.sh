#!/usr/bin/env bash
# Capture speed of kv2005-capture, in frames per second, at 800x600 and 1920x1080, to
# PNG frames and to an MP4 video. The whole show is sampled at a low frame rate, so
# every scene weighs in proportion to its length and every frame drawn is also
# written: the figure is drawing, reading back and writing one frame.
# Usage: bench/capture/capture_speed.sh [build folder]   (BENCH_FPS, BENCH_TO override)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
fps=${BENCH_FPS:-4}
to=${BENCH_TO:-140}
frames=$((fps * to))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
printf '%-10s %-5s %7s %9s %9s\n' size out frames seconds frames/s
for size in 800x600 1920x1080; do
  for out in png mp4; do
    if [ "$out" = png ]; then target=(--png "$work/frames"); else target=(--video "$work/show.mp4"); fi
    start=$(date +%s.%N)
    ./kv2005-capture --size "$size" --fps "$fps" --to "$to" "${target[@]}" 2>/dev/null
    end=$(date +%s.%N)
    awk -v s="$size" -v o="$out" -v f="$frames" -v a="$start" -v b="$end" \
      'BEGIN { printf "%-10s %-5s %7d %9.1f %9.1f\n", s, o, f, b - a, f / (b - a) }'
    rm -rf "$work/frames" "$work/show.mp4"
  done
done
