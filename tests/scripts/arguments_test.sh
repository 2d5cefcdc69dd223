#!/usr/bin/env bash
# arguments_test.sh -- every script's arguments, run on a copy of scripts/ whose every
# tool (apt, cmake, ctest, git, ...) is a stand-in that only notes it was started: --help
# and an argument a script does not know start nothing; --tests is read wherever it
# stands; a release that fails keeps the last one.
set -u
export LC_ALL=C
source_scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A tree with a copy of the scripts, a version, and stand-ins first on the PATH.
make_tree() {
  local tree=$1
  mkdir -p "$tree/bin" "$tree/packaging"
  cp -r "$source_scripts" "$tree/scripts"
  echo 'project(kv2005 VERSION 9.8.7 LANGUAGES CXX)' >"$tree/CMakeLists.txt"
  echo 'kv2005 @VERSION@' >"$tree/packaging/kv2005.txt.in"
  local tool
  for tool in apt-get sudo dpkg-query cmake ctest cpack emcc emcmake git ffmpeg wine xvfb-run \
    python3 make; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/started"\nexit 97\n' "$tool" "$tree" >"$tree/bin/$tool"
    chmod +x "$tree/bin/$tool"
  done
}

tree=$work/tree
make_tree "$tree"
export PATH=$tree/bin:$PATH

# Script, arguments, expected exit code, then text expected in what it prints.
while IFS='|' read -r script arguments code expected; do
  [ -n "$script" ] || continue
  rm -f "$tree/started"
  read -ra words <<<"$arguments"
  printed=$(timeout 60 "$tree/scripts/$script" "${words[@]}" 2>&1)
  got=$?
  what="$script $arguments"
  [ "$got" -eq "$code" ] || fail "$what: exit $got, not $code: $printed"
  grep -qF -- "$expected" <<<"$printed" || fail "$what: no '$expected' in: $printed"
  [ ! -e "$tree/started" ] || fail "$what started $(tr '\n' ';' <"$tree/started")"
  if [ "$code" -eq 2 ]; then
    [ "$(wc -l <<<"$printed")" -eq 1 ] || fail "$what: more than one line: $printed"
  fi
