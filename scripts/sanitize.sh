#!/usr/bin/env bash
# sanitize.sh [CTEST ARGS] -- builds the tree a second time, in build-asan/, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test under them: a
# memory error, a leak or undefined behaviour in our code fails the run. Leaks that the
# system's libraries leave at exit (Mesa, fontconfig, GLib, GTK, SDL, ...) are
# suppressed by library in tests/sanitizers/lsan.supp. scripts/test.sh calls this
# after the normal build's tests.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  [ "$argument" = --help ] && { kv_help "$0" "scripts/sanitize.sh [CTEST OPTIONS]"; exit 0; }
done
kv_check_ctest_arguments sanitize "$@"
build=$root/build-asan
sanitizers="-fsanitize=address,undefined"
flags="$sanitizers -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

# Set here rather than in the tests: the build itself runs sanitized programs (the
# artwork and soundtrack generators, the test discovery), and so do the end-to-end
# tests. Exit codes are left alone so that a test which expects the show's own code
# still sees it when nothing is found.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Everything in the tests' own processes, leaks included (what setup.sh would install
# runs no code of ours and is left to the normal pass).
ctest --output-on-failure -j"$(nproc)" -E '^(e2e|install|setup)\.' "$@"
# The real program, with memory errors and undefined behaviour still fatal but without
# the leak check at exit: LeakSanitizer's tracer cannot always stop the dozen threads
# Mesa, SDL and GTK are winding down when a signal ends the show ("Tracer caught signal
# 11"), and the leaks it would look for are the libraries' own; our code's leaks are
# caught above, in the same code run in-process. The whole show in real time (more than
# two minutes of music) is left to the normal pass: every scene's code runs sanitized
# in the capture and visual tests, the window, dialog and boxes in the other cases.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
  ctest --output-on-failure -j"$(nproc)" -R '^(e2e|install)\.' -E '^e2e\.whole-show$' "$@"
