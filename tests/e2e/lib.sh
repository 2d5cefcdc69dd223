# lib.sh -- helpers for the end-to-end tests: a private Xvfb, the show started in its
# own process group, windows found by name, keys sent to a focused window.
# Expects KV2005 (the program), DATA_DIR (the build folder with datas/),
# CLOSE_TOOL (send_close) and MAP_TOOL (map_watch) in the environment.
set -u

export LC_ALL=C  # window names are matched as plain bytes
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d)
xvfb_pid=""
show_pid=""
watch_pid=""

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/stderr" ] && { echo "--- program stderr:" >&2; cat "$work/stderr" >&2; }
  exit 1
}

cleanup() {
  [ -n "$show_pid" ] && kill -KILL -- "-$show_pid" 2>/dev/null
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb WIDTH HEIGHT: a screen of that size on a display Xvfb picks itself, so
# tests never race each other, or a server still shutting down, for a number. The
# server must not reset when its last client leaves: the readiness probe is a client,
# and the program would otherwise meet a server in the middle of its reset.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 "${1}x${2}x24" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not say its display"
  export DISPLAY=":$(head -n 1 "$work/display")"
  xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}

# start_show [DIR]: runs the show from DIR (the build folder by default).
start_show() {
  local dir=${1:-$DATA_DIR}
  (cd "$dir" && exec setsid "$KV2005" >"$work/stdout" 2>"$work/stderr") &
  show_pid=$!
}

# watch_maps: from now on, $work/maps names every top-level window as it is mapped, in
# order, even one that is gone again before a test could look for it.
watch_maps() {
  "$MAP_TOOL" >"$work/maps" 2>"$work/map_watch.log" &
  watch_pid=$!
  for _ in $(seq 50); do
    grep -q '^watching$' "$work/maps" 2>/dev/null && return 0
    kill -0 "$watch_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the window-map watcher did not start: $(cat "$work/map_watch.log")"
}

# mapped_before NAME FIRST: whether a window named NAME was mapped before the first
# window named FIRST.
mapped_before() {
  awk -v name="$1" -v first="$2" '$0 == first {exit} $0 == name {found = 1; exit}
    END {exit !found}' "$work/maps"
}

# find_window NAME [SECONDS]: prints the id of the mapped window with that exact name.
find_window() {
  local id
  for _ in $(seq $((${2:-20} * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$show_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# press WINDOW KEY: focuses the window, then sends the key (toolkits ignore keys sent
# to an unfocused window).
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key "$2"
}

# geometry WINDOW: prints "X Y WIDTH HEIGHT" of the window's client area on screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# expect_exit CODE [SECONDS]: waits for the show to end with that exit code.
expect_exit() {
  local code
  for _ in $(seq $((${2:-20} * 10))); do
    if ! kill -0 "$show_pid" 2>/dev/null; then
      wait "$show_pid"
      code=$?
      show_pid=""
      expect_eq "exit code" "$1" "$code"
      return 0
    fi
    sleep 0.1
  done
  fail "the show did not end within ${2:-20} s"
}

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

# accept_dialog [SECONDS]: the launch dialog with its defaults, accepted with Return.
accept_dialog() {
  local dialog
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" "$@") || fail "no launch dialog"
  press "$dialog" Return
}

# screenshot FILE: the whole screen, as a viewer would see it.
screenshot() {
  import -window root "$1" 2>"$work/import.log" || fail "no screenshot: $(cat "$work/import.log")"
}

# unit_crop GEOMETRY UNITS U0 V0 U1 V1: the crop "WxH+X+Y" of the pixels surely inside
# the rectangle (U0,V0)-(U1,V1), given in the units of a window GEOMETRY ("X Y W H")
# that is UNITS wide and high: one pixel in from each rounded edge.
unit_crop() {
  local x y w h
  read -r x y w h <<<"$1"
  local units=$2
  local x0=$((x + ($3 * w + units - 1) / units + 1)) y0=$((y + ($4 * h + units - 1) / units + 1))
  local x1=$((x + $5 * w / units - 1)) y1=$((y + $6 * h / units - 1))
  echo "$((x1 - x0))x$((y1 - y0))+$x0+$y0"
}

# colours IMAGE CROP: prints how many colours that part of the image holds, then the
# colour of its first pixel.
colours() {
  convert "$1" -crop "$2" +repage -format '%k %[pixel:p{0,0}]' info:
}

# box_icon IMAGE WINDOW: a fingerprint of the icon at the left of a message box, above
# its row of buttons. Fails when that corner holds nothing in colour: text alone is
# grey, every box icon is coloured.
box_icon() {
  local x y w h
  read -r x y w h <<<"$(geometry "$2")"
  local crop="64x$((h - 48))+$x+$y" chroma
  chroma=$(convert "$1" -crop "$crop" +repage -colorspace HCL -channel G -separate +channel \
    -format '%[fx:maxima > 0.3]' info:)
  [ "$chroma" = 1 ] || fail "no icon in the box $(xwininfo -id "$2" | awk -F'"' '/xwininfo/{print $2}')"
  convert "$1" -crop "$crop" +repage -format '%#' info:
}

# brightest IMAGE CROP: the brightest channel value in that part of the image, 0 to 255.
brightest() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255 * maxima + 0.5)]' info:
}

