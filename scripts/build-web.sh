#!/usr/bin/env bash
# build-web.sh -- builds the show for web browsers with Debian's Emscripten and writes
# build-web/kv2005-web/ (index.html and its scripts, kv2005.js, kv2005.wasm,
# kv2005-pictures.bin, datas/kv2005-4.ogg, and .gz/.br copies): a folder that any
# static web server can serve; and in it kv2005.html, the whole show in one file that
# plays from disk. Installs what is missing, builds libogg, libvorbis and KissFFT from
# Debian's source packages once (kept in build-web/deps),
# paints the bitmaps and renders the soundtrack with natively built tools
# (build-web/host, or KV_HOST_BUILD_DIR), then builds the show. Nothing is downloaded
# at build time beyond Debian's packages: none of the toolchain's "ports".
#
#   scripts/build-web.sh           the folder
#   scripts/build-web.sh --tests   also runs the page's tests in headless chromium
#                                  (the other arguments, in any order, name test cases)
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
out=${KV_WEB_BUILD_DIR:-$root/build-web}
deps=$out/deps
prefix=$deps/prefix
host=${KV_HOST_BUILD_DIR:-$out/host}
jobs=${KV_JOBS:-$(nproc)}
site=$out/kv2005-web
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
usage="scripts/build-web.sh [--tests [TEST CASE...]]"
with_tests=OFF
rest=()
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "$usage"; exit 0 ;;
    --tests) with_tests=ON ;;
    -*) kv_unknown build-web "$argument" ;;
    *) rest+=("$argument") ;;
  esac
