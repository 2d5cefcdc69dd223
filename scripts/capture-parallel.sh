#!/usr/bin/env bash
# capture-parallel.sh -- one capture of the show cut into pieces run side by side: on this
# machine's cores, or on other machines with GNU parallel's own --sshlogin. Each piece is
# a kv2005-capture of a stretch of frames; every piece draws the frames before its own
# unseen (the show's state is built up frame by frame), so a late piece costs a little
# more than its share. The pieces' videos are joined without encoding the picture again
# (ffmpeg's concat demuxer): each piece is an encode of its own, so its first frame is a
# key frame. The music of the whole range is muxed once, at the end, so no join can
# hold a gap or a click. With --png every piece writes its frames into DIR, the same
# files a single run writes.
#
#   --pieces N       how many pieces (default: the cores of this machine)
#   --sshlogin LOGIN handed to GNU parallel as it stands, once per machine (this one as
#                    localhost, over ssh too); each needs kv2005-capture on its PATH, and
#                    gets the music and sends back its piece through parallel
#   --video FILE     the joined MP4 video
#   --png DIR        the frames as PNG files (this machine only)
#   --size, --fps, --from, --to, --music, --target, --preset, --crf: as kv2005-capture's
#
# The capture program is KV_CAPTURE, else the build folder's (BUILD_DIR, default build/),
# else kv2005-capture on the PATH. Exit codes: 0 done, 1 a piece or the join failed
# (nothing is kept but frames already in DIR), 2 bad arguments, 130 interrupted.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
usage="scripts/capture-parallel.sh [--pieces N] [--sshlogin LOGIN]... (--video FILE | --png DIR)
       [--size WxH] [--fps RATE] [--from S] [--to S] [--music FILE] [--target NAME]
       [--preset NAME] [--crf N]"

pieces=
logins=()
video=
png=
music=
target=
passed=()  # handed to every capture as they stand
range=()   # the whole range's, for its plan; each piece has its own
while [ $# -gt 0 ]; do
  argument=$1
  value=
  name=${argument%%=*}
  case $argument in
    --help) kv_help "$0" "$usage"; exit 0 ;;
    --*=*) value=${argument#*=} ;;
    --pieces | --sshlogin | --video | --png | --size | --fps | --from | --to | --music | \
      --target | --preset | --crf)
      [ $# -ge 2 ] || kv_refuse capture-parallel "$argument needs a value"
      value=$2
      shift
      ;;
  esac
  case $name in
    --pieces)
      [[ $value =~ ^[1-9][0-9]{0,3}$ ]] ||
        kv_refuse capture-parallel "--pieces '$value' is not a number from 1 to 9999"
      pieces=$value
      ;;
    --sshlogin)
      # Pieces on other machines run in a folder of parallel's there, with the music sent
      # along; parallel gives this machine's jobs no such folder.
      case $value in
        : | */:) kv_refuse capture-parallel "--sshlogin ':' mixes this machine's folders with the others': give it as --sshlogin localhost" ;;
      esac
      logins+=(--sshlogin "$value")
      ;;
    --video) video=$value ;;
    --png) png=$value ;;
    --music) music=$value ;;
    --target) target=$value; passed+=("$name" "$value") ;;
    --from | --to) range+=("$name" "$value") ;;
    --size | --fps | --preset | --crf) passed+=("$name" "$value") ;;
    *) kv_unknown capture-parallel "$argument" ;;
  esac
  shift
