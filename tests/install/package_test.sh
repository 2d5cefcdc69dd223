#!/usr/bin/env bash
# package_test.sh -- the Debian package, built from this build with CPack into a fresh
# folder, as Debian checks a package: lintian finds no error and no warning, and the
# copyright file parses as machine-readable. Expects BUILD_DIR and VERSION.
set -u
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/cpack" \
  -D CPACK_OUTPUT_FILE_PREFIX="$work" >"$work/log" 2>&1 || fail "cpack failed: $(cat "$work/log")"
deb=$(ls "$work"/kv2005_"$VERSION"_*.deb 2>/dev/null) || fail "cpack made no kv2005_$VERSION package"

# Informational tags may stay (each is explained in the README's test section); an
# error or a warning fails.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>"$work/said" ||
  fail "lintian: $(cat "$work/lintian" "$work/said")"
grep -E '^[EW]: ' "$work/lintian" && fail "lintian: $(cat "$work/lintian")"

mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
/usr/bin/python3 - "$work/tree/usr/share/doc/kv2005/copyright" <<'PY' || fail "the copyright file"
import sys
from debian.copyright import Copyright
with open(sys.argv[1]) as f:
    copyright = Copyright(f, strict=True)
files = copyright.find_files_paragraph("usr/games/kv2005-capture")
assert files is not None and files.license.synopsis == "Expat", "no licence covers the programs"
PY
# The changelog's last entry is this version: it is written by hand beside project().
zcat "$work/tree/usr/share/doc/kv2005/changelog.gz" >"$work/changelog"
logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$logged" = "$VERSION" ] || fail "the changelog's last entry is $logged, the package $VERSION"
echo "PASS: package"
