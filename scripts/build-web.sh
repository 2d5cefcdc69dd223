#!/usr/bin/env bash
# build-web.sh -- builds the show for web browsers with Debian's Emscripten and writes
# build-web/kv2005-web/ (index.html, kv2005.js, kv2005.wasm, datas/kv2005-4.ogg): a
# folder that any static web server can serve. Installs what is missing, builds libogg,
# libvorbis and KissFFT from Debian's source packages once (kept in build-web/deps),
# paints the bitmaps and renders the soundtrack with natively built tools
# (build-web/host, or KV_HOST_BUILD_DIR), then builds the show. Nothing is downloaded
# at build time beyond Debian's packages: none of the toolchain's "ports".
#
#   scripts/build-web.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KV_WEB_BUILD_DIR:-$root/build-web}
deps=$out/deps
prefix=$deps/prefix
host=${KV_HOST_BUILD_DIR:-$out/host}
jobs=${KV_JOBS:-$(nproc)}
site=$out/kv2005-web

say() { echo "build-web: $*" >&2; }

# ---- Packages ---------------------------------------------------------------

packages=(emscripten nodejs dpkg-dev cmake pkg-config python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  say "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

# web_build SOURCE [CMAKE OPTIONS...]: a static WebAssembly build installed into the prefix.
web_build() {
  local source=$1
  shift
  emcmake cmake -S "$source" -B "$source/build-web" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$source/build-web.log" 2>&1
  cmake --build "$source/build-web" -j"$jobs" >>"$source/build-web.log" 2>&1
  cmake --install "$source/build-web" >>"$source/build-web.log" 2>&1
}

# pkg-config answers for the libraries built here only, never the build machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

if [ ! -f "$prefix/.complete" ]; then
  say "fetching the sources of libogg, libvorbis and kissfft"
  fetch_debian_sources "$deps" libogg libvorbis kissfft
  rm -rf "$prefix"
  say "building libogg, libvorbis and kissfft for WebAssembly into $prefix"
  web_build "$(ls -d "$deps"/src/libogg-*/)" -DINSTALL_DOCS=OFF
  web_build "$(ls -d "$deps"/src/libvorbis-*/)"
  web_build "$(ls -d "$deps"/src/kissfft-*/)" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON \
    -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
  ls "$deps"/src/*.dsc | xargs -n1 basename >"$prefix/.complete"
fi

# ---- The bitmaps and the soundtrack, made by the native tools ---------------

say "painting the bitmaps and rendering the soundtrack natively"
if [ -z "${KV_HOST_BUILD_DIR:-}" ]; then
  "$root/scripts/setup.sh"  # what the native tools need
  env -u PKG_CONFIG_LIBDIR cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    >/dev/null
fi
env -u PKG_CONFIG_LIBDIR cmake --build "$host" -j"$jobs" --target bitmaps soundtrack >/dev/null

# ---- The show ---------------------------------------------------------------

say "building the show for WebAssembly in $out/module"
emcmake cmake -S "$root" -B "$out/module" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DPKG_CONFIG_ARGN=--static \
  -DKV_HOST_DATA_DIR="$host" "${launcher[@]}" >/dev/null
cmake --build "$out/module" -j"$jobs" --target kv2005-web

# ---- The folder -------------------------------------------------------------

rm -rf "$site"
mkdir -p "$site/datas"
cp "$root/platform/web/index.html" "$out/module/app/kv2005.js" "$out/module/app/kv2005.wasm" "$site/"
cp "$host/datas/kv2005-4.ogg" "$site/datas/"
bytes=$(find "$site" -type f -exec cat {} + | wc -c)
gzipped=$(for f in "$site"/*.html "$site"/*.js "$site"/*.wasm; do gzip -9c "$f"; done | wc -c)
ogg=$(stat -c %s "$site/datas/kv2005-4.ogg")
say "$site: $((bytes / 1024)) KiB; a host that serves gzip transfers $(((gzipped + ogg) / 1024)) KiB" \
    "(the music is already compressed)"
echo "Serve it with:  cd $site && python3 -m http.server 8000   then open http://localhost:8000/"
