#!/usr/bin/python3
"""web_bench.py -- the show's page in headless chromium (SwiftShader WebGL 2) against
the native show's scenes on Mesa on the same machine, in one run: frames per second
of each scene, the page's start-up from the accepting key press to its first frame,
and what the folder costs to transfer. A benchmark, not a test: it reports, it does
not judge.

  bench/web/web_bench.py SITE [NATIVE_SCENES_BENCH]

SITE is build-web/kv2005-web. NATIVE_SCENES_BENCH is the native build's bench_scenes
(bench/scenes: each scene drawn offscreen on llvmpipe at 800 x 600 and finished); run
from the native build folder, where it finds the music. The page plays the whole show
once, windowed at 800 x 600, and is sampled twice a second."""

import gzip
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
from page import Browser, Server  # noqa: E402

# The scenes by their music-time slots (show/timeline.h).
SCENES = [("intro", 0.0, 27.45), ("cube", 27.45, 41.16), ("picture", 41.16, 58.59),
          ("slideshow", 58.59, 123.45), ("tunnel", 123.45, 1e9)]


def transfer(site):
    raw = packed = 0
    for folder, _, files in os.walk(site):
        for name in files:
            data = open(os.path.join(folder, name), "rb").read()
            raw += len(data)
            # A gzip-serving host compresses the page, the script and the module, not
            # the already compressed music.
            packed += len(data) if name.endswith(".ogg") else len(gzip.compress(data, 6))
    return raw, packed


def page_run(site, until):
    server, browser = Server(site), Browser()
    try:
        browser.open(server.url)
        browser.wait_for("document.querySelectorAll('#kv-dialog .kv-control').length === 18",
                         what="the launch dialog")
        browser.click('#kv-dialog [data-id="1012"]')  # windowed: the canvas at 800 x 600
        browser.enter()
        browser.wait_for("kvPage.startUp().firstFrameAt > 0", timeout=120, what="the first frame")
        startup = browser.run("kvPage.startUp()")
        samples = []
        while True:
            sample = browser.run("[Module._KvMusicSeconds(), kvPage.frameCount(), performance.now()]")
            samples.append(sample)
            if sample[0] >= until or browser.run("document.getElementById('kv-notice')"
                                                 ".style.display === 'block'"):
                break
            time.sleep(0.5)
        return startup["firstFrameAt"] - startup["acceptedAt"], samples
    finally:
        browser.close()
        server.close()


def page_fps(samples):
    """Frames over wall time between consecutive samples, summed per scene."""
    frames = {name: 0 for name, _, _ in SCENES}
    seconds = {name: 0.0 for name, _, _ in SCENES}
    for (m0, f0, t0), (m1, f1, t1) in zip(samples, samples[1:]):
        for name, start, end in SCENES:
            if start <= m0 and m1 < end:
                frames[name] += f1 - f0
                seconds[name] += (t1 - t0) / 1000
    return {name: frames[name] / seconds[name] if seconds[name] else None for name in frames}


def native_fps(bench):
    if not bench:
        return {}
    out = subprocess.run([bench, "--benchmark_filter=Scene/.*/frame/800/600",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True)
    result = {}
    for row in json.loads(out.stdout)["benchmarks"]:
        name = row["name"].split("/")[1]
        milliseconds = row["real_time"]  # manual time, in the benchmark's unit (ms)
        result[name] = 1000.0 / milliseconds
    return result


def main():
    site = os.path.abspath(sys.argv[1])
    bench = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    raw, packed = transfer(site)
    print("folder: %.1f MiB; with gzip from the host: %.1f MiB" % (raw / 2**20, packed / 2**20))
    startup, samples = page_run(site, until=140.0)
    print("start-up, accepting key press to the first frame: %.0f ms" % startup)
    web = page_fps(samples)
    native = native_fps(bench)
    print("%-10s %14s %22s" % ("scene", "page fps", "native fps (llvmpipe)"))
    for name, _, _ in SCENES:
        print("%-10s %14s %22s" % (
            name, "%.1f" % web[name] if web[name] else "-",
            "%.1f" % native[name] if name in native else "-"))


if __name__ == "__main__":
    main()
