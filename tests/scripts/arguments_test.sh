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
check-reproducible.sh|--help|0|usage: scripts/check-reproducible.sh
check-reproducible.sh|now|2|check-reproducible: unknown argument 'now'
package.sh|--help|0|usage: scripts/package.sh
package.sh|--bogus|2|package: unknown argument '--bogus'
refresh-references.sh|--help|0|usage: scripts/refresh-references.sh
refresh-references.sh|all|2|refresh-references: unknown argument 'all'
refresh-stills.sh|--help|0|usage: scripts/refresh-stills.sh
refresh-stills.sh|-f|2|refresh-stills: unknown argument '-f'
release.sh|--help|0|usage: scripts/release.sh [--to SECONDS]
release.sh|--to -5|2|release: --to takes a positive number of seconds, not '-5'
release.sh|--to 0|2|--to takes a positive number of seconds, not '0'
release.sh|--to 1e9|2|--to takes a positive number of seconds, not '1e9'
release.sh|--to|2|release: --to needs a value
release.sh|--to 5 extra|2|release: unknown argument 'extra'
release.sh|--from 5|2|release: unknown argument '--from'
run.sh|--help|0|usage: scripts/run.sh
run.sh|--fullscreen|2|run: unknown argument '--fullscreen'
sanitize.sh|--help|0|usage: scripts/sanitize.sh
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

[ "$failures" -eq 0 ] || exit 1
echo "PASS: arguments"
