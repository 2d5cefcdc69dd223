#!/usr/bin/env bash
# Redraws the README's stills, docs/*.png: builds kv2005-capture and the soundtrack,
# draws one still per scene and a few moments worth seeing at 800 x 600 and 60 fps
# (each exactly the frame the live show draws at that music time), and writes them
# to docs/. Look at them before committing.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/refresh-stills.sh"; exit 0 ;;
    *) kv_unknown refresh-stills "$argument" ;;
  esac
done
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kv2005-capture soundtrack

# File in docs/, music time in seconds with three decimals (on the 60 fps grid).
stills=(
  "intro.png 8.000"              # the title tumbling over the dark blue field
  "intro-before-text.png 13.500" # just before the invitation text starts rising
  "intro-text.png 24.000"        # the invitation text risen whole onto the screen
  "invitation.png 22.000"        # the invitation just whole on screen, the title crossing it
  "invitation-late.png 27.000"   # the invitation in the intro's last half second
  "cube-lattice.png 33.250"      # the cube lattice between two kicks
  "cube-lattice-beat.png 30.100" # a frame on which the bass probe fires
  "picture.png 45.000"           # the picture scene's first picture
  "picture-second.png 55.000"    # and its second
  "slideshow.png 62.000"         # the slideshow's first picture
  "slideshow-later.png 95.000"   # one from the middle of the slideshow
  "tunnel.png 128.000"           # the tunnel
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=()
for entry in "${stills[@]}"; do times+=("${entry#* }"); done
(cd "$build" && ./kv2005-capture --size 800x600 --fps 60 --png "$work" \
  --stills "$(IFS=,; echo "${times[*]}")")

mkdir -p "$root/docs"
for entry in "${stills[@]}"; do
  cp "$work/${entry#* }.png" "$root/docs/${entry%% *}"
  echo "docs/${entry%% *}"
done
