#!/usr/bin/env bash
# show_test.sh SCENARIO -- the real program under Xvfb, driven as a viewer would.
. "$(dirname "$0")/lib.sh"

scenario=$1
case "$scenario" in

arguments)  # --help and --version answer without a display; anything else is refused
  # No display at all: the launch dialog, were it tried, would end the program with 1.
  # The music's generator and its report, built beside the show, answer the same way; the
  # generator writes no file named like an option.
  cd "$work" || exit 1
  while IFS='|' read -r program arguments code expected; do
    read -ra words <<<"$arguments"
    code_got=0
    env -u DISPLAY -u WAYLAND_DISPLAY "${!program}" "${words[@]}" >"$work/out" 2>"$work/err" ||
      code_got=$?
    expect_eq "exit code of $program $arguments" "$code" "$code_got"
    grep -qF -- "$expected" "$work/out" "$work/err" ||
      fail "$program $arguments: no '$expected' in: $(cat "$work/out" "$work/err")"
    [ -z "$(find "$work" -mindepth 1 -maxdepth 1 ! -name out ! -name err)" ] ||
      fail "$program $arguments left: $(ls -A "$work")"
  done <<'CASES'
KV2005|--help|0|Usage: kv2005 [--help | --version]
KV2005|--version|0|kv2005 1.
KV2005|--fullscreen|2|kv2005: unknown argument '--fullscreen'; the show takes no arguments
KV2005|--help extra|2|kv2005: unknown argument 'extra'
KV2005|--version --help|2|--help and --version go alone
KV2005|-h|2|Try 'kv2005 --help'.
SOUNDTRACK_TOOL|--help|0|Usage: kv2005-make-soundtrack OUTPUT.ogg
SOUNDTRACK_TOOL|--version|0|kv2005-make-soundtrack 1.
SOUNDTRACK_TOOL|--quality 3|2|kv2005-make-soundtrack: unknown option '--quality'
SOUNDTRACK_TOOL||2|Usage: kv2005-make-soundtrack OUTPUT.ogg
PROBE_TOOL|--help|0|Usage: kv2005-probe-report MUSIC.ogg
PROBE_TOOL|--version|0|kv2005-probe-report 1.
PROBE_TOOL|-v|2|kv2005-probe-report: unknown option '-v'
CASES
  ;;

dialog-escape)  # Escape in the launch dialog ends the program before any window
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko") || fail "no launch dialog"
  press "$dialog" Escape
  expect_exit 0
  ;;

dialog-layout)  # every control keeps to its rectangle: the gaps of the table stay bare
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko") || fail "no launch dialog"
  sleep 1
  screenshot "$work/dialog.png"
  where=$(geometry "$dialog")
  # The margin left of the group boxes holds no control: the dialog's own background.
  background=$(colours "$work/dialog.png" "$(unit_crop "$where" 151 3 70 15 151)")
  expect_eq "colours of the left margin" 1 "${background%% *}"
  ninja=$(colours "$work/dialog.png" "$(unit_crop "$where" 151 17 129 75 143)")
  [ "${ninja%% *}" -gt 1 ] || fail "NINJA! is not drawn where the table puts it"
  # Between BUSH! and NINJA!, under NINJA! down to the dialog's edge, and under the
  # 8-unit Kung Fu check box inside its group box.
  for gap in "17 121 75 129" "17 143 75 151" "82 141 98 145"; do
    # shellcheck disable=SC2086  # the four numbers are four arguments
    expect_eq "dialog units $gap" "$background" \
      "$(colours "$work/dialog.png" "$(unit_crop "$where" 151 $gap)")"
  done
  press "$dialog" Escape
  expect_exit 0
  ;;

