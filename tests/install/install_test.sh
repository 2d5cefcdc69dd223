#!/usr/bin/env bash
# install_test.sh CHECK -- the installed tree, staged with DESTDIR by the "stage" check,
# looked at as a packager and a user would. Expects in the environment: BUILD_DIR,
# PREFIX (the configured install prefix), STAGE (the DESTDIR), VERSION.
set -u
export LC_ALL=C
root=$STAGE$PREFIX
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The expected files.
expected_files() {
  grep -v '^#' "$here/expected_files.txt" | awk '{print $1}' | sort
}

# The options a list describes: the first word of each line that starts with "--" after
# INDENT spaces, sorted.
option_names() {
  grep -E "^ {$1}--" | awk '{sub(/,$/, "", $1); print $1}' | sort
}

case "$1" in

stage)  # a fresh DESTDIR install of the build
  rm -rf "$STAGE"
  DESTDIR=$STAGE cmake --install "$BUILD_DIR" >"$work/log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/log")"
  ;;

tree)  # every file in its place, nothing else, the programs executable
  [ -d "$root" ] || fail "nothing installed under $root"
  outside=$(cd "$STAGE" && find . -mindepth 1 \( -type f -o -type l \) -print |
            grep -v "^\.$PREFIX/")
  [ -z "$outside" ] || fail "installed outside the prefix: $outside"
  (cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | sort) >"$work/actual"
  expected_files >"$work/expected"
  diff -u "$work/expected" "$work/actual" >"$work/diff" || fail "installed files differ:
$(cat "$work/diff")"
  for program in games/kv2005 libexec/kv2005/kv2005 games/kv2005-capture; do
    [ -x "$root/$program" ] || fail "$program is not executable"
  done
  for data in share/kv2005/datas/kv2005-4.ogg share/applications/kv2005.desktop; do
    [ -x "$root/$data" ] && fail "$data is executable"
  done
  cmp -s "$BUILD_DIR/datas/kv2005-4.ogg" "$root/share/kv2005/datas/kv2005-4.ogg" ||
    fail "the installed music is not the built one"
  for size in 16 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/kv2005.png
    file "$icon" | grep -q "PNG image data, $size x $size," ||
      fail "icon $icon is not a ${size}x${size} PNG: $(file "$icon")"
  done
  ;;

desktop)  # the desktop entry and the metainfo validate, and point at what is installed
  desktop=$root/share/applications/kv2005.desktop
  metainfo=$root/share/metainfo/org.korvale.kv2005.metainfo.xml
  desktop-file-validate "$desktop" >"$work/out" 2>&1 || fail "desktop entry: $(cat "$work/out")"
  [ -s "$work/out" ] && fail "desktop entry hints: $(cat "$work/out")"
  appstreamcli validate --no-net "$metainfo" >"$work/out" 2>&1 ||
    fail "metainfo: $(cat "$work/out")"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  expect_exec="$PREFIX/games/kv2005"
  [ "$exec_line" = "$expect_exec" ] || fail "Exec is '$exec_line', expected '$expect_exec'"
  grep -q '<launchable type="desktop-id">kv2005.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch kv2005.desktop"
  grep -q "<release version=\"$VERSION\"" "$metainfo" ||
    fail "the metainfo's release is not $VERSION"
  ;;

manpages)  # both pages render without a warning; the capture's page and --help agree
  for page in man6/kv2005.6.gz man1/kv2005-capture.1.gz; do
    MANWIDTH=80 man --warnings -l "$root/share/man/$page" >"$work/text" 2>"$work/warnings"
    [ -s "$work/warnings" ] && fail "$page: $(cat "$work/warnings")"
    grep -q "EXIT STATUS" "$work/text" || fail "$page renders without its EXIT STATUS section"
    grep -q "kv2005 $VERSION" "$work/text" || fail "$page does not show version $VERSION"
  done
  man -l "$root/share/man/man6/kv2005.6.gz" 2>/dev/null | grep -q SDL_AUDIODRIVER ||
    fail "kv2005(6) does not say how to play without a sound card"
  # Root's PATH has no games folder: the page gives the command's full path.
  MANWIDTH=200 man -l "$root/share/man/man6/kv2005.6.gz" 2>/dev/null | grep -q "^ *$PREFIX/games/kv2005$" ||
    fail "kv2005(6) does not give the command's full path"
  "$root/games/kv2005-capture" --help | option_names 2 >"$work/help"
  # The OPTIONS section alone: other sections name options in passing.
  MANWIDTH=200 man -l "$root/share/man/man1/kv2005-capture.1.gz" 2>/dev/null |
    sed -n '/^OPTIONS/,/^[A-Z]/p' | option_names 7 >"$work/page"
  [ -s "$work/help" ] || fail "--help names no option"
  diff -u "$work/help" "$work/page" >"$work/diff" ||
    fail "--help (-) and kv2005-capture(1) (+) name different options:
$(cat "$work/diff")"
  ;;

capture)  # the installed capture: its version, and stills written relative to where it started
  version=$("$root/games/kv2005-capture" --version)
  [ "$version" = "kv2005-capture $VERSION" ] || fail "--version says '$version'"
  mkdir "$work/elsewhere"
  (cd "$work/elsewhere" && "$root/games/kv2005-capture" --size 64x48 --stills 30 --png out \
      --music "$root/share/kv2005/datas/kv2005-4.ogg") >"$work/out" 2>&1 ||
    fail "the capture failed: $(cat "$work/out")"
  file "$work/elsewhere/out/30.000.png" | grep -q "PNG image data, 64 x 48," ||
    fail "no out/30.000.png in the folder it started in"
  ;;

*)
  fail "unknown check $1"
  ;;
esac
echo "PASS: $1"
