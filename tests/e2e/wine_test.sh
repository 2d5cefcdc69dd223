#!/usr/bin/env bash
# wine_test.sh SCENARIO -- kv2005.exe under Wine on a private Xvfb, driven as a viewer
# would, with the vocabulary of the Linux end-to-end tests (lib.sh).
# Expects KV2005_EXE (the Windows program), KV2005_CHECKED_EXE (its test build, which
# reports scene changes and stops at a GL error), DATA_DIR (a folder with datas/),
# CLOSE_TOOL (send_close, built for the build machine), KV2005_ZIP (the package that
# scripts/build-windows.sh packs) and WINEPREFIX (a prefix made once for the run by
# wine_prefix.sh) in the environment.
. "$(dirname "$0")/lib.sh"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # never offer to install Mono or Gecko

# Wine's processes of this prefix (its desktop process holds the display) end with
# the test, before Xvfb does.
wine_cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  cleanup
}
trap wine_cleanup EXIT

# start_show [DIR]: runs kv2005.exe from DIR (the data folder by default).
start_show() {
  local dir=${1:-$DATA_DIR}
  (cd "$dir" && exec setsid wine "$KV2005_EXE" >"$work/stdout" 2>"$work/stderr") &
  show_pid=$!
}

# press WINDOW KEY: with no window manager, Wine gives the keyboard to the window
# under the pointer, so the pointer goes there first.
press() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.3
  xdotool key "$2"
}

# click_at WINDOW X Y: a click at dialog units (X, Y) of the 151x151-unit launch dialog.
click_at() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  xdotool mousemove $((x + w * $2 / 151)) $((y + h * $3 / 151)) click 1
  sleep 0.3
}

scenario=$1
case "$scenario" in

dialog-escape)  # Escape in the launch dialog ends the program before any window
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  press "$dialog" Escape
  expect_exit 0
  ;;

fullscreen-escape)  # defaults on an 800x600 screen: full screen, Escape exits 27
  start_xvfb 800 600
  start_show
  accept_dialog 60
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  expect_eq "window geometry" "0 0 800 600" "$(geometry "$show")"
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself"
  press "$show" Escape
  expect_exit 27
  ;;

refused-yes)  # 800x600 is not a mode of a 1024x768 screen; Yes opens a window
  start_xvfb 1024 768
  start_show
  accept_dialog 60
  question=$(find_window "Jovo GL") || fail "no question box"
  press "$question" Return
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  read -r x y width height <<<"$(geometry "$show")"
  expect_eq "client area" "800 600" "$width $height"
  # A captioned window at the screen's top-left corner: its client area starts
  # inside the frame, below the caption.
  [ "$x" -gt 0 ] && [ "$y" -gt "$x" ] && [ $((x + y)) -lt 64 ] ||
    fail "not a normal window at the top-left corner: client area at $x,$y"
  press "$show" Escape
  expect_exit 27
  ;;

refused-no)  # 1024x768 on an 800x600 screen, No: "Program Will Now Close.", exit 0
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  click_at "$dialog" 24 94
  press "$dialog" Return
  question=$(find_window "Jovo GL") || fail "no question box"
  press "$question" n
  closing=$(find_window ERROR) || fail "no closing box"
  find_window VSK 1 >/dev/null && fail "a show window was opened"
  press "$closing" Return
  expect_exit 0
  ;;

sixteen-bits)  # 16 bpp: the warning comes before the display opens
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  click_at "$dialog" 87 84  # the 16 bpp button
  press "$dialog" Return
  warning=$(find_window "16 bpp sucks hard") || fail "no 16 bpp warning"
  find_window VSK 1 >/dev/null && fail "the window opened before the warning was dismissed"
  press "$warning" Return
  show=$(find_window VSK) || fail "no show window"
  sleep 1
  press "$show" Escape
  expect_exit 27
  ;;

close-button)  # the window's close request ends the show with 0
  start_xvfb 800 600
  start_show
  accept_dialog 60
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  "$CLOSE_TOOL" "$show"
  expect_exit 0
  ;;

music-missing)  # started from a folder without the music: the show ends by itself, 0
  start_xvfb 800 600
  start_show "$work"
  accept_dialog 60
  expect_exit 0
  grep -q "datas/kv2005-4.ogg" "$work/stderr" || fail "no line naming the music file"
  ;;

unpacked-zip)  # the package, unpacked in a folder of its own, plays the show
  [ -f "$KV2005_ZIP" ] || fail "no package $KV2005_ZIP (scripts/build-windows.sh makes it)"
  unzip -q "$KV2005_ZIP" -d "$work/unpacked" || fail "the package does not unpack"
  tr -d '\r' <"$work/unpacked/kv2005/LICENSE.txt" | cmp -s - "$(dirname "$0")/../../LICENSE" ||
    fail "the package does not hold the licence"
  KV2005_EXE=$work/unpacked/kv2005/kv2005.exe
  start_xvfb 800 600
  start_show "$work/unpacked/kv2005"
  accept_dialog 60
  show=$(find_window VSK) || fail "no show window"
  sleep 3
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself"
  [ -s "$work/stderr" ] && fail "the show complained"
  press "$show" Escape
  expect_exit 27
  ;;

music-time)  # the music's time runs at the clock's pace: the cube scene comes on time
  KV2005_EXE=$KV2005_CHECKED_EXE
  start_xvfb 800 600
  start_show
  accept_dialog 60
  show=$(find_window VSK) || fail "no show window"
  # wait_line PATTERN SECONDS: prints the clock when the line shows on stderr.
  wait_line() {
    for _ in $(seq $(($2 * 20))); do
      grep -q "$1" "$work/stderr" && { date +%s.%N; return 0; }
      kill -0 "$show_pid" 2>/dev/null || return 1
      sleep 0.05
    done
    return 1
  }
  first=$(wait_line "^scene 1 " 30) || fail "no first frame"
  second=$(wait_line "^scene 2 " 60) || fail "the cube scene did not come"
  read -r _ _ _ at1 _ < <(grep "^scene 1 " "$work/stderr")
  read -r _ _ _ at2 _ < <(grep "^scene 2 " "$work/stderr")
  # Music time between the two lines against the time that passed on the wall clock.
  wall=$(awk -v a="$first" -v b="$second" 'BEGIN { printf "%.2f", b - a }')
  awk -v wall="$wall" -v a="$at1" -v b="$at2" 'BEGIN { d = wall - (b - a); exit !(d > -1.5 && d < 1.5) }' ||
    fail "music time $at1 -> $at2 s took $wall s of wall time"
  press "$show" Escape
  expect_exit 27
  ;;

*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