dialog-states)  # disabled boxes greyed, the default button marked, the focus on NINJA!
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko") || fail "no launch dialog"
  sleep 1
  screenshot "$work/dialog.png"
  where=$(geometry "$dialog")
  crop() { unit_crop "$where" 151 "$@"; }
  # The live Fullscreen box shows the theme's colour; Beer and Kung Fu, disabled, grey.
  [ "$(chroma "$work/dialog.png" "$(crop 82 112 92 122)")" -gt 30 ] ||
    fail "the Fullscreen box is not drawn live"
  for box in "Beer 82 122 92 132" "Kung-Fu 82 133 98 141"; do
    read -r name u0 v0 u1 v1 <<<"$box"
    [ "$(chroma "$work/dialog.png" "$(crop "$u0" "$v0" "$u1" "$v1")")" -lt 10 ] ||
      fail "the $name box is not greyed"
  done
  # Their labels are grey where the Fullscreen label is black.
  live=$(darkest "$work/dialog.png" "$(crop 96 113 129 123)")
  for label in "Beer 96 123 113 133" "Kung-Fu 96 132 127 143"; do
    read -r name u0 v0 u1 v1 <<<"$label"
    greyed=$(darkest "$work/dialog.png" "$(crop "$u0" "$v0" "$u1" "$v1")")
    [ "$greyed" -gt $((live + 60)) ] ||
      fail "the $name label is not greyed: darkest $greyed against Fullscreen's $live"
  done
  # NINJA!, the default button, has the heavier outline: far more near-black pixels
  # than BUSH!, which has the same kind of text.
  ninja=$(dark_share "$work/dialog.png" "$(grow "$(crop 17 129 75 143)" 2)")
  bush=$(dark_share "$work/dialog.png" "$(grow "$(crop 17 107 75 121)" 2)")
  [ "$ninja" -gt $((bush * 2 + 5)) ] ||
    fail "NINJA! is not marked as the default: $ninja % dark against BUSH!'s $bush %"
  # The keyboard focus is on NINJA!, the first tab stop: Space presses it.
  press "$dialog" space
  show=$(find_window VSK) || fail "Space did not press NINJA!"
  press "$show" Escape
  expect_exit 27
  ;;

fullscreen-escape)  # defaults on an 800x600 screen: full screen, Escape exits 27
  start_xvfb 800 600
  start_show
  accept_dialog
  show=$(find_window VSK) || fail "no show window"
  sleep 1
  expect_eq "window geometry" "0 0 800 600" "$(geometry "$show")"
  press "$show" Escape
  expect_exit 27
  ;;

refused-yes)  # 800x600 is not a mode of a 1024x768 screen; Yes opens a window
  start_xvfb 1024 768
  start_show
  accept_dialog
  question=$(find_window "Jovo GL") || fail "no question box"
  press "$question" Return
  show=$(find_window VSK) || fail "no show window"
  sleep 1
  expect_eq "client area" "0 0 800 600" "$(geometry "$show")"
  press "$show" Escape
  expect_exit 27
  ;;

refused-no)  # No to the question: "Program Will Now Close." and exit 0, no window
  start_xvfb 1024 768
  start_show
  accept_dialog
  question=$(find_window "Jovo GL") || fail "no question box"
  press "$question" Escape
  closing=$(find_window ERROR) || fail "no closing box"
  find_window VSK 1 >/dev/null && fail "a show window was opened"
  press "$closing" Return
  expect_exit 0
  ;;

message-boxes)  # the question and the closing box each show the icon their kind asks for
  start_xvfb 1024 768
  start_show
  accept_dialog
  question=$(find_window "Jovo GL") || fail "no question box"
  sleep 1
  screenshot "$work/question.png"
  warning=$(box_icon "$work/question.png" "$question") || exit 1
  press "$question" Escape
  closing=$(find_window ERROR) || fail "no closing box"
  sleep 1
  screenshot "$work/closing.png"
  error=$(box_icon "$work/closing.png" "$closing") || exit 1
  [ "$warning" != "$error" ] || fail "the warning and the error box show the same icon"
  press "$closing" Escape  # an OK box takes Escape as OK
  expect_exit 0
  ;;

sixteen-bits)  # 16 bpp: the warning comes before the display opens
  start_xvfb 800 600
  start_show
  dialog=$(find_window "Korvale 2005 Viviro by Vesko") || fail "no launch dialog"
  # The depth buttons take no Tab stop: click the 16 bpp button where the template
  # puts it (dialog units 82,79 sized 10x10, in a 151x151 unit dialog).
  read -r x y w h <<<"$(geometry "$dialog")"
  xdotool mousemove $((x + w * 87 / 151)) $((y + h * 84 / 151)) click 1
  sleep 0.3
  press "$dialog" Return
  warning=$(find_window "16 bpp sucks hard") || fail "no 16 bpp warning"
  find_window VSK 1 >/dev/null && fail "the window opened before the warning was dismissed"
  press "$warning" Return
  show=$(find_window VSK) || fail "no show window"
  press "$show" Escape
  expect_exit 27
  ;;

