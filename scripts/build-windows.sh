#!/usr/bin/env bash
# build-windows.sh -- cross-builds the show for 64-bit Windows with Debian's mingw-w64
# and packs build-windows/kv2005-windows.zip (kv2005.exe, datas/kv2005-4.ogg, a short
# README, the licence). Installs what is missing, builds libogg, libvorbis and KissFFT
# from Debian's source packages once (kept in build-windows/deps), paints the bitmaps and
# renders the soundtrack with natively built tools (build-windows/host), then builds the
# show.
#
#   scripts/build-windows.sh           the executable and the zip
#   scripts/build-windows.sh --tests   also the tests, and runs them under Wine and Xvfb
#                                      (the other arguments, in any order, go to ctest)
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
out=${KV_WINDOWS_BUILD_DIR:-$root/build-windows}
# The cross-built libraries; scripts/check-reproducible.sh shares one set between builds.
deps=${KV_WINDOWS_DEPS_DIR:-$out/deps}
prefix=$deps/prefix
# A native build folder for the generators; scripts/test.sh passes its own.
host=${KV_HOST_BUILD_DIR:-$out/host}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${KV_JOBS:-$(nproc)}
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
usage="scripts/build-windows.sh [--tests [CTEST OPTIONS]]"
with_tests=OFF
rest=()
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "$usage"; exit 0 ;;
    --tests) with_tests=ON ;;
    *) rest+=("$argument") ;;
  esac
done
if [ "$with_tests" = ON ]; then
  kv_check_ctest_arguments build-windows "${rest[@]}"
elif [ ${#rest[@]} -gt 0 ]; then
  kv_unknown build-windows "${rest[0]}"
fi
set -- "${rest[@]}"

say() { echo "build-windows: $*" >&2; }

# ---- Packages ---------------------------------------------------------------

# The tests run under Wine and Xvfb and need what every test needs.
if [ "$with_tests" = ON ]; then
  "$root/scripts/setup.sh" test
else
  "$root/scripts/setup.sh" windows
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                         -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

# ---- Libraries from Debian's source packages --------------------------------

# shellcheck source=lib/debian-sources.sh
. "$root/scripts/lib/debian-sources.sh"
fetch_sources() {
  say "fetching the sources of libogg, libvorbis and kissfft"
  fetch_debian_sources "$deps" libogg libvorbis kissfft
}

# cross_build SOURCE [CMAKE OPTIONS...]: a static build installed into the prefix.
cross_build() {
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" "$@" \
    >"$source/build-mingw.log"
  cmake --build "$source/build-mingw" -j"$jobs" >>"$source/build-mingw.log"
  cmake --install "$source/build-mingw" >>"$source/build-mingw.log"
}

# pkg-config answers for the cross-built libraries only, never the build machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

if [ ! -f "$prefix/.complete" ]; then
  fetch_sources
  rm -rf "$prefix"
  say "cross-building libogg, libvorbis and kissfft into $prefix"
  cross_build "$(ls -d "$deps"/src/libogg-*/)" -DINSTALL_DOCS=OFF
  cross_build "$(ls -d "$deps"/src/libvorbis-*/)"
  cross_build "$(ls -d "$deps"/src/kissfft-*/)" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON \
    -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON
  # mingw-w64 has the GLU library but no pkg-config file for it.
  cat >"$prefix/lib/pkgconfig/glu.pc" <<'EOF'
Name: glu
Description: OpenGL utility library of Windows
Version: 1.3
Libs: -lglu32
EOF
  ls "$deps"/src/*.dsc | xargs -n1 basename >"$prefix/.complete"
fi

# ---- The bitmaps and the soundtrack, made by the native tools ---------------

say "painting the bitmaps and rendering the soundtrack natively"
if [ -z "${KV_HOST_BUILD_DIR:-}" ]; then
  env -u PKG_CONFIG_LIBDIR cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release \
    -DKV_TESTS="$with_tests" "${launcher[@]}" >/dev/null
fi
host_targets=(bitmaps soundtrack)
# The end-to-end tests' close button and window-map watcher.
[ "$with_tests" = ON ] && host_targets+=(send_close map_watch)
env -u PKG_CONFIG_LIBDIR cmake --build "$host" -j"$jobs" --target "${host_targets[@]}" >/dev/null

# ---- The show ---------------------------------------------------------------

say "building the show for Windows in $out"
# The tests build with warnings as errors, as the native tests do.
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DPKG_CONFIG_ARGN=--static -DKV_HOST_DATA_DIR="$host" \
  -DKV_WINDOWS_TESTS="$with_tests" -DKV_WARNINGS_AS_ERRORS="$with_tests" "${launcher[@]}" >/dev/null
targets=(kv2005)
[ "$with_tests" = ON ] && targets=(all)
cmake --build "$out" -j"$jobs" --target "${targets[@]}"

exe=$out/kv2005.exe
# Only DLLs every Windows has: the C runtime and C++ runtime are linked in.
system_dlls='^(kernel32|user32|gdi32|opengl32|glu32|winmm|msvcrt|advapi32|shell32|ole32|ws2_32|comctl32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{print tolower($3)}' | sort -u)
foreign=$(grep -Ev "$system_dlls" <<<"$imports" || true)
[ -z "$foreign" ] || { say "kv2005.exe imports DLLs that Windows does not have: $foreign"; exit 1; }

# ---- The zip ----------------------------------------------------------------

stage=$out/package/kv2005
rm -rf "$out/package" "$out/kv2005-windows.zip"
mkdir -p "$stage/datas"
cp "$exe" "$stage/"
# The link leaves the PE time stamp at zero, but strip writes a new one: the last
# commit's date, as SOURCE_DATE_EPOCH asks, so that two builds of a commit agree.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip "$stage/kv2005.exe"
cp "$host/datas/kv2005-4.ogg" "$stage/datas/"
sed 's/$/\r/' "$root/platform/win32/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
# The same commit gives the same zip: every entry dated from the last commit (in UTC, as
# zip stores local times), with the same permissions whatever the umask, in sorted
# order, without the owner and time extra fields.
chmod -R u=rwX,go=rX "$out/package"
find "$out/package" -exec touch --no-dereference --date="@$epoch" {} +
(cd "$out/package" && find kv2005 | LC_ALL=C sort |
  TZ=UTC zip -q -X -9 -@ "$out/kv2005-windows.zip")
say "$(du -h "$out/kv2005-windows.zip" | cut -f1) $out/kv2005-windows.zip"
say "kv2005.exe imports: $(tr '\n' ' ' <<<"$imports")"

if [ "$with_tests" = ON ]; then
  say "running the Windows tests under Wine"
  cd "$out"
  ctest --output-on-failure "$@"
fi