done
# Without --tests, there is nothing for a test case's name to name.
[ "$with_tests" = ON ] || [ ${#rest[@]} -eq 0 ] || kv_unknown build-web "${rest[0]}"
set -- "${rest[@]}"

say() { echo "build-web: $*" >&2; }

# ---- Packages ---------------------------------------------------------------

# The tests run in headless chromium and need what every test needs.
if [ "$with_tests" = ON ]; then
  "$root/scripts/setup.sh" test
else
  "$root/scripts/setup.sh" web
fi

# Debian's node does not search Debian's node modules, where emcc's JavaScript
# optimizer finds acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Never fetch a port: a library the build would take from the network fails instead.
export EMCC_SKIP_SANITY_CHECK=1

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                         -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

# ---- Libraries from Debian's source packages --------------------------------

# shellcheck source=lib/debian-sources.sh
. "$root/scripts/lib/debian-sources.sh"

# Compiled straight with emcc: the libraries' own configure steps link a test program
# for every check, minutes each under emcc, and their type-size checks fail on wasm.
# web_library NAME FOLDER SOURCE...: a static library in the prefix.
web_library() {
  local name=$1 folder=$2
  shift 2
  local objects=() source
  mkdir -p "$folder/build-web" "$prefix/lib"
  for source in "$@"; do
    objects+=("$folder/build-web/$(basename "${source%.c}").o")
    emcc -O3 -ffp-contract=off -I"$prefix/include" -I"$prefix/include/kissfft" -I"$folder/include" \
      -I"$folder/lib" -I"$folder" -c "$folder/$source" -o "${objects[-1]}" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  done
  wait
  rm -f "$prefix/lib/lib$name.a"
  emar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

# web_pc NAME VERSION LIBS CFLAGS [REQUIRES]: what pkg-config tells the show's build.
web_pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Description: $1 built for WebAssembly from Debian's sources
Version: $2
Requires: ${5:-}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include $4
PC
}

build_dependencies() {
  local ogg vorbis kiss
  ogg=$(ls -d "$deps"/src/libogg-*/)
  vorbis=$(ls -d "$deps"/src/libvorbis-*/)
  kiss=$(ls -d "$deps"/src/kissfft-*/)
  mkdir -p "$prefix/include/ogg" "$prefix/include/vorbis" "$prefix/include/kissfft"
  sed -e 's/@INCLUDE_INTTYPES_H@/1/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/1/' \
      -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
      -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' \
      "$ogg/include/ogg/config_types.h.in" >"$prefix/include/ogg/config_types.h"
  cp "$ogg/include/ogg/ogg.h" "$ogg/include/ogg/os_types.h" "$prefix/include/ogg/"
  cp "$vorbis"/include/vorbis/*.h "$prefix/include/vorbis/"
  cp "$kiss"/kiss_fft.h "$kiss"/kiss_fftr.h "$kiss"/kiss_fft_log.h "$prefix/include/kissfft/"
  web_library ogg "$ogg" src/bitwise.c src/framing.c
  local codec=(analysis bitrate block codebook envelope floor0 floor1 info lookup lpc lsp
               mapping0 mdct psy registry res0 sharedbook smallft synthesis window)
  web_library vorbis "$vorbis" $(printf 'lib/%s.c ' "${codec[@]}")
  web_library vorbisfile "$vorbis" lib/vorbisfile.c
  web_library vorbisenc "$vorbis" lib/vorbisenc.c
  # Debian's kissfft-float: single precision, its headers in a folder of their own.
  EMCC_CFLAGS=-Dkiss_fft_scalar=float web_library kissfft-float "$kiss" kiss_fft.c kiss_fftr.c
  web_pc ogg 1.3.5 -logg ""
  web_pc vorbis 1.3.7 "-lvorbis -lm" "" ogg
  web_pc vorbisfile 1.3.7 -lvorbisfile "" vorbis
  web_pc vorbisenc 1.3.7 -lvorbisenc "" vorbis
  web_pc kissfft-float 131.1.0 -lkissfft-float "-I\${prefix}/include/kissfft -Dkiss_fft_scalar=float"
}

# pkg-config answers for the libraries built here only, never the build machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

if [ ! -f "$prefix/.complete" ]; then
  if [ ! -f "$deps/src/.complete" ]; then
    say "fetching the sources of libogg, libvorbis and kissfft"
    fetch_debian_sources "$deps" libogg libvorbis kissfft
    touch "$deps/src/.complete"
  fi
  rm -rf "$prefix"
  say "building libogg, libvorbis and kissfft for WebAssembly into $prefix"
  build_dependencies
  ls "$deps"/src/*.dsc | xargs -n1 basename >"$prefix/.complete"
fi

# ---- The bitmaps and the soundtrack, made by the native tools ---------------

say "painting the bitmaps and rendering the soundtrack natively"
if [ -z "${KV_HOST_BUILD_DIR:-}" ]; then
  env -u PKG_CONFIG_LIBDIR cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    >/dev/null
fi
host_targets=(bitmaps soundtrack)
[ "$with_tests" = ON ] && host_targets+=(kv2005-capture)  # the frames the page must match
env -u PKG_CONFIG_LIBDIR cmake --build "$host" -j"$jobs" --target "${host_targets[@]}" >/dev/null

# ---- The show ---------------------------------------------------------------

say "building the show for WebAssembly in $out/module"
emcmake cmake -S "$root" -B "$out/module" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DPKG_CONFIG_ARGN=--static \
  -DKV_HOST_DATA_DIR="$host" "${launcher[@]}" >/dev/null
cmake --build "$out/module" -j"$jobs" --target kv2005-web

# ---- The folder -------------------------------------------------------------

rm -rf "$site"
mkdir -p "$site/datas"
cp "$root"/platform/web/{index.html,boxes.js,audio.js,dialog.js,stage.js,loader.js} \
   "$out/module/app/kv2005.js" "$out/module/app/kv2005.wasm" \
   "$out/module/resources/kv2005-pictures.bin" "$site/"
cp "$host/datas/kv2005-4.ogg" "$site/datas/"
# The sizes into the page, and the single file that plays from disk (kv2005.html).
/usr/bin/python3 "$root/scripts/lib/web_page.py" "$site"
# Copies for hosts that serve precompressed files (the music and the pictures are
# compressed already; the single file is for disks, not hosts).
for f in "$site"/index.html "$site"/*.js "$site"/kv2005.wasm; do
  gzip -9 -n -k "$f"
  brotli -q 11 -k "$f"
done
loaded=(index.html boxes.js audio.js dialog.js stage.js loader.js kv2005.js kv2005.wasm
        kv2005-pictures.bin datas/kv2005-4.ogg)
bytes=0 gzipped=0 brotli=0
for f in "${loaded[@]}"; do
  size=$(stat -c %s "$site/$f")
  bytes=$((bytes + size))
  if [ -f "$site/$f.gz" ]; then
    gzipped=$((gzipped + $(stat -c %s "$site/$f.gz")))
    brotli=$((brotli + $(stat -c %s "$site/$f.br")))
  else
    gzipped=$((gzipped + size))
    brotli=$((brotli + size))
  fi
done
say "$site: the page loads $((bytes / 1024)) KiB; $((gzipped / 1024)) KiB from a host that" \
    "serves the .gz copies, $((brotli / 1024)) KiB with the .br copies"
say "$site/kv2005.html: $(($(stat -c %s "$site/kv2005.html") / 1024)) KiB, plays from disk"
echo "Serve it with:  cd $site && python3 -m http.server 8000   then open http://localhost:8000/"
echo "Or open $site/kv2005.html in a browser: it needs no server."

if [ "$with_tests" = ON ]; then
  say "running the page's tests in headless chromium"
  (cd "$host" && /usr/bin/python3 "$root/tests/web/web_test.py" "$site" "$host/kv2005-capture" "$@")
fi
