#!/usr/bin/env bash
# Redraws the visual regression references, tests/visual/references/*.png, from the
# list in tests/visual/references/references.txt (file, music time, and the size and
# frame rate they are drawn at): builds kv2005-capture and the visual test, then runs
# the test in update mode. Look at every picture it lists before committing them.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/refresh-references.sh"; exit 0 ;;
    *) kv_unknown refresh-references "$argument" ;;
  esac
done
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kv2005-capture visual_tests
# In update mode every comparison passes by construction; a failure here is a capture
# that could not be made, and stops the script.
written=$(KV2005_UPDATE_REFERENCES=1 "$build/tests/visual/visual_tests" --gtest_brief=1)
grep '^wrote ' <<<"$written" | sort -u
"$build/tests/visual/visual_tests" --gtest_brief=1
git -C "$root" status --short tests/visual/references
