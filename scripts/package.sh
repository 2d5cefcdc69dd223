#!/usr/bin/env bash
# Builds the Debian package build/kv2005_<version>_<arch>.deb: installs what is missing,
# configures for the prefix /usr (the package's, which the capture tool compiles in),
# builds, and lets CPack compute the dependencies from the libraries the programs link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/package.sh"; exit 0 ;;
    *) kv_unknown package "$argument" ;;
  esac
done
"$root/scripts/setup.sh" package
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
cpack -G DEB
ls "$root"/build/kv2005_*.deb
