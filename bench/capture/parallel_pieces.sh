#!/usr/bin/env bash
# Time of scripts/capture-parallel.sh for the whole show at 1280x720, 60 fps, to an MP4
# video, cut into 1, 2 and 4 pieces on this machine. Every piece draws the frames before
# its own unseen, so the pieces' CPU time grows with their number; the wall time falls
# while there are cores free. Prints, per count: the wall time, the real-time factor,
# the CPU time of the captures, ffmpeg and the join together, and the load average
# before the run (other work on the machine lengthens the wall time, not the CPU time).
# Usage: bench/capture/parallel_pieces.sh [build folder]
#   BENCH_TO (default: the whole show), BENCH_SIZE (1280x720), BENCH_PIECES ("1 2 4").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size=${BENCH_SIZE:-1280x720}
counts=${BENCH_PIECES:-1 2 4}
range=()
if [ -n "${BENCH_TO:-}" ]; then range=(--to "$BENCH_TO"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
printf '%-6s %7s %8s %9s %8s %7s\n' pieces frames wall_s realtime cpu_s load
for pieces in $counts; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  /usr/bin/time -f "%e %U %S" -o "$work/time" env KV_CAPTURE="$build/kv2005-capture" \
    "$root/scripts/capture-parallel.sh" --pieces "$pieces" --size "$size" "${range[@]}" \
    --video "$work/show.mp4" 2>"$work/log" || {
    cat "$work/log" >&2
    exit 1
  }
  # "capture-parallel: N frames in P pieces in W s: Rx real time"
  line=$(grep -E '^capture-parallel: [0-9]+ frames in' "$work/log")
  frames=$(sed -E 's/^capture-parallel: ([0-9]+) frames.*/\1/' <<<"$line")
  realtime=$(sed -E 's/.*: ([0-9.]+)x real time.*/\1/' <<<"$line")
  read -r wall user sys <"$work/time"
  awk -v p="$pieces" -v f="$frames" -v w="$wall" -v x="$realtime" -v u="$user" -v s="$sys" \
    -v l="$load" 'BEGIN { printf "%-6d %7d %8.1f %8.2fx %8.1f %7s\n", p, f, w, x, u + s, l }'
  rm -f "$work/show.mp4"
done
