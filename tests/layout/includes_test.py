#!/usr/bin/env python3
"""The folders are storeys: an include between two of our folders goes down, never up
or across. The ground floor (resources/, gl1/) includes nothing of another folder;
the portable core reaches a platform only through its contract, platform/platform.h,
since each program links exactly one implementation.

Run with the source root as argument to check the tree; without one, the checker's
own cases run over small fixture trees."""

import os
import re
import sys
import tempfile
import unittest

# Bottom to top. Folders on one storey do not include each other.
STOREYS = [
    ("resources", "gl1"),
    ("platform",),
    ("timing",),
    ("audio",),
    ("render",),
    ("show",),
    ("app", "tools"),
    ("tests", "bench"),
]
STOREY = {folder: level for level, folders in enumerate(STOREYS) for folder in folders}
# Folders whose code may name a platform implementation: the drivers that pick one.
DRIVERS = {"platform", "tools", "tests", "bench"}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def faults(root):
    """Every include in the tree at root that runs up, across, or past the contract."""
    found = []
    for top in sorted(STOREY):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                where = os.path.relpath(path, root)
                for target in INCLUDE.findall(text):
                    fault = judge(top, target)
                    if fault:
                        found.append(f"{where}: #include \"{target}\": {fault}")
    return found


def judge(top, target):
    parts = target.split("/")
    # A bare name is a neighbour in the same folder (the generators' own headers).
    if len(parts) == 1 or parts[0] == top:
        return None
    other = parts[0]
    if other not in STOREY:
        return None
    if STOREY[other] > STOREY[top]:
        return f"{top}/ includes {other}/, which stands above it"
    if STOREY[other] == STOREY[top]:
        return f"{top}/ and {other}/ stand side by side"
    if other == "platform" and top not in DRIVERS and target != "platform/platform.h":
        return "the core reaches a platform through platform/platform.h only"
    return None


class Fixtures(unittest.TestCase):
    CASES = [
        # (file, include, fault expected)
        ("render/a.cpp", "platform/platform.h", False),
        ("render/a.cpp", "gl1/gl1.h", False),
        ("platform/headless/a.cpp", "gl1/gl1.h", False),
        ("platform/web/a.cpp", "render/gl1/gl1.h", True),
        ("gl1/a.cpp", "resources/bitmap_ids.h", True),
        ("resources/a.h", "gl1/gl1.h", True),
        ("show/a.cpp", "platform/headless/headless.h", True),
        ("tools/capture/a.cpp", "platform/headless/headless.h", False),
        ("audio/a.cpp", "render/gl.h", True),
        ("show/a.cpp", "app/program.h", True),
        ("app/a.cpp", "tools/capture/png_file.h", True),
        ("tests/a.cpp", "bench/support/bench_support.h", True),
        ("tests/a.cpp", "tools/capture/png_file.h", False),
        ("tools/artwork/a.cpp", "image.h", False),
        ("show/a.cpp", "show/timeline.h", False),
    ]

    def test_each_include_is_judged_by_its_storeys(self):
        for where, target, expected in self.CASES:
            with self.subTest(where=where, target=target), tempfile.TemporaryDirectory() as root:
                path = os.path.join(root, where)
                os.makedirs(os.path.dirname(path))
                with open(path, "w", encoding="utf-8") as source:
                    source.write(f'#include <vector>\n#include "{target}"\n')
                self.assertEqual(bool(faults(root)), expected, faults(root))

    def test_a_commented_or_system_include_is_not_ours(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "gl1"))
            with open(os.path.join(root, "gl1", "a.h"), "w", encoding="utf-8") as source:
                source.write('#include <GLES3/gl3.h>\n// render/gl.h includes "gl1/gl1.h"\n')
            self.assertEqual(faults(root), [])


def main():
    if len(sys.argv) == 2:
        found = faults(sys.argv[1])
        for line in found:
            print(line, file=sys.stderr)
        return 1 if found else 0
    return 0 if unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
