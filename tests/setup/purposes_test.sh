#!/usr/bin/env bash
# purposes_test.sh -- what scripts/setup.sh would install for each purpose, resolved by
# apt (simulated, against an empty package database: a machine with nothing on it, so
# every package that comes along is counted): watching the show or building its package
# brings no test tool, no Wine and no mingw-w64; the test purpose brings everything.
set -u
export LC_ALL=C
setup=$(dirname "$0")/../../scripts/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/status"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# closure PURPOSE: every package apt would install for it, one a line.
closure() {
  local packages
  packages=$("$setup" --list "$1") || fail "setup.sh --list $1 failed"
  apt-get -s -o Dir::State::status="$work/status" -o APT::Install-Recommends=0 \
    install $packages 2>"$work/err" | awk '/^Inst /{print $2}' | sort -u
  [ -s "$work/err" ] && grep -q '^E:' "$work/err" && fail "apt cannot resolve $1: $(cat "$work/err")"
}

# Purpose, then a pattern of package names that must not come along.
while read -r purpose forbidden; do
  closure "$purpose" >"$work/$purpose"
  [ -s "$work/$purpose" ] || fail "$purpose resolves to nothing"
  grep -q '^libsdl2-dev$' "$work/$purpose" || fail "$purpose does not bring what the show builds on"
  found=$(grep -E "$forbidden" "$work/$purpose" | tr '\n' ' ')
  [ -z "$found" ] || fail "$purpose brings $found"
done <<'CASES'
run      ^(wine|.*mingw|googletest|libgtest|libbenchmark|xvfb|lintian|imagemagick|ffmpeg)
package  ^(wine|.*mingw|googletest|libgtest|libbenchmark|xvfb|imagemagick)
windows  ^(wine|googletest|libgtest|libbenchmark|xvfb|lintian)
CASES

# The test command's list names every tool the other purposes leave out.
"$setup" --list test >"$work/test"
for needed in wine g++-mingw-w64-x86-64-posix googletest libgtest-dev xvfb lintian ffmpeg parallel \
  dpkg-dev ccache tesseract-ocr; do
  grep -qx "$needed" "$work/test" || fail "the test purpose does not install $needed"
done

"$setup" --list no-such-purpose >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown purpose is not refused"
echo "PASS: purposes"
