#!/usr/bin/env bash
# wine_test.sh SCENARIO -- kv2005.exe under Wine on a private Xvfb, driven as a viewer
# would, with the vocabulary of the Linux end-to-end tests (lib.sh).
# Expects KV2005_EXE (the Windows program), KV2005_CHECKED_EXE (its test build, which
# reports scene changes and stops at a GL error), DATA_DIR (a folder with datas/),
# CLOSE_TOOL and MAP_TOOL (send_close and map_watch, built for the build machine),
# RESIZE_TOOL (resize_window.exe),
# KV2005_ZIP (the package that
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

refused-yes | refused-yes-larger | windowed-larger)
  # A window on the desktop is centred on it: Yes to a refused 800x600 on a 1024x768
  # screen; Yes to a refused 1024x768 on an 800x600 screen, and a 1024x768 window on a
  # 1024x768 screen, both made smaller by Windows to fit the screen with their frames.
  case "$scenario" in
  refused-yes) screen="1024 768" size="800 600" ;;
  refused-yes-larger) screen="800 600" size="1024 768" ;;
  windowed-larger) screen="1024 768" size="1024 768" ;;
  esac
  read -r screen_width screen_height <<<"$screen"
  start_xvfb "$screen_width" "$screen_height"
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  [ "$size" = "1024 768" ] && click_at "$dialog" 24 94  # the 1024 x 768 button
  [ "$scenario" = windowed-larger ] && click_at "$dialog" 87 117  # Fullscreen off
  press "$dialog" Return
  if [ "$scenario" != windowed-larger ]; then
    question=$(find_window "Jovo GL") || fail "no question box"
    press "$question" Return
  fi
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  read -r x y width height <<<"$(geometry "$show")"
  read -r asked_width asked_height <<<"$size"
  if [ "$scenario" = refused-yes ]; then
    expect_eq "client area" "$size" "$width $height"
  else
    [ "$width" -le "$asked_width" ] && [ "$height" -lt "$asked_height" ] &&
      [ "$height" -gt $((screen_height - 64)) ] ||
      fail "not a window as large as the screen allows: client area ${width}x$height"
  fi
  # A captioned window centred on the screen: its client area sits a caption's height
  # below the middle, its frame a border's width either side.
  across=$((x + width / 2 - screen_width / 2)) down=$((y + height / 2 - screen_height / 2))
  [ "$across" -ge -2 ] && [ "$across" -le 2 ] && [ "$down" -gt 0 ] && [ "$down" -lt 32 ] ||
    fail "not a window centred on the screen: client area at $x,$y, ${width}x$height"
  press "$show" Escape
  expect_exit 27
  ;;

window-resize)  # a windowed show resized to 1200x1000: a 1200x900 picture, bars above and below
  start_xvfb 2048 1600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  click_at "$dialog" 87 117  # Fullscreen off
  press "$dialog" Return
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  wine "$RESIZE_TOOL" VSK 1200 1000 || fail "the window could not be resized"
  sleep 2
  read -r _ _ width height <<<"$(geometry "$show")"
  expect_eq "client area" "1200 1000" "$width $height"
  screenshot "$work/resized.png"
  expect_letterbox "$work/resized.png" "$show"
  press "$show" Escape
  expect_exit 27
  ;;

dialog-dpi)  # at 144 DPI the dialog is half as large again and every control keeps its place
  # The prefix is shared: the test puts the resolution back however it ends.
  set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -w
  }
  trap 'set_dpi 96; wine_cleanup' EXIT
  start_xvfb 1024 768
  set_dpi 96
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  read -r _ _ width96 height96 <<<"$(geometry "$dialog")"
  press "$dialog" Escape
  expect_exit 0
  set_dpi 144
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog at 144 DPI"
  sleep 2
  read -r _ _ width height <<<"$(geometry "$dialog")"
  # Dialog units follow the font, which is 1.5 times as tall in pixels.
  for side in "width $width96 $width" "height $height96 $height"; do
    read -r name small large <<<"$side"
    [ $((large * 100)) -ge $((small * 140)) ] && [ $((large * 100)) -le $((small * 160)) ] ||
      fail "the dialog's $name went from $small to $large at 144 DPI, not 1.5 times"
  done
  screenshot "$work/dialog.png"
  where=$(geometry "$dialog")
  # As on Linux: the margin left of the group boxes and the gaps between controls stay
  # bare, and the buttons are drawn where the table puts them.
  background=$(colours "$work/dialog.png" "$(unit_crop "$where" 151 3 70 15 151)")
  expect_eq "colours of the left margin" 1 "${background%% *}"
  for button in "17 129 75 143" "17 107 75 121"; do
    # shellcheck disable=SC2086
    drawn=$(colours "$work/dialog.png" "$(unit_crop "$where" 151 $button)")
    [ "${drawn%% *}" -gt 1 ] || fail "no button at dialog units $button"
  done
  for gap in "17 121 75 129" "17 143 75 151" "134 70 151 151"; do
    # shellcheck disable=SC2086
    expect_eq "dialog units $gap" "$background" \
      "$(colours "$work/dialog.png" "$(unit_crop "$where" 151 $gap)")"
  done
  press "$dialog" Escape
  expect_exit 0
  ;;

