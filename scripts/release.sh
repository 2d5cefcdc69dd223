#!/usr/bin/env bash
# release.sh [--to S] -- makes release/kv2005-<version>/ the way a demo group ships a
# production: the Windows zip, the Debian package, a 1920x1080 MP4 capture of the whole
# show (4:3 between black bars) and the release note kv2005.txt, with SHA256SUMS.
# Installs what is missing and builds what it needs; the capture takes many minutes.
# Built from the working tree, dated from the last commit.
#
#   --to S   end the video at S seconds of music, to try the script quickly
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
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
      # A positive number of seconds, as the capture reads it; the capture checks the
      # rest (the range's frames) itself.
      [[ $seconds =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)$ && ! $seconds =~ ^0*\.?0*$ ]] ||
        kv_refuse release "--to takes a positive number of seconds, not '$seconds'"
      to=(--to "$seconds")
      ;;
    *) kv_unknown release "$1" ;;
  esac
done

say() { echo "release: $*" >&2; }

version=$(sed -n 's/^project(kv2005 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { say "no version in CMakeLists.txt"; exit 1; }
out=$root/release/kv2005-$version
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

"$root/scripts/setup.sh" release
say "the Debian package"
"$root/scripts/package.sh" >/dev/null
say "the Windows zip"
KV_HOST_BUILD_DIR="$root/build" "$root/scripts/build-windows.sh" >/dev/null

# The release is made in a folder of its own beside the last one, which stays whole
# until the new one is complete.
mkdir -p "$root/release"
stage=$(mktemp -d "$root/release/.kv2005-$version.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$stage" "$work"' EXIT
chmod "$(printf '%04o' $((0777 & ~0$(umask))))" "$stage"
cp "$root/build/kv2005_${version}_amd64.deb" "$stage/"
cp "$root/build-windows/kv2005-windows.zip" "$stage/kv2005-$version-windows.zip"
sed "s/@VERSION@/$version/g" "$root/packaging/kv2005.txt.in" >"$stage/kv2005.txt"

# The show is 4:3: drawn at 1440x1080, it goes between black bars on a 1920x1080 frame.
# The capture's own encoding is near lossless (CRF 10), so that the padding's second
# pass at the usual quality loses next to nothing.
say "capturing the show at 1440x1080 (this takes many minutes)"
(cd "$root/build" && ./kv2005-capture --size 1440x1080 --fps 60 --crf 10 --preset veryfast \
  "${to[@]}" --video "$work/show.mp4")
say "padding it to 1920x1080"
ffmpeg -nostdin -loglevel error -i "$work/show.mp4" -vf "pad=1920:1080:240:0:black" \
  -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a copy -movflags +faststart \
  -map_metadata -1 -metadata title="kv2005 - the invitation intro to Korvale 2005" \
  "$stage/kv2005-$version-1080p.mp4"

(cd "$stage" && sha256sum kv2005-"$version"-windows.zip kv2005_"$version"_amd64.deb \
  kv2005-"$version"-1080p.mp4 kv2005.txt >SHA256SUMS)

# In place: the last release goes aside, the new one takes its name, and the last one
# goes only then; a failed rename puts it back.
old=""
if [ -e "$out" ]; then
  old=$(mktemp -d "$root/release/.kv2005-$version-replaced.XXXXXX")
  mv "$out" "$old/"
fi
if ! mv "$stage" "$out"; then
  [ -z "$old" ] || mv "$old/kv2005-$version" "$out"
  say "cannot put the release in place; $out is as it was"
  exit 1
fi
[ -z "$old" ] || rm -rf "$old"
say "made $out:"
ls -l "$out" >&2
