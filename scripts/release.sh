#!/usr/bin/env bash
# release.sh [--to S] -- makes release/kv2005-<version>/ the way a demo group ships a
# production: the Windows zip, the Debian package, a 1920x1080 MP4 capture of the whole
# show (4:3 between black bars) and the release note kv2005.txt, with SHA256SUMS.
# Installs what is missing and builds what it needs; the capture takes many minutes.
# Built from the working tree, dated from the last commit.
#
#   --to S   end the video at S seconds of music, to try the script quickly
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
usage="scripts/release.sh [--to SECONDS]"
# Every argument is checked before anything is installed, built or replaced.
to=()
while [ $# -gt 0 ]; do
  case $1 in
    --help) kv_help "$0" "$usage"; exit 0 ;;
    --to | --to=*)
      if [ "$1" = --to ]; then
        [ $# -ge 2 ] || kv_refuse release "--to needs a value: the seconds of music the video ends at"
        seconds=$2
        shift 2
      else
        seconds=${1#--to=}
        shift
      fi
      # Seconds as the capture reads them (digits, and a point with digits after it),
      # positive and at most a day, so that a value the capture would refuse is refused
      # here, before the hour of builds; the capture checks the rest (the range's frames).
      refused="--to takes a positive number of seconds, such as 20 or 13.5, at most 86400"
      [[ $seconds =~ ^([0-9]{1,32})(\.([0-9]{1,32}))?$ ]] ||
        kv_refuse release "$refused, not '$seconds'"
      fraction=${BASH_REMATCH[3]}
      [[ ${BASH_REMATCH[1]} =~ ^0*([0-9]*)$ ]]
      whole=${BASH_REMATCH[1]}
      [[ ${#whole} -le 5 && ${whole:-0} -le 86400 ]] &&
        [[ ${whole:-0} -lt 86400 || ! $fraction =~ [1-9] ]] &&
        [[ ${whole:-0} -gt 0 || $fraction =~ [1-9] ]] ||
        kv_refuse release "$refused, not '$seconds'"
      to=(--to "$seconds")
      ;;
    *) kv_unknown release "$1" ;;
  esac
done

say() { echo "release: $*" >&2; }

# One release of a tree at a time: a second one would build, capture and move in the same
# folders. The lock is on the release folder itself and goes when this script ends.
mkdir -p "$root/release"
exec 9<"$root/release"
if ! flock -n 9; then
  say "another release of this tree is being made ($root/release); try again once it has ended"
  exit 1
fi

# The long steps run in the background and are waited for, so that a signal to this
# script is handled at once: the step is ended with it, and what the release made so far
# goes (bash runs the EXIT trap for a signal only through a trap of its own).
stage=""
work=""
step_pid=""
step() {
  "$@" &
  step_pid=$!
  local status=0
  wait "$step_pid" || status=$?
  step_pid=""
  return "$status"
}
on_signal() {
  trap '' INT TERM HUP
  if [ -n "$step_pid" ]; then
    kill -TERM "$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
  fi
  exit "$1"
}
trap 'rm -rf ${stage:+"$stage"} ${work:+"$work"}' EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

version=$(sed -n 's/^project(kv2005 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { say "no version in CMakeLists.txt"; exit 1; }
out=$root/release/kv2005-$version
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# In the foreground: it may ask for a password.
"$root/scripts/setup.sh" release
say "the Debian package"
step "$root/scripts/package.sh" >/dev/null
say "the Windows zip"
KV_HOST_BUILD_DIR="$root/build" step "$root/scripts/build-windows.sh" >/dev/null

# The release is made in a folder of its own beside the last one, which stays whole
# until the new one is complete.
stage=$(mktemp -d "$root/release/.kv2005-$version.XXXXXX")
work=$(mktemp -d)
chmod "$(printf '%04o' $((0777 & ~0$(umask))))" "$stage"
cp "$root/build/kv2005_${version}_amd64.deb" "$stage/"
cp "$root/build-windows/kv2005-windows.zip" "$stage/kv2005-$version-windows.zip"
sed "s/@VERSION@/$version/g" "$root/packaging/kv2005.txt.in" >"$stage/kv2005.txt"

# The show is 4:3: drawn at 1440x1080, it goes between black bars on a 1920x1080 frame.
# The capture's own encoding is near lossless (CRF 10), so that the padding's second
# pass at the usual quality loses next to nothing.
say "capturing the show at 1440x1080 (this takes many minutes)"
step env -C "$root/build" ./kv2005-capture --size 1440x1080 --fps 60 --crf 10 --preset veryfast \
  "${to[@]}" --video "$work/show.mp4"
say "padding it to 1920x1080"
step ffmpeg -nostdin -loglevel error -i "$work/show.mp4" -vf "pad=1920:1080:240:0:black" \
  -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a copy -movflags +faststart \
  -map_metadata -1 -metadata title="kv2005 - the invitation intro to Korvale 2005" \
  "$stage/kv2005-$version-1080p.mp4"

(cd "$stage" && sha256sum kv2005-"$version"-windows.zip kv2005_"$version"_amd64.deb \
  kv2005-"$version"-1080p.mp4 kv2005.txt >SHA256SUMS)

# In place: the last release goes aside, the new one takes its name, and the last one
# goes only then; a failed rename puts it back. A signal now would leave neither in place:
# these few renames are let finish.
trap '' INT TERM HUP
old=""
if [ -e "$out" ]; then
  old=$(mktemp -d "$root/release/.kv2005-$version-replaced.XXXXXX")
  if ! mv "$out" "$old/"; then
    rmdir "$old"
    say "cannot move the last release aside; $out is as it was"
    exit 1
  fi
fi
# -T: never into a folder of that name that appeared meanwhile.
if ! mv -T "$stage" "$out"; then
  [ -z "$old" ] || mv "$old/kv2005-$version" "$out"
  say "cannot put the release in place; $out is as it was"
  exit 1
fi
stage=""
[ -z "$old" ] || rm -rf "$old"
say "made $out:"
ls -l "$out" >&2