close-button)  # the window's close request ends the show with 0
  start_xvfb 800 600
  start_show
  accept_dialog
  show=$(find_window VSK) || fail "no show window"
  sleep 1
  "$CLOSE_TOOL" "$show"
  expect_exit 0
  ;;

terminate | interrupt | hang-up)
  # A stop signal is a close request: SIGTERM; SIGINT, Ctrl-C in a terminal; SIGHUP,
  # the terminal closed. The normal shutdown gives back the display, then exit 0.
  case "$scenario" in
  terminate) signal=TERM ;;
  interrupt) signal=INT ;;
  hang-up) signal=HUP ;;
  esac
  start_xvfb 800 600
  start_show
  accept_dialog
  find_window VSK >/dev/null || fail "no show window"
  sleep 1
  kill -"$signal" "$show_pid"
  expect_exit 0
  ;;

terminate-at-start-up | interrupt-at-start-up | hang-up-at-start-up)
  # The signal arrives while the show loads, its music a track followed by a
  # 2 GB sparse zero tail (a pre-allocated file): the show still ends within
  # seconds through the normal shutdown.
  signal=TERM
  [ "$scenario" = interrupt-at-start-up ] && signal=INT
  [ "$scenario" = hang-up-at-start-up ] && signal=HUP
  mkdir -p "$work/run/datas"
  cp "$DATA_DIR/datas/kv2005-4.ogg" "$work/run/datas/"
  truncate -s 2G "$work/run/datas/kv2005-4.ogg"
  start_xvfb 800 600
  start_show "$work/run"
  accept_dialog
  find_window VSK >/dev/null || fail "no show window"
  kill -"$signal" "$show_pid"
  expect_exit 0
  [ -s "$work/stderr" ] && fail "the show complained"
  ;;

terminate-in-dialog)  # nothing is open yet: SIGTERM ends the program at once
  start_xvfb 800 600
  start_show
  find_window "Korvale 2005 Viviro by Vesko" >/dev/null || fail "no launch dialog"
  kill -TERM "$show_pid"
  expect_exit 143
  ;;

terminate-in-question | hang-up-in-question)
  # A box waiting for its answer holds nothing: a stop signal ends the program as it
  # does by default (128 + the signal's number).
  signal=TERM code=143
  [ "$scenario" = hang-up-in-question ] && signal=HUP code=129
  start_xvfb 1024 768
  start_show
  accept_dialog
  find_window "Jovo GL" >/dev/null || fail "no question box"
  kill -"$signal" "$show_pid"
  expect_exit "$code"
  ;;

display-lost|display-lost-in-dialog)  # the X server dies: one line on stderr, exit 1
  start_xvfb 800 600
  start_show
  if [ "$scenario" = display-lost ]; then
    accept_dialog
    find_window VSK >/dev/null || fail "no show window"
    sleep 1
  else
    find_window "Korvale 2005 Viviro by Vesko" >/dev/null || fail "no launch dialog"
  fi
  kill -KILL "$xvfb_pid"
  xvfb_pid=""
  expect_exit 1
  grep -q "^kv2005: the connection to the display was lost" "$work/stderr" ||
    fail "no line saying the display was lost"
  expect_eq "stderr lines" 1 "$(wc -l <"$work/stderr")"
  ;;

