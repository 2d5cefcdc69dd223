#!/usr/bin/env bash
# Installs what is missing for the show alone (no test tools), builds it, and starts
# it from the build folder, where the build renders its music.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kv2005 soundtrack
cd "$root/build"
exec ./kv2005
