#!/usr/bin/python3
"""web_bench.py -- the show's page in headless chromium (SwiftShader WebGL 2) against
the native show's scenes on Mesa on the same machine, in one run: what the page loads
and how long it takes on a slow line (DevTools' network emulation, 20 Mbit/s and 40 ms
of latency: the first readable paint against a one-line page's, the module in, the
dialog, the first two scenes' pictures and all of them in and unpacked, the music), the first frame of the show cold on a
5 Mbit/s line with 150 ms of latency and on the 20 Mbit/s one, frames per second of each
scene, the page's start-up from the accepting key press to its first frame. A benchmark,
not a test: it reports, it does not judge.

  bench/web/web_bench.py SITE [NATIVE_SCENES_BENCH]
  bench/web/web_bench.py --load-only SITE      only what the page loads, and how fast

SITE is build-web/kv2005-web. NATIVE_SCENES_BENCH is the native build's bench_scenes
(bench/scenes: each scene drawn offscreen on llvmpipe at 800 x 600 and finished); run
from the native build folder, where it finds the music. The page plays the whole show
once, windowed at 800 x 600, and is sampled twice a second."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
from page import Browser, Server  # noqa: E402

# The scenes by their music-time slots (show/timeline.h).
SCENES = [("intro", 0.0, 27.45), ("cube", 27.45, 41.16), ("picture", 41.16, 58.59),
          ("slideshow", 58.59, 123.45), ("tunnel", 123.45, 1e9)]


# What the served page loads: the page, its scripts, the module, the pictures, the music.
LOADED = ["index.html", "boxes.js", "audio.js", "dialog.js", "stage.js", "loader.js",
          "kv2005.js", "kv2005.wasm", "kv2005-pictures.bin", "datas/kv2005-4.ogg"]


def transfer(site):
    """Bytes of what the page loads: as files, and from a host that serves the .gz or
    the .br copies beside them (the music has none: it is compressed already)."""
    sizes = {"files": 0, "gzip": 0, "brotli": 0}
    for name in LOADED:
        path = os.path.join(site, name)
        size = os.path.getsize(path)
        sizes["files"] += size
        for kind, suffix in (("gzip", ".gz"), ("brotli", ".br")):
            sizes[kind] += os.path.getsize(path + suffix) if os.path.exists(path + suffix) else size
    return sizes


def first_paint(browser):
    return browser.run("(() => { const paint = performance.getEntriesByName("
                       "'first-contentful-paint')[0]; return paint ? paint.startTime : null; })()")


def page_load(site, flags=(), megabits=20, latency_ms=40, runs=3):
    """Milliseconds from the navigation to each step of the start-up, on the emulated
    line, the median of a few fresh browsers; and the first paint of a one-line page
    in the same browser on the same line, the floor under the page's own."""
    steps = ("page", "readable", "module", "dialog", "pictures", "picturesAll", "unpack", "music",
             "floor")
    found = {step: [] for step in steps}
    one_line = tempfile.mkdtemp(prefix="kv2005-one-line-")
    with open(os.path.join(one_line, "index.html"), "w") as page:
        page.write("<!doctype html><title>one line</title><p>One line of text.</p>")
    for _ in range(runs):
        server, browser = Server(site), Browser(flags=flags)
        try:
            browser.throttle(megabits, latency_ms)
            browser.open(server.url)
            browser.wait_for("kv.behind && kv.behind.every(part => part.state !== 'loading')"
                             " && kv.timings.dialog && kv.timings.picturesAll", timeout=120,
                             what="the dialog, the pictures and the music")
            timings = browser.run(
                "(() => { const page = performance.getEntriesByType('navigation')[0];"
                " return Object.assign({ page: page ? page.responseEnd : null,"
                " unpack: kv.timings.unpacked - kv.timings.unpackStart }, kv.timings); })()")
            timings["readable"] = first_paint(browser)
            for step in steps[:-1]:
                found[step].append(timings[step])
        finally:
            browser.close()
            server.close()
        server, browser = Server(one_line), Browser(flags=flags)
        try:
            browser.throttle(megabits, latency_ms)
            browser.open(server.url)
            browser.wait_for("performance.getEntriesByName('first-contentful-paint').length > 0",
                             what="the one-line page's paint")
            found["floor"].append(first_paint(browser))
        finally:
            browser.close()
            server.close()
    shutil.rmtree(one_line, ignore_errors=True)
    return {step: sorted(v)[len(v) // 2] for step, v in found.items()}


def first_frame(site, megabits, latency_ms, runs=3):
    """Milliseconds from the navigation to the show's first frame, cold (a fresh browser,
    no cache) on the emulated line, Return pressed the moment the dialog shows: what a
    viewer who starts at once waits. The median of a few runs."""
    found = []
    for _ in range(runs):
        server, browser = Server(site), Browser()
        try:
            browser.throttle(megabits, latency_ms)
            browser.open(server.url)
            browser.wait_for("document.querySelectorAll('#kv-dialog .kv-control').length === 18",
                             timeout=120, what="the launch dialog")
            browser.click('#kv-dialog [data-id="1012"]')  # windowed
            browser.enter()
            browser.wait_for("kvPage.startUp().firstFrameAt > 0", timeout=240, what="the first frame")
            found.append(browser.run("kvPage.startUp().firstFrameAt"))
        finally:
            browser.close()
            server.close()
    return sorted(found)[len(found) // 2]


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
    arguments = sys.argv[1:]
    load_only = "--load-only" in arguments
    arguments = [a for a in arguments if a != "--load-only"]
    site = os.path.abspath(arguments[0])
    bench = os.path.abspath(arguments[1]) if len(arguments) > 1 else None
    sizes = transfer(site)
    print("the page loads %.2f MiB; %.2f MiB from a host serving the .gz copies, %.2f MiB with"
          " the .br copies" % (sizes["files"] / 2**20, sizes["gzip"] / 2**20, sizes["brotli"] / 2**20))
    print("single file for disks: %.2f MiB" % (os.path.getsize(os.path.join(site, "kv2005.html")) / 2**20))
    # Headless chromium composites on SwiftShader, whose start holds every page's first
    # paint for a second or more here; a browser on a machine without a GPU composites
    # in software, which shows what the page itself costs.
    for what, flags in (("the GPU compositor on SwiftShader", ()),
                        ("a software compositor", ("--disable-gpu-compositing",))):
        load = page_load(site, flags)
        print("at 20 Mbit/s and 40 ms with %s, from the navigation (median of 3), ms: the page's"
              " HTML in %.0f, first readable paint %.0f (a one-line page's in this browser: %.0f),"
              " module in %.0f, dialog %.0f, the first two scenes' pictures in and unpacked %.0f,"
              " all of them %.0f (from the bundle's first bytes to its last picture unpacked:"
              " %.0f), music in %.0f"
              % (what, load["page"], load["readable"], load["floor"], load["module"], load["dialog"],
                 load["pictures"], load["picturesAll"], load["unpack"], load["music"]))
    # The goal: 9 s at 5 Mbit/s and 150 ms, 5 s at 20 Mbit/s and 40 ms.
    for megabits, latency_ms in ((5, 150), (20, 40)):
        print("cold, from the navigation to the show's first frame, Return pressed as soon as the"
              " dialog shows, at %d Mbit/s and %d ms (median of 3): %.0f ms"
              % (megabits, latency_ms, first_frame(site, megabits, latency_ms)))
    if load_only:
        return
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