# expect_letterbox IMAGE WINDOW: the window's client area, wider or taller than 4:3,
# shows a 4:3 picture as large as fits, centred, between black bars.
expect_letterbox() {
  local x y w h pw ph
  read -r x y w h <<<"$(geometry "$2")"
  if [ $((w * 3)) -gt $((h * 4)) ]; then
    pw=$(((h * 4 + 1) / 3)) ph=$h
  else
    pw=$w ph=$(((w * 3 + 2) / 4))
  fi
  local bx=$(((w - pw) / 2)) by=$(((h - ph) / 2))
  [ $((bx + by)) -gt 0 ] || fail "the window ($w x $h) has the picture's own shape"
  local first second
  if [ "$by" -gt 0 ]; then
    first="${w}x${by}+$x+$y" second="${w}x$((h - by - ph))+$x+$((y + by + ph))"
  else
    first="${bx}x${h}+$x+$y" second="$((w - bx - pw))x${h}+$((x + bx + pw))+$y"
  fi
  expect_eq "brightest pixel of the first bar" 0 "$(brightest "$1" "$first")"
  expect_eq "brightest pixel of the second bar" 0 "$(brightest "$1" "$second")"
  # The picture's own edge rows and columns, just inside the bars, are drawn.
  local edge
  for edge in "${pw}x1+$((x + bx))+$((y + by))" "${pw}x1+$((x + bx))+$((y + by + ph - 1))" \
    "1x${ph}+$((x + bx))+$((y + by))" "1x${ph}+$((x + bx + pw - 1))+$((y + by))"; do
    [ "$(brightest "$1" "$edge")" -gt 0 ] || fail "the picture is not drawn at its edge $edge"
  done
}

# chroma IMAGE CROP: the strongest colourfulness in that part of the image, 0 to 100:
# greys are 0, the theme's blue check mark far above.
chroma() {
  convert "$1" -crop "$2" +repage -colorspace HCL -channel G -separate +channel \
    -format '%[fx:int(100 * maxima + 0.5)]' info:
}

# darkest IMAGE CROP: the darkest grey level in that part of the image, 0 to 255.
darkest() {
  convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:int(255 * minima + 0.5)]' info:
}

# dark_share IMAGE CROP: the percentage of near-black pixels in that part of the image.
dark_share() {
  convert "$1" -crop "$2" +repage -colorspace Gray -threshold 25% \
    -format '%[fx:int(100 * (1 - mean) + 0.5)]' info:
}

# grow CROP PIXELS: the crop "WxH+X+Y" made larger by PIXELS on every side.
grow() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$1"
  echo "$((w + 2 * $2))x$((h + 2 * $2))+$((x - $2))+$((y - $2))"
}