done <<'CASES'
build-web.sh|--help|0|usage: scripts/build-web.sh [--tests
build-web.sh|--bogus|2|build-web: unknown argument '--bogus'
build-web.sh|--tests --bogus|2|unknown argument '--bogus'
build-web.sh|extra|2|unknown argument 'extra'
build-windows.sh|--help|0|usage: scripts/build-windows.sh [--tests
build-windows.sh|--bogus|2|build-windows: unknown argument '--bogus'
build-windows.sh|extra --tests --bogus|2|unknown argument 'extra'
build-windows.sh|-R|2|unknown argument '-R'
build-windows.sh|--tests -R|2|-R needs a value
capture-parallel.sh|--help|0|usage: scripts/capture-parallel.sh [--pieces N]
capture-parallel.sh|--bogus|2|capture-parallel: unknown argument '--bogus'
capture-parallel.sh|--video a.mp4 extra|2|capture-parallel: unknown argument 'extra'
capture-parallel.sh|--pieces 0 --video a.mp4|2|--pieces '0' is not a number from 1 to 9999
capture-parallel.sh|--pieces=x --video a.mp4|2|--pieces 'x' is not a number
capture-parallel.sh|--video a.mp4 --size|2|capture-parallel: --size needs a value
capture-parallel.sh|--pieces 2|2|nothing to write: give --video FILE or --png DIR
capture-parallel.sh|--png out --sshlogin host|2|--png writes on this machine only
capture-parallel.sh|--video a.mp4 --sshlogin 2/:|2|give it as --sshlogin localhost
check-reproducible.sh|--help|0|usage: scripts/check-reproducible.sh
check-reproducible.sh|now|2|check-reproducible: unknown argument 'now'
package.sh|--help|0|usage: scripts/package.sh
package.sh|--bogus|2|package: unknown argument '--bogus'
refresh-references.sh|--help|0|usage: scripts/refresh-references.sh
refresh-references.sh|all|2|refresh-references: unknown argument 'all'
refresh-stills.sh|--help|0|usage: scripts/refresh-stills.sh
refresh-stills.sh|-f|2|refresh-stills: unknown argument '-f'
release.sh|--help|0|usage: scripts/release.sh [--to SECONDS]
release.sh|--to -5|2|release: --to takes a positive number of seconds, such as 20 or 13.5, at most 86400, not '-5'
release.sh|--to 0|2|at most 86400, not '0'
release.sh|--to 0.000|2|at most 86400, not '0.000'
release.sh|--to 1e9|2|at most 86400, not '1e9'
release.sh|--to 5.|2|at most 86400, not '5.'
release.sh|--to .5|2|at most 86400, not '.5'
release.sh|--to 86401|2|at most 86400, not '86401'
release.sh|--to 86400.01|2|at most 86400, not '86400.01'
release.sh|--to 0000000086401|2|at most 86400, not '0000000086401'
release.sh|--to 123456789012345678901234567890123|2|not '123456789012345678901234567890123'
release.sh|--to|2|release: --to needs a value
release.sh|--to 5 extra|2|release: unknown argument 'extra'
release.sh|--from 5|2|release: unknown argument '--from'
run.sh|--help|0|usage: scripts/run.sh
run.sh|--fullscreen|2|run: unknown argument '--fullscreen'
sanitize.sh|--help|0|usage: scripts/sanitize.sh
screen-flashes.sh|--help|0|usage: scripts/screen-flashes.sh [WxH...]
screen-flashes.sh|--bogus|2|screen-flashes: unknown argument '--bogus'
screen-flashes.sh|-h|2|screen-flashes: unknown argument '-h'
screen-flashes.sh|320x240 80x|2|screen-flashes: unknown argument '80x'
screen-flashes.sh|80000x600|2|screen-flashes: '80000x600' is not a size such as 800x600
sanitize.sh|--tests|2|sanitize: unknown argument '--tests'
setup.sh|--help|0|usage: scripts/setup.sh
setup.sh|--bogus|2|unknown purpose '--bogus'
test.sh|--help|0|usage: scripts/test.sh
test.sh|-R capture --bogus|2|test: unknown argument '--bogus'
test.sh|--output-on-failure -R|2|test: -R needs a value
CASES

# Where --tests stands, and what goes to ctest and to the page's tests with it. The
# set-up script is a stand-in here that tells which purpose it was asked for.
printf '#!/bin/sh\necho "setup.sh $*" >>"%s/started"\nexit 97\n' "$tree" >"$tree/scripts/setup.sh"
while IFS='|' read -r script arguments purpose; do
  rm -f "$tree/started"
  read -ra words <<<"$arguments"
  timeout 60 "$tree/scripts/$script" "${words[@]}" >/dev/null 2>&1
  started=$(cat "$tree/started" 2>/dev/null)
  [ "$started" = "setup.sh $purpose" ] || fail "$script $arguments: started '$started'"
done <<'CASES'
build-windows.sh||windows
build-windows.sh|--tests|test
build-windows.sh|-R capture --tests|test
build-windows.sh|--output-on-failure --tests -j 2|test
build-web.sh|--tests|test
build-web.sh|page_loads --tests|test
build-web.sh||web
CASES

# A release that fails (here the capture) keeps the last one as it was, and leaves
# nothing of its own.
release=$work/release-tree
make_tree "$release"
for step in setup package build-windows; do
  printf '#!/bin/sh\nexit 0\n' >"$release/scripts/$step.sh"
done
mkdir -p "$release/build" "$release/build-windows" "$release/release/kv2005-9.8.7"
echo deb >"$release/build/kv2005_9.8.7_amd64.deb"
echo zip >"$release/build-windows/kv2005-windows.zip"
printf '#!/bin/sh\necho "kv2005-capture: cannot write" >&2\nexit 1\n' >"$release/build/kv2005-capture"
chmod +x "$release/build/kv2005-capture"
printf '#!/bin/sh\necho 1700000000\n' >"$release/bin/git"
echo "the last release" >"$release/release/kv2005-9.8.7/SHA256SUMS"
echo "its video" >"$release/release/kv2005-9.8.7/kv2005-9.8.7-1080p.mp4"
PATH=$release/bin:$PATH timeout 60 "$release/scripts/release.sh" --to 5 >/dev/null 2>&1 &&
  fail "release.sh went on after the capture failed"
[ "$(cat "$release/release/kv2005-9.8.7/SHA256SUMS" 2>/dev/null)" = "the last release" ] ||
  fail "a failed release did not keep the last one's SHA256SUMS"
[ "$(cat "$release/release/kv2005-9.8.7/kv2005-9.8.7-1080p.mp4" 2>/dev/null)" = "its video" ] ||
  fail "a failed release did not keep the last one's video"
left=$(ls -A "$release/release")
[ "$left" = "kv2005-9.8.7" ] || fail "a failed release left: $left"

# Started through a symbolic link from elsewhere, a script finds the tree it lives in.
make_tree "$work/link-tree"
mkdir -p "$work/links"
for script in "$source_scripts"/*.sh; do
  name=$(basename "$script")
  ln -s "$work/link-tree/scripts/$name" "$work/links/$name"
  printed=$(cd "$work" && timeout 60 "$work/links/$name" --help 2>&1) ||
    fail "$name through a symbolic link: exit $?: $printed"
  grep -q '^usage: ' <<<"$printed" || fail "$name through a symbolic link printed: $printed"
done

# The screening gives the capture's exit codes and shows what the capture said beside
# its verdict: a failing screening is 3, a failed capture 1 (music cut short among them).
screen=$work/screen-tree
make_tree "$screen"
printf '#!/bin/sh\nexit 0\n' >"$screen/bin/cmake"
mkdir -p "$screen/build"
while IFS='|' read -r capture code expected; do
  printf '#!/bin/sh\n%s\n' "$capture" >"$screen/build/kv2005-capture"
  chmod +x "$screen/build/kv2005-capture"
  printed=$(PATH=$screen/bin:$PATH timeout 60 "$screen/scripts/screen-flashes.sh" 64x48 2>&1)
  got=$?
  [ "$got" -eq "$code" ] || fail "screen-flashes ($capture): exit $got, not $code: $printed"
  grep -qF -- "$expected" <<<"$printed" ||
    fail "screen-flashes ($capture): no '$expected' in: $printed"
done <<'CASES'
echo "kv2005-capture: 9 frames at 64x48" >&2; echo "kv2005-capture: flash screening of 9 frames: no second fails" >&2|0|screen-flashes: 64x48: flash screening of 9 frames: no second fails
echo "kv2005-capture: the still at 1 s is frame 2" >&2; echo "kv2005-capture: flash screening: FAILS in second 3" >&2; exit 3|3|screen-flashes: 64x48: the still at 1 s is frame 2
echo "kv2005-capture: flash screening: FAILS in second 3" >&2; exit 3|3|screen-flashes: 64x48: flash screening: FAILS in second 3
echo "kv2005-capture: the music ended at 5.00 s, before the frames that needed it" >&2; exit 1|1|the music ended at 5.00 s
CASES

# Two releases of one tree at once: one is made whole, the other is refused in a line, and
# no release ends up inside another. A release stopped by SIGTERM leaves nothing behind.
release=$work/release-twice
make_tree "$release"
for step in setup package build-windows; do
  printf '#!/bin/sh\nexit 0\n' >"$release/scripts/$step.sh"
done
mkdir -p "$release/build" "$release/build-windows" "$release/tmp"
echo deb >"$release/build/kv2005_9.8.7_amd64.deb"
echo zip >"$release/build-windows/kv2005-windows.zip"
# A capture that takes a while and notes its process: the video is its last argument.
printf '#!/bin/sh\necho $$ >"%s/capture.pid"\nsleep 3 & wait $!\nfor a; do last=$a; done\necho video >"$last"\n' \
  "$release" >"$release/build/kv2005-capture"
chmod +x "$release/build/kv2005-capture"
printf '#!/bin/sh\nfor a; do last=$a; done\necho padded >"$last"\n' >"$release/bin/ffmpeg"
printf '#!/bin/sh\necho 1700000000\n' >"$release/bin/git"
PATH=$release/bin:$PATH TMPDIR=$release/tmp timeout 60 "$release/scripts/release.sh" --to 5 \
  >"$work/first" 2>&1 &
first=$!
sleep 0.5
PATH=$release/bin:$PATH TMPDIR=$release/tmp timeout 60 "$release/scripts/release.sh" --to 5 \
  >"$work/second" 2>&1
second_code=$?
wait "$first"
first_code=$?
[ "$first_code" -eq 0 ] || fail "the first of two releases: exit $first_code: $(cat "$work/first")"
[ "$second_code" -eq 1 ] || fail "the second of two releases: exit $second_code"
grep -q "another release of this tree is being made" "$work/second" ||
  fail "the second of two releases said: $(cat "$work/second")"
left=$(ls -A "$release/release" | tr '\n' ' ')
[ "$left" = "kv2005-9.8.7 " ] || fail "two releases left: $left"
contents=$(ls -A "$release/release/kv2005-9.8.7" | tr '\n' ' ')
[ "$contents" = "SHA256SUMS kv2005-9.8.7-1080p.mp4 kv2005-9.8.7-windows.zip kv2005.txt kv2005_9.8.7_amd64.deb " ] ||
  fail "the release holds: $contents"

# The signal to the script alone, as kill sends it (timeout would send it to the group).
PATH=$release/bin:$PATH TMPDIR=$release/tmp "$release/scripts/release.sh" --to 5 \
  >"$work/stopped" 2>&1 &
stopped=$!
# Stopped during the capture, once the stage and the temporary folder are made.
for _ in $(seq 100); do
  [ -z "$(ls -A "$release/tmp")" ] || break
  sleep 0.1
done
sleep 0.5
started=$(date +%s)
kill -TERM "$stopped"
wait "$stopped"
code=$?
[ "$code" -eq 143 ] || fail "a release stopped by SIGTERM: exit $code: $(cat "$work/stopped")"
[ $(($(date +%s) - started)) -le 2 ] || fail "a release took more than 2 s to stop"
left=$(ls -A "$release/release" | tr '\n' ' ')
[ "$left" = "kv2005-9.8.7 " ] || fail "a release stopped by SIGTERM left: $left"
[ -z "$(ls -A "$release/tmp")" ] || fail "a release stopped by SIGTERM left $(ls -A "$release/tmp")"
[ "$(cat "$release/release/kv2005-9.8.7/kv2005-9.8.7-1080p.mp4")" = padded ] ||
  fail "a release stopped by SIGTERM changed the last one"
! kill -0 "$(cat "$release/capture.pid")" 2>/dev/null || fail "a release stopped by SIGTERM left its capture running"

# Two package builds of one tree at once: the second waits for the first, and a package
# is told only when it is whole.
package=$work/package-tree
make_tree "$package"
printf '#!/bin/sh\nexit 0\n' >"$package/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$package/bin/cmake"
mkdir -p "$package/build" "$package/deb/DEBIAN" "$package/deb/usr/games"
printf 'Package: kv2005\nVersion: 9.8.7\nArchitecture: %s\nMaintainer: t <t@t>\nDescription: t\n' \
  "$(dpkg --print-architecture)" >"$package/deb/DEBIAN/control"
echo show >"$package/deb/usr/games/kv2005"
deb=$package/build/kv2005_9.8.7_$(dpkg --print-architecture).deb
# A CPack that takes a second and notes when it ran; MODE=damaged writes a broken package.
{
  echo '#!/bin/sh'
  echo "echo start >>'$package/cpack-runs'"
  echo 'sleep 1'
  echo "if [ \"\${MODE:-}\" = damaged ]; then echo 'not a package' >'$deb'; else"
  echo "  dpkg-deb --root-owner-group --build '$package/deb' '$deb' >/dev/null; fi"
  echo "echo end >>'$package/cpack-runs'"
} >"$package/bin/cpack"
chmod +x "$package/bin/cpack"
PATH=$package/bin:$PATH timeout 60 "$package/scripts/package.sh" >"$work/package-a" 2>&1 &
a=$!
PATH=$package/bin:$PATH timeout 60 "$package/scripts/package.sh" >"$work/package-b" 2>&1 &
b=$!
wait "$a" || fail "the first of two package builds: $(cat "$work/package-a")"
wait "$b" || fail "the second of two package builds: $(cat "$work/package-b")"
grep -q "waiting for it to end" "$work/package-a" "$work/package-b" ||
  fail "neither package build said it waited"
[ "$(tr '\n' ' ' <"$package/cpack-runs")" = "start end start end " ] ||
  fail "two CPack runs overlapped: $(tr '\n' ' ' <"$package/cpack-runs")"
grep -qx "$deb" "$work/package-a" || fail "the package build did not name its package"
printed=$(MODE=damaged PATH=$package/bin:$PATH timeout 60 "$package/scripts/package.sh" 2>&1)
[ $? -eq 1 ] || fail "a damaged package was reported made: $printed"
grep -q "is not a whole package" <<<"$printed" || fail "a damaged package: $printed"
[ ! -e "$deb" ] || fail "a damaged package was left"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: arguments"