dialog-radios)  # at 96 DPI every radio circle is drawn whole, as wide as it is tall
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko" 60) || fail "no launch dialog"
  sleep 2
  screenshot "$work/dialog.png"
  read -r x y w h <<<"$(geometry "$dialog")"
  # The button part of each radio (8 x 10 dialog units from its corner, short of its
  # text) and a pixel more left and above: the extent of what is drawn darker than the
  # dialog's background there.
  for radio in "800x600 19 79" "1024x768 19 89" "16bpp 82 79" "32bpp 82 89"; do
    read -r name u v <<<"$radio"
    x0=$((x + u * w / 151 - 1)) y0=$((y + v * h / 151 - 1))
    x1=$((x + (u + 8) * w / 151 + 1)) y1=$((y + (v + 10) * h / 151))
    read -r ring_width ring_height <<<"$(convert "$work/dialog.png" \
      -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -colorspace Gray -threshold 80% \
      -negate -format '%@' info: | awk -F'[x+]' '{print $1, $2}')"
    [ "$ring_height" -ge 9 ] || fail "no circle for $name: ${ring_width}x$ring_height"
    [ $((ring_width - ring_height)) -ge -1 ] && [ $((ring_width - ring_height)) -le 1 ] ||
      fail "the $name circle is cut: ${ring_width}x$ring_height pixels"
  done
  press "$dialog" Escape
  expect_exit 0
  ;;

question-wrap)  # the refused mode's question: the box wraps the sentence, no word alone
  start_xvfb 1024 768
  start_show
  accept_dialog 60
  question=$(find_window "Jovo GL") || fail "no question box"
  sleep 2
  screenshot "$work/question.png"
  read -r x y w h <<<"$(geometry "$question")"
  # The text, right of the icon and above the buttons: the right end of each line's ink.
  # A line that ends well short of the others (a break right after the box's own wrap)
  # is allowed only last.
  ends=$(convert "$work/question.png" -crop "$((w - 56))x$((h - 44))+$((x + 56))+$y" +repage \
    -colorspace Gray -threshold 50% txt:- | awk -F'[,: ]+' '
      NR > 1 && /gray\(0\)/ { ink[$2] = 1; if ($1 > right[$2]) right[$2] = $1; if ($2 > rows) rows = $2 }
      END {
        for (row = 0; row <= rows; row++) {
          if (!(row in ink)) { inLine = 0; continue }
          if (!inLine) lines++
          inLine = 1
          if (right[row] > ends[lines]) ends[lines] = right[row]
        }
        for (i = 1; i <= lines; i++) printf "%d ", ends[i]
      }')
  read -r -a line_ends <<<"$ends"
  [ "${#line_ends[@]}" -ge 2 ] || fail "the question is not on several lines: $ends"
  widest=0
  for end in "${line_ends[@]}"; do [ "$end" -gt "$widest" ] && widest=$end; done
  for end in "${line_ends[@]:0:${#line_ends[@]}-1}"; do
    [ $((end * 4)) -ge $((widest * 3)) ] || fail "a short line inside the question: line ends $ends"
  done
  press "$question" n
  closing=$(find_window ERROR) || fail "no closing box"
  press "$closing" Return
  expect_exit 0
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

music-missing | music-damaged | no-sound-device)
  # The show cannot play its music: before any show window is mapped (before a
  # full-screen mode change), one box says why, then the program ends with 0.
  mkdir -p "$work/app"
  cp "$KV2005_EXE" "$work/app/kv2005.exe"
  KV2005_EXE=$work/app/kv2005.exe
  case "$scenario" in
  music-missing) reason="datas/kv2005-4.ogg" ;;
  music-damaged)
    mkdir -p "$work/app/datas"
    head -c 4000 "$DATA_DIR/datas/kv2005-4.ogg" >"$work/app/datas/kv2005-4.ogg"
    head -c 100000 /dev/zero >>"$work/app/datas/kv2005-4.ogg"
    reason="datas/kv2005-4.ogg"
    ;;
  no-sound-device)
    mkdir -p "$work/app/datas"
    cp "$DATA_DIR/datas/kv2005-4.ogg" "$work/app/datas/"
    # Wine without any of its sound drivers has no output device at all.
    unset SDL_AUDIODRIVER
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv=d"
    reason="no audio"
    ;;
  esac
  start_xvfb 800 600
  watch_maps
  start_show "$work/app"
  accept_dialog 60
  box=$(find_window ERROR 60) || fail "no box saying why the show ended"
  mapped_before VSK ERROR && fail "a show window was mapped before the box"
  sleep 1
  screenshot "$work/box.png"
  box_icon "$work/box.png" "$box" >/dev/null || exit 1
  kill -0 "$show_pid" 2>/dev/null || fail "the program ended without waiting for the box"
  press "$box" Return
  expect_exit 0
  grep -qx VSK "$work/maps" && fail "a show window was mapped after the box"
  grep -q "$reason" "$work/stderr" || fail "no line naming $reason"
  ;;

music-beside-program)  # started from another folder, the show finds its music beside it
  start_xvfb 800 600
  start_show "$work"
  accept_dialog 60
  show=$(find_window VSK) || fail "no show window"
  sleep 3
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself"
  find_window ERROR 1 >/dev/null && fail "a box came up"
  press "$show" Escape
  expect_exit 27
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