done
[ -n "$video" ] || [ -n "$png" ] || kv_refuse capture-parallel "nothing to write: give --video FILE or --png DIR"
if [ ${#logins[@]} -gt 0 ] && [ -n "$png" ]; then
  kv_refuse capture-parallel "--png writes on this machine only: with --sshlogin give --video"
fi
[ -n "$pieces" ] || pieces=$(nproc)

say() { echo "capture-parallel: $*" >&2; }
for program in parallel ffmpeg; do
  command -v "$program" >/dev/null || {
    say "$program is not on the PATH (Debian package $program; scripts/setup.sh release)"
    exit 1
  }
done
capture=${KV_CAPTURE:-}
if [ -z "$capture" ]; then
  build=${BUILD_DIR:-$root/build}
  capture=$build/kv2005-capture
  [ -x "$capture" ] || capture=$(command -v kv2005-capture || true)
fi
if [ -z "$capture" ] || [ ! -x "$capture" ]; then
  say "no kv2005-capture: build it (cmake --build build --target kv2005-capture) or set KV_CAPTURE"
  exit 1
fi
capture=$(readlink -f "$capture")

# The range and the rate as the capture plans them; it refuses what it does not take.
check=()
[ -z "$video" ] || check=(--video "$video")
set +e
plan=$("$capture" --print-range "${passed[@]}" "${range[@]}" ${music:+--music "$music"} "${check[@]}")
code=$?
set -e
[ $code -eq 0 ] || exit $code
# The music as the capture found it: --music, the working folder's or the installed one.
{
  read -r first end num den
  IFS= read -r music
} <<<"$plan"
passed+=(--music "$music")
frames=$((end - first))
[ "$pieces" -le "$frames" ] || pieces=$frames

# Frame k's time, to ten decimals: the capture takes the frame at or after it, with
# slack enough for the rounding.
seconds() { awk -v k="$1" -v n="$num" -v d="$den" 'BEGIN { printf "%.10f", k * d / n }'; }

# The pieces and the join are made in a hidden folder beside the video (one file
# system: the video moves in by a rename), removed whatever happens; without a video,
# in the temporary folder.
where=${TMPDIR:-/tmp}
[ -z "$video" ] || where=$(dirname "$video")
work=$(readlink -f "$(mktemp -d "$where/.capture-parallel.XXXXXX")")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

jobs=$work/jobs
: >"$jobs"
for ((i = 0; i < pieces; i++)); do
  from=$((first + frames * i / pieces))
  to=$((first + frames * (i + 1) / pieces))
  echo "$i $(seconds "$from") $(seconds "$to") $((to - from))" >>"$jobs"
done

outputs=()
if [ -n "$png" ]; then
  mkdir -p "$png"
  outputs+=(--png "$(readlink -f "$png")")
fi
piece_options=("${passed[@]}")
if [ ${#logins[@]} -gt 0 ]; then
  # The other machines get the music beside their piece, and their own capture.
  cp "$music" "$work/music.ogg"
  piece_options=("${passed[@]:0:${#passed[@]}-2}" --music music.ogg)
  transfer=(--basefile music.ogg --return 'piece-{1}.mp4' --cleanup --workdir ...)
  # Each machine's own capture.
  program=kv2005-capture
else
  piece_options=("${passed[@]:0:${#passed[@]}-2}" --music "$(readlink -f "$music")")
  transfer=()
  program=$capture
fi
pieces_video=()
[ -z "$video" ] || pieces_video=(--video 'piece-{1}.mp4')

say "$frames frames ($first to $((end - 1)), $num/$den fps) in $pieces pieces"
started=$(date +%s.%N)
(
  cd "$work"
  # A piece's options go through the remote shell: each quoted once.
  parallel --colsep ' ' --jobs "$pieces" --halt now,fail=1 --line-buffer --tagstring 'piece {1}:' \
    "${logins[@]}" "${transfer[@]}" \
    "$(printf '%q ' "$program" "${piece_options[@]}" "${outputs[@]}")" \
    --from '{2}' --to '{3}' "${pieces_video[@]}" :::: "$jobs"
) || {
  code=$?
  say "a piece failed (parallel's exit code $code); nothing was joined"
  exit 1
}

if [ -n "$video" ]; then
  # Each piece lasts exactly its frames: the concat demuxer starts the next one there,
  # whatever the piece's own sound or encoder delay says.
  list=$work/pieces.txt
  : >"$list"
  while read -r i from to count; do
    # The piece's picture alone: the demuxer would start the next piece by the earliest
    # stream, and the sound's encoder delay comes before the picture.
    ffmpeg -hide_banner -loglevel error -nostdin -y -i "$work/piece-$i.mp4" -map 0:v:0 -c copy \
      -f mp4 "$work/picture-$i.mp4" || {
      say "ffmpeg could not read the piece '$work/piece-$i.mp4'"
      exit 1
    }
    rm -f "$work/piece-$i.mp4"
    echo "file 'picture-$i.mp4'" >>"$list"
    echo "duration $(seconds "$count")" >>"$list"
  done <"$jobs"
  # The sound a single capture gives: mono at the music's rate, or the target's.
  sound=(-c:a aac -b:a 192k -ac 1)
  [ -z "$target" ] || sound=(-c:a aac -b:a 192k -ar 48000 -ac 2)
  total=$(seconds "$frames")
  # The music from the range's first frame, padded with silence to the last frame's end.
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f concat -safe 0 -i "$list" -ss "$(seconds "$first")" -i "$music" \
    -map 0:v:0 -map 1:a:0 -c:v copy "${sound[@]}" -af apad -t "$total" \
    -movflags +faststart -f mp4 "$work/joined.mp4" || {
    say "ffmpeg could not join the pieces"
    exit 1
  }
  mv -f "$work/joined.mp4" "$video"
fi
awk -v s="$started" -v e="$(date +%s.%N)" -v f="$frames" -v n="$num" -v d="$den" -v p="$pieces" \
  'BEGIN { w = e - s; printf "capture-parallel: %d frames in %d pieces in %.1f s: %.2fx real time\n", f, p, w, f * d / n / w }' >&2
