#!/usr/bin/env bash
# Builds the Debian package build/kv2005_<version>_<arch>.deb: installs what is missing,
# configures for the prefix /usr (the package's, which the capture tool compiles in),
# builds, and lets CPack compute the dependencies from the libraries the programs link.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/package.sh"; exit 0 ;;
    *) kv_unknown package "$argument" ;;
  esac
done
"$root/scripts/setup.sh" package
# One build of the tree's package at a time: two CPack runs share their working folders
# and would each leave the other's package damaged. The second waits; the lock is on the
# build folder itself and goes when this script ends, however it ends.
mkdir -p "$root/build"
exec 9<"$root/build"
if ! flock -n 9; then
  echo "package: another package build of this tree is running; waiting for it to end" >&2
  flock 9
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
version=$(sed -n 's/^project(kv2005 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb=$root/build/kv2005_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cpack -G DEB >&2
# Told only once it reads whole: its control, and data that holds the program and
# nothing outside /usr.
contents=$(dpkg-deb --info "$deb" >/dev/null && dpkg-deb --contents "$deb" | awk '{print $6}') ||
  contents=""
if ! grep -qx './usr/games/kv2005' <<<"$contents" || grep -qvE '^\./(usr/.*)?$' <<<"$contents"; then
  echo "package: $deb is not a whole package; it was removed" >&2
  rm -f "$deb"
  exit 1
fi
echo "$deb"
