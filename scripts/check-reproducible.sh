#!/usr/bin/env bash
# check-reproducible.sh -- builds the Debian package and the Windows zip twice from the
# last commit (not the working tree: commit first), in two folders of different names,
# at two different times and under two umasks, and compares them byte for byte. Prints
# both sha256 sums; exits 1 naming the files that differ when they do.
#
# The first build may take objects from ccache; the second compiles everything afresh,
# so a compiler output that changes from run to run shows too. Both use the Windows
# libraries cross-built once for the tree (build-windows/deps, made here if missing).
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/check-reproducible.sh"; exit 0 ;;
    *) kv_unknown check-reproducible "$argument" ;;
  esac
done
jobs=${KV_JOBS:-$(nproc)}
commit=$(git -C "$root" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export KV_WINDOWS_DEPS_DIR=${KV_WINDOWS_DEPS_DIR:-$root/build-windows/deps}
work=$(mktemp -d "${TMPDIR:-/tmp}/kv2005-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

say() { echo "check-reproducible: $*" >&2; }

"$root/scripts/setup.sh" package windows

# build FOLDER UMASK [ENV...]: the package and the zip of the commit, made in FOLDER.
build() {
  local dir=$1 mask=$2
  shift 2
  mkdir -p "$dir"
  git -C "$root" archive "$commit" | tar -x -C "$dir"
  say "building $commit in $dir (umask $mask)"
  (
    umask "$mask"
    export "$@"
    cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKV_TESTS=OFF -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    cmake --build "$dir/build" -j"$jobs"
    (cd "$dir/build" && cpack -G DEB)
    KV_HOST_BUILD_DIR="$dir/build" KV_WINDOWS_BUILD_DIR="$dir/build-windows" \
      "$dir/scripts/build-windows.sh"
  ) >"$dir.log" 2>&1 || {
    tail -n 30 "$dir.log" >&2
    say "the build in $dir failed"
    exit 1
  }
}

first=$work/a
second=$work/second-build
build "$first" 0022 CCACHE_BASEDIR="$first"
build "$second" 0002 CCACHE_DISABLE=1

# compare WHAT FIRST SECOND KIND: equal sums, or what differs: the files inside, or
# else the archive's own records (dates, order, owners, permissions).
same=1
compare() {
  local what=$1 a=$2 b=$3 kind=$4
  local sumA sumB
  sumA=$(sha256sum <"$a" | cut -d' ' -f1)
  sumB=$(sha256sum <"$b" | cut -d' ' -f1)
  echo "$what: $sumA (first build)"
  echo "$what: $sumB (second build)"
  [ "$sumA" = "$sumB" ] && return
  same=0
  say "$what differs between the two builds"
  "unpack_$kind" "$a" "$work/unpacked-a/$what"
  "unpack_$kind" "$b" "$work/unpacked-b/$what"
  diff -r --brief "$work/unpacked-a/$what" "$work/unpacked-b/$what" >&2 ||
    return 0
  diff <("list_$kind" "$a") <("list_$kind" "$b") >&2 || true
}
unpack_deb() { dpkg-deb -R "$1" "$2"; }
list_deb() { dpkg-deb -c "$1"; ar tv "$1"; }
unpack_zip() { unzip -q "$1" -d "$2"; }
list_zip() { zipinfo "$1"; }

deb=$(cd "$first/build" && ls kv2005_*.deb)
compare "$deb" "$first/build/$deb" "$second/build/$deb" deb
compare kv2005-windows.zip "$first/build-windows/kv2005-windows.zip" \
  "$second/build-windows/kv2005-windows.zip" zip
[ "$same" = 1 ] || exit 1
say "both builds gave the same bytes"
