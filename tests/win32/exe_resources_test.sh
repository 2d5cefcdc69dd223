#!/usr/bin/env bash
# exe_resources_test.sh EXE -- what Explorer and the loader find in kv2005.exe, read on
# the build machine with icoutils and binutils: an icon group, a version resource and a
# manifest beside the bitmaps and the dialog, and a GUI program's subsystem.
set -u
exe=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
listing=$(wrestool -l "$exe") || fail "wrestool cannot read $exe"
count() { grep -c -- "--type=$1 " <<<"$listing"; }
[ "$(count 14)" -ge 1 ] || fail "no icon group: $listing"
[ "$(count 3)" -eq 8 ] || fail "not the 8 icon sizes: $(count 3) icons"
[ "$(count 16)" -eq 1 ] || fail "no version resource"
[ "$(count 24)" -eq 1 ] || fail "no manifest"
[ "$(count 5)" -eq 1 ] || fail "no dialog"
[ "$(count 2)" -eq 21 ] || fail "not the 21 bitmaps: $(count 2)"
# The icon comes out as a Windows icon file holding the 256-pixel picture.
icon=$(mktemp)
wrestool -x --type=group_icon "$exe" >"$icon" 2>/dev/null
icotool -l "$icon" | grep -q -- "--width=256 --height=256" || fail "no 256-pixel icon"
rm -f "$icon"
manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q "PerMonitorV2" <<<"$manifest" || fail "the manifest declares no DPI awareness"
x86_64-w64-mingw32-objdump -p "$exe" | grep -q "Subsystem.*(Windows GUI)" ||
  fail "not a GUI program"
strings -el "$exe" | grep -qx "kv2005" || fail "no product name in the version resource"
echo "PASS: $exe"