music-missing | music-damaged | music-link-loop | no-sound-device)
  # The show cannot play its music: before any show window is mapped (before a
  # full-screen mode change), one box says why, then the program ends with exit code 0;
  # standard error keeps its one line.
  mkdir -p "$work/app"
  cp "$KV2005" "$work/app/kv2005"
  KV2005=$work/app/kv2005
  case "$scenario" in
  music-missing) reason="datas/kv2005-4.ogg" ;;
  music-damaged)
    mkdir -p "$work/app/datas"
    head -c 4000 "$DATA_DIR/datas/kv2005-4.ogg" >"$work/app/datas/kv2005-4.ogg"
    tr '\0-\377' '\200-\377\0-\177' <"$DATA_DIR/datas/kv2005-4.ogg" | head -c 100000 \
      >>"$work/app/datas/kv2005-4.ogg"
    reason="datas/kv2005-4.ogg"
    ;;
  music-link-loop)
    ln -s datas "$work/app/datas"
    reason="datas/kv2005-4.ogg: a loop of symbolic links"
    ;;
  no-sound-device)
    mkdir -p "$work/app/datas"
    cp "$DATA_DIR/datas/kv2005-4.ogg" "$work/app/datas/"
    export SDL_AUDIODRIVER=no-such-driver
    reason="no audio device"
    ;;
  esac
  start_xvfb 800 600
  watch_maps
  start_show "$work/app"
  accept_dialog
  box=$(find_window ERROR) || fail "no box saying why the show ended"
  mapped_before VSK ERROR && fail "a show window was mapped before the box"
  sleep 1
  screenshot "$work/box.png"
  box_icon "$work/box.png" "$box" >/dev/null || exit 1
  kill -0 "$show_pid" 2>/dev/null || fail "the program ended without waiting for the box"
  press "$box" Return
  expect_exit 0
  grep -qx VSK "$work/maps" && fail "a show window was mapped after the box"
  grep -q "$reason" "$work/stderr" || fail "no line naming $reason"
  expect_eq "stderr lines" 1 "$(wc -l <"$work/stderr")"
  [ -s "$work/stdout" ] && fail "standard output is not empty"
  ;;

music-lost-at-start-up)  # the music goes after the check: the window goes before the box
  # The question about the refused mode comes after the music was checked and before it
  # is opened for real: the file removed then fails the late open.
  mkdir -p "$work/app/datas"
  cp "$KV2005" "$work/app/kv2005"
  cp "$DATA_DIR/datas/kv2005-4.ogg" "$work/app/datas/"
  KV2005=$work/app/kv2005
  start_xvfb 1024 768
  start_show "$work/app"
  accept_dialog
  question=$(find_window "Jovo GL") || fail "no question box"
  rm "$work/app/datas/kv2005-4.ogg"
  press "$question" Return
  box=$(find_window ERROR 60) || fail "no box saying why the show ended"
  sleep 1
  find_window VSK 1 >/dev/null && fail "the show's window is still on the screen behind the box"
  press "$box" Return
  expect_exit 0
  grep -q "datas/kv2005-4.ogg" "$work/stderr" || fail "no line naming the music file"
  ;;

music-beside-program)  # started from another folder, the show finds its music beside it
  start_xvfb 800 600
  start_show "$work"
  accept_dialog
  show=$(find_window VSK) || fail "no show window"
  sleep 2
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself"
  find_window ERROR 1 >/dev/null && fail "a box came up"
  press "$show" Escape
  expect_exit 27
  [ -s "$work/stderr" ] && fail "the show complained"
  ;;

window-resize)  # a windowed show resized to 1200x1000: a 1200x900 picture, bars above and below
  start_xvfb 1280 1024
  start_show
  accept_dialog
  question=$(find_window "Jovo GL") || fail "no question box"
  press "$question" Return
  show=$(find_window VSK) || fail "no show window"
  sleep 1
  xdotool windowsize --sync "$show" 1200 1000 2>/dev/null || xdotool windowsize "$show" 1200 1000
  sleep 2
  read -r _ _ width height <<<"$(geometry "$show")"
  expect_eq "client area" "1200 1000" "$width $height"
  screenshot "$work/resized.png"
  expect_letterbox "$work/resized.png" "$show"
  press "$show" Escape
  expect_exit 27
  ;;

no-multitexture)  # a driver without ARB_multitexture: one box, exit 0, no frame
  export MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture
  start_xvfb 800 600
  start_show
  accept_dialog
  box=$(find_window Error) || fail "no error box"
  press "$box" Return
  expect_exit 0
  ;;

whole-show)  # the test build plays every scene without a GL error, then Escape
  KV2005=$KV2005_CHECKED
  start_xvfb 800 600
  start_show
  accept_dialog
  show=$(find_window VSK) || fail "no show window"
  for _ in $(seq 170); do
    grep -q "^scene 5 " "$work/stderr" && break
    kill -0 "$show_pid" 2>/dev/null || break
    sleep 1
  done
  sleep 2
  press "$show" Escape
  expect_exit 27
  expect_eq "scenes in order" "1 2 3 4 5" "$(awk '/^scene/{printf "%s%s", s, $2; s=" "}' "$work/stderr")"
  ;;

*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
