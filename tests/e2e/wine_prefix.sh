#!/usr/bin/env bash
# wine_prefix.sh -- makes the Wine prefix the Windows end-to-end tests share, once:
# making one takes a quarter of a minute, so a run reuses it (WINEPREFIX).
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # never offer to install Mono or Gecko
[ -f "$WINEPREFIX/system.reg" ] && exit 0
rm -rf "$WINEPREFIX"
# No display is needed to make it; the tests' own Xvfb is not started yet.
env -u DISPLAY wineboot --init >/dev/null 2>&1
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: no Wine prefix made in $WINEPREFIX" >&2; exit 1; }
echo "PASS: Wine prefix $WINEPREFIX"
