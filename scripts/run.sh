#!/usr/bin/env bash
# Installs what is missing for the show alone (no test tools), builds it, and starts
# it from the build folder, where the build renders its music.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/args.sh
. "$root/scripts/lib/args.sh"
for argument in "$@"; do
  case $argument in
    --help) kv_help "$0" "scripts/run.sh"; exit 0 ;;
    *) kv_unknown run "$argument" ;;
  esac
done
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kv2005 soundtrack
cd "$root/build"
exec ./kv2005
