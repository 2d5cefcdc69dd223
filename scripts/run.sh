#!/usr/bin/env bash
# Installs what is missing, builds, and starts the show from the build folder,
# where its music lies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kv2005
cd "$root/build"
exec ./kv2005
