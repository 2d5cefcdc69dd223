#!/usr/bin/env bash
# Installs what is missing, checks the format, builds everything with warnings as
# errors, and runs every test headless: unit and offscreen GL tests need no display,
# the end-to-end tests start their own Xvfb.
# Then the same tests again on a second build under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh, in build-asan/). The check that the
# package and the Windows zip are reproducible builds both twice more and runs apart
# (scripts/check-reproducible.sh), to keep this command within CI's half hour.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  [ "$argument" = --help ] && { kv_help "$0" "scripts/test.sh [CTEST OPTIONS]"; exit 0; }
done
kv_check_ctest_arguments test "$@"
# Each part says what it cost, so a slow one shows in CI's log (the README's table).
part_start=$SECONDS
part_done() {
  echo "test.sh: $1 took $((SECONDS - part_start)) s" >&2
  part_start=$SECONDS
}
"$root/scripts/setup.sh"
# The tree keeps one format (.clang-format); a file out of it fails the run.
git -C "$root" ls-files -z '*.c' '*.cpp' '*.h' |
  (cd "$root" && xargs -0 clang-format --dry-run --Werror)
part_done "set-up and format"
# For the prefix /usr, the package's: the tests check the Debian package made from it.
# Through ccache, as the Windows, browser and sanitized builds below.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKV_TESTS=ON -DKV_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$root/build" -j"$(nproc)"
part_done "native build"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
part_done "native tests"
# The Windows build, cross-built and tested under Wine on Xvfb, with the bitmaps and
# the music the native build above has made.
KV_HOST_BUILD_DIR="$root/build" "$root/scripts/build-windows.sh" --tests "$@"
part_done "Windows build and tests"
# The browser build, its page tested in headless chromium against the native capture.
KV_HOST_BUILD_DIR="$root/build" "$root/scripts/build-web.sh" --tests
part_done "browser build and tests"
"$root/scripts/sanitize.sh" "$@"
part_done "sanitized build and tests"
