#!/usr/bin/env bash
# parallel_test.sh CAPTURE MUSIC -- scripts/capture-parallel.sh on this machine, small
# and short: pieces that start at each scene change give the frames of a run from 0 byte
# for byte; a joined video holds the single run's frames (as many, at the same times,
# decoded as close as two encodes of the same frames are) and the music once, unbroken
# at the joins.
set -u
export LC_ALL=C
capture=$1
music=$2
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/capture-parallel.sh
export KV_CAPTURE=$capture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
common=(--music "$music" --size 32x24 --fps 4)

# The scene changes (show/timeline.h) and the run from 0 past the last of them.
changes=(27.45 41.16 58.59 123.45)
"$capture" "${common[@]}" --to 125 --png "$work/single" --video "$work/single.mp4" 2>"$work/log" ||
  { cat "$work/log"; exit 1; }
for change in "${changes[@]}"; do
  to=$(awk -v c="$change" 'BEGIN { print c + 1.5 }')
  "$script" "${common[@]}" --pieces 2 --from "$change" --to "$to" --png "$work/from-$change" \
    2>"$work/log" || { fail "pieces from $change: $(cat "$work/log")"; continue; }
  count=0
  for frame in "$work/from-$change"/*.png; do
    count=$((count + 1))
    cmp -s "$frame" "$work/single/$(basename "$frame")" ||
      fail "from $change: $(basename "$frame") differs from the run from 0"
  done
  # 4 fps: the frames at or after the change, up to 1.5 s later.
  [ "$count" -eq 6 ] || fail "from $change: $count frames, not 6"
done

# The first 60 s in 3 pieces, across three scene changes, joined.
"$capture" "${common[@]}" --to 60 --video "$work/whole.mp4" 2>"$work/log" ||
  { cat "$work/log"; exit 1; }
"$script" "${common[@]}" --pieces 3 --to 60 --video "$work/joined.mp4" 2>"$work/log" ||
  { cat "$work/log"; exit 1; }
probe() {
  ffprobe -v error -select_streams "$2" -show_entries "$3" -of csv=p=0 "$1" | grep .
}
[ "$(probe "$work/joined.mp4" v:0 stream=nb_frames)" = 240 ] ||
  fail "the joined video holds $(probe "$work/joined.mp4" v:0 stream=nb_frames) frames, not 240"
[ "$(probe "$work/joined.mp4" v:0 stream=r_frame_rate)" = 4/1 ] || fail "the joined rate is not 4/1"
times() { probe "$1" v:0 frame=best_effort_timestamp_time | cut -d, -f1; }
[ "$(times "$work/joined.mp4")" = "$(times "$work/whole.mp4")" ] ||
  fail "the joined frames' times differ from the single run's"
# Two encodes of the same frames: the single run's and the joined one's, against the
# frames themselves; a frame missing, twice or out of order costs far more.
psnr() {
  ffmpeg -hide_banner -nostdin -i "$1" -framerate 4 -i "$work/single/%06d.png" \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -frames:v 240 -f null - 2>&1 |
    sed -nE 's/.*PSNR.* average:([0-9.inf]+).*/\1/p'
}
single=$(psnr "$work/whole.mp4")
joined=$(psnr "$work/joined.mp4")
awk -v s="$single" -v j="$joined" 'BEGIN { exit !(s > 20 && j > s - 1) }' ||
  fail "the joined video's PSNR against the frames is $joined dB, the single run's $single dB"

# The sound: one stream, as long as the picture, the music's own samples from 0 on,
# with no gap or jump at the joins (20 s and 40 s).
[ "$(probe "$work/joined.mp4" a stream=index | wc -l)" -eq 1 ] || fail "more than one sound stream"
duration=$(probe "$work/joined.mp4" a:0 stream=duration)
awk -v d="$duration" 'BEGIN { exit !(d > 59.95 && d < 60.05) }' ||
  fail "the sound lasts $duration s, not 60"
ffmpeg -v error -nostdin -i "$work/joined.mp4" -map 0:a:0 -ac 1 -ar 44100 -f f32le "$work/joined.f32"
ffmpeg -v error -nostdin -i "$music" -t 60 -ac 1 -ar 44100 -f f32le "$work/music.f32"
python3 - "$work/joined.f32" "$work/music.f32" <<'EOF' || fail "the joined sound is not the music"
import array, sys
def read(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples
joined, music = read(sys.argv[1]), read(sys.argv[2])
rate = 44100
# The AAC encode against the music, a window of 0.1 s around each join and in between:
# the music's own level, no silence, no shift.
for second in (1.0, 19.95, 20.0, 20.05, 30.0, 39.95, 40.0, 40.05, 55.0):
    start = int(second * rate)
    a, b = joined[start:start + 4410], music[start:start + 4410]
    energy = sum(x * x for x in b)
    error = sum((x - y) ** 2 for x, y in zip(a, b))
    if energy > 1e-3 and error > 0.05 * energy:
        sys.exit(f"at {second} s the sound differs from the music ({error / energy:.3f})")
EOF

[ "$failures" -eq 0 ] || exit 1
echo "capture-parallel: every check passed"
