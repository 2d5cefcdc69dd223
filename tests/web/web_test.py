#!/usr/bin/python3
"""web_test.py -- the show's page in real browsers (Debian's chromium, headless, and
firefox-esr, both with software WebGL 2): the launch dialog built from the control
table, its Return and Escape, the message boxes, the show's frames against the native
capture, the music clock against the wall clock, and the end of the show; the page on
a slow line, from disk (the folder and the single file), with a damaged module or
music, and on a phone's screen.

  tests/web/web_test.py SITE CAPTURE [CASE...]

SITE is build-web/kv2005-web; CAPTURE the native build's kv2005-capture, run from its
folder, where it finds the music. Each case opens a fresh page in a fresh browser.
Every case runs in chromium (class Chromium); Firefox (class Firefox) runs the cases
that differ between engines: the dialog, the single file and the folder from disk, a
damaged module, the music's failure, and the show starting and playing in time."""

import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page import Browser, Firefox as FirefoxBrowser, Quiet, Server  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SITE = CAPTURE = None
ARTIFACTS = os.environ.get("KV_WEB_ARTIFACTS") or tempfile.mkdtemp(prefix="kv2005-web-")

# Kinds in the order of ControlKind; WS_* bits as in resources/dialog_types.h.
KINDS = ["PushButton", "RadioButton", "CheckBox", "GroupBox", "Label", "Bitmap"]
WS_DISABLED, WS_TABSTOP = 0x08000000, 0x00010000


def control_table():
    """The launch dialog's rows as the header states them: (id, kind, style, text)."""
    with open(os.path.join(ROOT, "resources", "dialog_template.h")) as header:
        text = header.read()
    with open(os.path.join(ROOT, "resources", "dialog_types.h")) as header:
        types = header.read()
    ids = {m[0]: int(m[1]) for m in re.findall(r"constexpr int (IDC_\w+) = (\d+);", text)}
    styles = {m[0]: int(m[1], 16) for m in re.findall(
        r"constexpr uint32_t (\w+) = 0x([0-9A-Fa-f]+);", types)}
    rows = []
    # The fifth field is the bitmap: 0, or its name from resources/bitmap_ids.h.
    for m in re.finditer(r'\{(-?\w+), (\w+), ([\w |]+), "([^"]*)", (\w+),', text):
        ident = int(m[1]) if m[1].lstrip("-").isdigit() else ids[m[1]]
        style = 0
        for flag in m[3].split("|"):
            style |= styles[flag.strip()]
        rows.append((ident, m[2], style, m[4]))
    return rows


def image_difference(a, b):
    """Mean absolute difference of two pictures of one size, 0 to 255 per channel, with
    ImageMagick's compare; and the share of pixels that differ by more than 10 %."""
    mae = subprocess.run(["compare", "-metric", "MAE", a, b, "null:"],
                         capture_output=True, text=True).stderr
    mean = float(re.search(r"\(([\d.e-]+)\)", mae)[1]) * 255
    far = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"],
                         capture_output=True, text=True).stderr
    pixels = int(subprocess.run(["identify", "-format", "%[fx:w*h]", a],
                                capture_output=True, text=True).stdout)
    return mean, float(far.split()[0]) / pixels


def site_copy(change):
    """A copy of the page's folder, changed by change(folder): a damaged module or
    music, as a host might serve them."""
    folder = tempfile.mkdtemp(prefix="kv2005-site-")
    shutil.rmtree(folder)
    shutil.copytree(SITE, folder)
    change(folder)
    return folder


def cut_in_half(path):
    with open(path, "rb") as whole:
        data = whole.read()
    with open(path, "wb") as half:
        half.write(data[:len(data) // 2])


def bundle_ids(folder):
    """The ids in the picture bundle's table, in its order."""
    with open(os.path.join(folder, "kv2005-pictures.bin"), "rb") as bundle:
        data = bundle.read()
    count = struct.unpack_from("<I", data, 4)[0]
    return [struct.unpack_from("<I", data, 8 + 8 * i)[0] for i in range(count)]


def rename_last_picture(path, new_id):
    """The bundle with its last picture filed under another id: whole, but lacking one
    picture the show needs."""
    with open(path, "rb") as whole:
        data = bytearray(whole.read())
    count = struct.unpack_from("<I", data, 4)[0]
    struct.pack_into("<I", data, 8 + 8 * (count - 1), new_id)
    with open(path, "wb") as out:
        out.write(data)


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def shorten_ogg(path, seconds):
    """The music cut after the first page past `seconds` that ends on a whole packet,
    that page marked as the stream's last: a whole, valid and short Ogg Vorbis file."""
    with open(path, "rb") as whole:
        data = bytearray(whole.read())
    at, rate = 0, None
    while at < len(data):
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        if rate is None and data[at + 27 + segments:at + 27 + segments + 7] == b"\x01vorbis":
            rate = int.from_bytes(data[at + 27 + segments + 12:at + 27 + segments + 16], "little")
        granule = int.from_bytes(data[at + 6:at + 14], "little", signed=True)
        # The page must end with a whole packet (its last lacing value under 255).
        if rate and granule > seconds * rate and data[at + 26 + segments] < 255:
            page = bytearray(data[at:at + size])
            page[5] |= 4
            page[22:26] = b"\0\0\0\0"
            page[22:26] = ogg_crc(page).to_bytes(4, "little")
            with open(path, "wb") as short:
                short.write(data[:at] + page)
            return
        at += size
    raise AssertionError("the music is shorter than %s s" % seconds)


class HeldBack(Quiet):
    """Serves one file only once the test lets it go; every other file at once."""
    held = None
    release = None

    def do_GET(self):
        if self.path.lstrip("/").split("?")[0] == self.held:
            self.release.wait(120)
        super().do_GET()


class Missing(Quiet):
    """Answers 404 for one file, as a site missing it does."""
    missing = None

    def do_GET(self):
        if self.path.lstrip("/").split("?")[0] == self.missing:
            self.send_error(404, "Not Found")
        else:
            super().do_GET()


class Trickle(Quiet):
    """Serves one file a little at a time (4 KiB every 0.2 s: the show's first pictures
    take half a minute), as a slow line does, and notes when the browser drops it;
    every other file at once."""
    slow = None
    dropped = None

    def do_GET(self):
        if self.path.lstrip("/").split("?")[0] != self.slow:
            return super().do_GET()
        with open(os.path.join(self.directory, self.slow), "rb") as data:
            content = data.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        try:
            for at in range(0, len(content), 4096):
                self.wfile.write(content[at:at + 4096])
                self.wfile.flush()
                time.sleep(0.2)
        except (BrokenPipeError, ConnectionResetError):
            self.dropped.set()


class PartHeld(Quiet):
    """Serves the pictures' bundle up to `cut` bytes at once, then a dribble (1 KiB every
    2 s, so that the page's stall limit is not reached) and the rest once the test lets
    it go, as a line still bringing the later pictures does; every other file at once."""
    cut = 0
    release = None

    def do_GET(self):
        if self.path.lstrip("/").split("?")[0] != "kv2005-pictures.bin":
            return super().do_GET()
        with open(os.path.join(self.directory, "kv2005-pictures.bin"), "rb") as data:
            content = data.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        try:
            at = self.cut
            self.wfile.write(content[:at])
            self.wfile.flush()
            deadline = time.monotonic() + 180
            while not self.release.wait(2) and time.monotonic() < deadline:
                self.wfile.write(content[at:at + 1024])
                self.wfile.flush()
                at += 1024
            self.wfile.write(content[at:])
        except (BrokenPipeError, ConnectionResetError):
            pass


def bundle_offset(path, wanted):
    """Where the packed picture `wanted` begins in the bundle, by the bundle's table."""
    with open(path, "rb") as data:
        bundle = data.read()
    count = int.from_bytes(bundle[4:8], "little")
    at = 8 + 8 * count
    for i in range(count):
        entry = bundle[8 + 8 * i:16 + 8 * i]
        if int.from_bytes(entry[:4], "little") == wanted:
            return at
        at += int.from_bytes(entry[4:], "little")
    raise AssertionError("picture %d is not in the bundle" % wanted)


NOTICE_SHOWN = "document.getElementById('kv-notice').style.display === 'block'"
DIALOG_SHOWN = "document.querySelectorAll('#kv-dialog .kv-control').length === 18"


class PageCases:
    """The cases, run by each browser's class below."""
    Browser = Browser

    # Firefox takes seconds to start on its Xvfb screen: its cases share one browser,
    # each on a fresh page with the events of the cases before it dropped.
    shared = None

    @classmethod
    def setUpClass(cls):
        if cls.Browser is FirefoxBrowser:
            cls.shared = cls.Browser(os.path.join(ARTIFACTS, "firefox.log"))

    @classmethod
    def tearDownClass(cls):
        if cls.shared:
            cls.shared.close()
            cls.shared = None

    def setUp(self):
        self.server = None
        self.folders = []
        if self.shared:
            self.browser = self.shared
            self.browser.open("about:blank")
            self.browser.pump()
            self.browser.events = []
        else:
            self.browser = self.Browser(os.path.join(
                ARTIFACTS, self.id().split(".")[-1] + "." + self.Browser.name + ".log"))

    def tearDown(self):
        if not self.shared:
            self.browser.close()
        if self.server:
            self.server.close()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def serve(self, folder=None, handler=Quiet):
        if self.server:
            self.server.close()
        self.server = Server(folder or SITE, handler)
        return self.server.url

    def copy(self, change):
        folder = site_copy(change)
        self.folders.append(folder)
        return folder

    def load(self, before_load=None, url=None):
        self.browser.open(url or self.serve(), before_load)
        self.browser.wait_for(DIALOG_SHOWN, what="the launch dialog")

    def shot(self, name, selector=None):
        return self.browser.screenshot(
            os.path.join(ARTIFACTS, name + "." + self.Browser.name + ".png"), selector)

    def status_lines(self):
        return self.browser.run("[...document.querySelectorAll('#kv-status p')]"
                                ".filter(p => !p.hidden).map(p => p.textContent)")

    def music(self):
        return self.browser.run("Module._KvMusicSeconds()")

    def notice(self):
        return self.browser.run("document.getElementById('kv-notice').style.display === 'block' &&"
                                " [document.getElementById('kv-notice-text').textContent,"
                                "  document.getElementById('kv-again').textContent]")

    def start_windowed(self):
        self.browser.click('#kv-dialog [data-id="1012"]')  # full screen off
        self.browser.enter()
        self.browser.wait_for("getComputedStyle(document.getElementById('kv-canvas')).display"
                              " === 'block'", what="the canvas")
        self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")

    def box(self):
        return self.browser.run("(() => { const b = document.querySelector('.kv-box'); return b &&"
                                " [b.querySelector('.kv-title').textContent,"
                                "  b.querySelector('.kv-text').textContent,"
                                "  [...b.querySelectorAll('button')].map(x => x.textContent),"
                                "  !!b.querySelector('svg')]; })()")

    def test_dialog_is_the_control_table(self):
        self.load()
        self.shot("dialog", "#kv-dialog")
        self.assertEqual(self.browser.errors(), [])
        shown = self.browser.run(
            "[...document.querySelectorAll('#kv-dialog .kv-control')].map(e => {"
            " const i = e.querySelector('input') || e; return [+e.dataset.id, e.className,"
            " e.textContent, !!i.disabled, !!i.checked, i.tabIndex,"
            " e.getBoundingClientRect().width]; })")
        table = control_table()
        self.assertEqual(len(shown), 18)
        for (ident, kind, style, text), (shown_id, classes, shown_text, disabled, _, _, width) in \
                zip(table, shown):
            self.assertEqual(shown_id, ident)
            self.assertIn("kv-" + ["push", "radio", "check", "group", "label", "bitmap"][
                KINDS.index(kind)], classes)
            if kind in ("PushButton", "GroupBox", "Label", "RadioButton", "CheckBox"):
                self.assertEqual(shown_text, text)
            self.assertEqual(disabled, bool(style & WS_DISABLED), ident)
            self.assertGreater(width, 0)
        checked = sorted(s[0] for s in shown if s[4])
        self.assertEqual(checked, [1006, 1011, 1012, 1014, 1015])
        # Tab order: the table's tab stops that can take the focus, in its order.
        tab_stops = [r[0] for r in table if r[2] & WS_TABSTOP and not r[2] & WS_DISABLED]
        self.assertEqual([s[0] for s in shown if s[5] == 0 and not s[3]], tab_stops)
        self.assertEqual(self.browser.run("document.querySelector('#kv-dialog .kv-title').textContent"),
                         "Korvale 2005 Viviro by Vesko")
        # On a large screen the dialog keeps its own layout and size, laid out for no finger.
        self.assertFalse(self.browser.run("document.getElementById('kv-dialog').classList"
                                          ".contains('kv-fingers')"))
        self.assertEqual(self.browser.run("getComputedStyle(document.querySelector('#kv-dialog"
                                          " [data-id=\"1\"]')).position"), "absolute")
        self.assertGreater(self.browser.run("document.querySelector('.kv-bitmap').naturalWidth"), 100)
        self.assertEqual(self.browser.run("document.activeElement.dataset.id"), "1")
        # Both test browsers draw in software: the line under the dialog says so.
        self.assertTrue(any("without the graphics card" in line for line in self.status_lines()),
                        self.status_lines())

    def test_escape_cancels_before_anything_opens(self):
        self.load()
        self.browser.escape()
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.notice(), ["The show was not started.", "Start again"])
        self.assertFalse(self.browser.run("!!document.getElementById('kv-dialog')"))
        self.assertEqual(self.browser.run("getComputedStyle(document.getElementById('kv-canvas')).display"),
                         "none")
        self.shot("not-started")
        self.assertEqual(self.browser.errors(), [])

    def test_without_webgl2_the_page_says_so(self):
        self.browser.open(self.serve(), "HTMLCanvasElement.prototype.getContext = (get =>"
                          " function (kind, ...rest) { return kind === 'webgl2' ? null :"
                          " get.call(this, kind, ...rest); })(HTMLCanvasElement.prototype.getContext);")
        self.browser.wait_for(NOTICE_SHOWN)
        # What to switch on, not which browser to use instead.
        said = self.notice()[0]
        self.assertIn("WebGL 2", said)
        self.assertIn("hardware acceleration", said)
        self.assertNotRegex(said, "Chrome|Firefox|Edge|Safari")
        self.assertFalse(self.browser.run("!!document.getElementById('kv-dialog') ||"
                                          " typeof Module === 'object'"))
        self.assertEqual(self.browser.errors(), [])

    def test_sixteen_bits_warns_then_plays(self):
        self.load()
        self.browser.click('#kv-dialog [data-id="1010"]')
        self.browser.click('#kv-dialog [data-id="1012"]')
        self.browser.enter()
        self.browser.wait_for("!!document.querySelector('.kv-box')", what="the 16 bpp box")
        self.assertEqual(self.box(), ["16 bpp sucks hard", "16 bpp selected... which means... oh well...",
                                      ["OK"], True])
        self.browser.enter()
        self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
        self.assertEqual(self.browser.errors(), [])

    def test_refused_full_screen_asks(self):
        # The browser refuses full screen (as one may for a frame or by policy): the
        # refused-mode question, then each answer's outcome.
        refuse = ("Element.prototype.requestFullscreen = function () {"
                  " return Promise.reject(new TypeError('refused')); };")
        for answer, outcome in (("No", "ended"), ("Yes", "windowed")):
            with self.subTest(answer=answer):
                self.load(refuse)
                self.browser.enter()
                self.browser.wait_for("!!document.querySelector('.kv-box')", what="the question")
                # The page's copy of the show's box: a browser refused, not a video card.
                self.assertEqual(self.box(), [
                    "Jovo GL", "Damn the requested fullscreen mode is not allowed by\n"
                    "this browser. Use windowed mode perhaps ?", ["Yes", "No"], True])
                if answer == "No":
                    self.browser.escape()
                    self.browser.wait_for("document.querySelector('.kv-box .kv-text') &&"
                                          " document.querySelector('.kv-box .kv-text').textContent"
                                          " === 'Program Will Now Close.'")
                    self.shot("refused-close")
                    self.browser.enter()
                    self.browser.wait_for(NOTICE_SHOWN)
                    self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
                else:
                    self.browser.enter()
                    self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
                    self.assertFalse(self.browser.run("!!document.fullscreenElement"))
                self.assertEqual(self.browser.errors(), [])

    def test_full_screen_run_ends_when_full_screen_is_left(self):
        # Full screen is checked by default: the accepting key press asks for it, the
        # canvas keeps its size and is scaled to the screen, and leaving full screen (the
        # browser's own Escape does it) is closing the window.
        self.load()
        self.browser.enter()
        self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
        self.assertEqual(self.browser.run("document.fullscreenElement && document.fullscreenElement.id"),
                         "kv-stage")
        self.assertEqual(self.browser.run(
            "(() => { const c = document.getElementById('kv-canvas'), r = c.getBoundingClientRect();"
            " return [c.width, c.height, r.width === innerWidth || r.height === innerHeight]; })()"),
            [800, 600, True])
        self.browser.run("document.exitFullscreen()")
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
        self.assertEqual(self.browser.errors(), [])

    def test_show_plays_in_time_waits_for_a_late_picture_and_matches_the_capture(self):
        # One run of the show (it takes a minute to reach the pictures), on a line that
        # brings the intro's and the cube's pictures at once and the picture scenes' only
        # when the test lets them go: the show starts without them, the music clock
        # follows the wall clock, the show holds before the first picture scene with a
        # line over the canvas, goes on once they are in, its frames match the native
        # capture's, Escape ends it.
        #
        # The picture scenes are drawn from the music clock alone, so a frame the page
        # drew at music time t is the capture's frame at t. (The other scenes also turn
        # with the animation clock, which starts at the page's own start-up.) Tolerance:
        # a mean difference of 3 levels in 255 and at most 2 % of the pixels off by more
        # than 10 %: SwiftShader and llvmpipe filter and round differently (measured:
        # 0.2 levels, no pixel that far off); a wrong picture, fade or layout is far past it.
        # A picture drawn black (or as no texture) is far past it too.
        harbour, party_hall, pictures_at = 198, 138, 41.16  # resources/bitmap_ids.h, show/timeline.h
        PartHeld.cut = bundle_offset(os.path.join(SITE, "kv2005-pictures.bin"), harbour)
        PartHeld.release = threading.Event()
        try:
            self.load(url=self.serve(handler=PartHeld))
            self.start_windowed()
            self.assertGreater(self.browser.run("kvPage.startUp().firstFrameAt"), 0)
            awaited = self.browser.run("kv.picturesAwaited(1e9)")
            self.assertIn(harbour, awaited)
            self.assertIn(party_hall, awaited)
            self.assertEqual(self.browser.run("kv.picturesAwaited(%f)" % (pictures_at - 0.01)), [])
            self.assertEqual(self.browser.run("[document.getElementById('kv-canvas').width,"
                                              " document.getElementById('kv-canvas').height]"),
                             [800, 600])
            # The clock read as the frames read it, between frames: 0.1 s over 6 s is two
            # readings' round trips to the page; a clock 2 % fast or slow is past it.
            heard = "Module._KvHeardSeconds()"
            wall0, music0 = time.monotonic(), self.browser.run(heard)
            time.sleep(6)
            wall1, music1 = time.monotonic(), self.browser.run(heard)
            print("web tests: music %.3f s in %.3f s of wall time" % (music1 - music0, wall1 - wall0),
                  file=sys.stderr)
            self.assertAlmostEqual(music1 - music0, wall1 - wall0, delta=0.1)
            self.shot("show")
            # Held: the music and the frames stand still short of the picture scene, and
            # the line says why.
            self.browser.wait_for("kv.timings.heldAt > 0", timeout=pictures_at + 30,
                                  what="the show held for the pictures")
            held = self.browser.run("[Module._KvMusicSeconds(), %s, kvPage.frameCount()]" % heard)
            time.sleep(2)
            still = self.browser.run("[Module._KvMusicSeconds(), %s, kvPage.frameCount()]" % heard)
            self.assertLess(held[0], pictures_at)
            self.assertEqual(still[0], held[0])
            self.assertAlmostEqual(still[1], held[1], delta=0.01)
            self.assertGreater(still[2], held[2])  # the page still turns: Escape would work
            self.assertEqual(self.browser.run(
                "(() => { const line = document.getElementById('kv-loading');"
                " return [getComputedStyle(line).display, line.textContent]; })()"),
                ["block", "Loading the pictures\u2026"])
            self.shot("held-for-pictures")
        finally:
            PartHeld.release.set()
        self.browser.wait_for("getComputedStyle(document.getElementById('kv-loading')).display"
                              " === 'none'", what="the line gone")
        shots = []
        for wanted in (44.0, 62.0):
            self.browser.wait_for("Module._KvMusicSeconds() > %f" % wanted, timeout=wanted + 60,
                                  what="music time %.1f" % wanted)
            self.browser.run("kvPage.holdFrames()")
            shown = self.music()
            shots.append((shown, self.shot("page-%.3f" % shown, "#kv-canvas")))
            self.browser.run("kvPage.releaseFrames()")
        self.browser.escape()
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
        self.shot("ended")
        self.assertEqual(self.browser.errors(), [])
        stills = os.path.join(ARTIFACTS, "native")
        subprocess.run([CAPTURE, "--fps", "1000", "--png", stills, "--stills",
                        ",".join("%.3f" % shown for shown, _ in shots)],
                       check=True, capture_output=True)
        for shown, page in shots:
            native = os.path.join(stills, "%.3f.png" % shown)
            mean, far = image_difference(page, native)
            print("web tests: %.3f s: mean difference %.2f, %.2f %% of pixels far off"
                  % (shown, mean, 100 * far), file=sys.stderr)
            self.assertLess(mean, 3.0, native)
            self.assertLess(far, 0.02, native)


    def test_slow_module_shows_the_title_and_counts_the_bytes(self):
        HeldBack.held, HeldBack.release = "kv2005.wasm", threading.Event()
        try:
            self.browser.open(self.serve(handler=HeldBack))
            self.browser.wait_for("/ of [\\d.]+ MiB/.test(document.getElementById("
                                  "'kv-progress-text').textContent)", what="the bytes counted")
            self.assertEqual(self.browser.run(
                "[document.querySelector('#kv-welcome h1').textContent,"
                " document.getElementById('kv-welcome').hidden, !!document.getElementById('kv-dialog')]"),
                ["Korvale 2005 Viviro by Vesko", False, False])
            share = self.browser.run("document.getElementById('kv-progress').value")
            self.assertTrue(0 < share < 1, share)
            self.shot("loading")
        finally:
            HeldBack.release.set()
        self.browser.wait_for(DIALOG_SHOWN, what="the launch dialog")
        self.assertTrue(self.browser.run("document.getElementById('kv-welcome').hidden"))
        self.assertEqual(self.browser.errors(), [])

    def test_pictures_and_music_load_behind_the_dialog_and_start_waits_for_them(self):
        for held, words in (("datas/kv2005-4.ogg", "the music"),
                            ("kv2005-pictures.bin", "the pictures")):
            with self.subTest(held):
                HeldBack.held, HeldBack.release = held, threading.Event()
                try:
                    self.load(url=self.serve(handler=HeldBack))
                    self.assertTrue(any(line.startswith("Loading") and words in line
                                        for line in self.status_lines()), self.status_lines())
                    self.browser.click('#kv-dialog [data-id="1012"]')  # full screen off
                    self.browser.enter()
                    self.browser.wait_for("document.querySelector('#kv-dialog [data-id=\"1\"]')"
                                          ".disabled", what="the dialog held")
                    self.assertTrue(any(line.startswith("Starting as soon as") and words in line
                                        for line in self.status_lines()), self.status_lines())
                    self.assertEqual(self.browser.run(
                        "getComputedStyle(document.getElementById('kv-canvas')).display"), "none")
                finally:
                    HeldBack.release.set()
                self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
                self.assertEqual(self.browser.errors(), [])

    def test_what_cannot_come_is_said_before_start(self):
        cut_music = self.copy(lambda f: cut_in_half(os.path.join(f, "datas", "kv2005-4.ogg")))
        cut_pictures = self.copy(lambda f: cut_in_half(os.path.join(f, "kv2005-pictures.bin")))
        lacking = self.copy(lambda f: rename_last_picture(os.path.join(f, "kv2005-pictures.bin"),
                                                          999))
        lacked = bundle_ids(SITE)[-1]
        for what, folder, missing, said in (
                ("music-missing", SITE, "datas/kv2005-4.ogg",
                 "The music (datas/kv2005-4.ogg) could not be loaded from the site (HTTP 404"),
                ("music-cut", cut_music, None,
                 "The music file (datas/kv2005-4.ogg) is damaged: it is cut short"),
                ("pictures-missing", SITE, "kv2005-pictures.bin",
                 "pictures (kv2005-pictures.bin) could not be loaded from the site (HTTP 404"),
                ("pictures-cut", cut_pictures, None,
                 "pictures (kv2005-pictures.bin) are damaged: it is cut short"),
                ("pictures-lacking-one", lacking, None,
                 "pictures (kv2005-pictures.bin) are damaged: picture %d is missing from it"
                 % lacked)):
            with self.subTest(what):
                Missing.missing = missing
                self.load(url=self.serve(folder, Missing))
                self.browser.wait_for("[...document.querySelectorAll('#kv-status p')].some("
                                      "p => p.textContent.includes(%r))" % said, what="the failure")
                self.shot(what)
                self.browser.enter()
                self.browser.wait_for("!!document.querySelector('.kv-box')", what="the box")
                self.assertIn(said, self.browser.run("document.querySelector('.kv-box .kv-text')"
                                                     ".textContent"))
                self.browser.enter()
                self.browser.wait_for(NOTICE_SHOWN)
                self.assertEqual(self.notice(), ["The show was not started.", "Start again"])

    def test_folder_page_from_disk_says_what_to_do(self):
        self.browser.open("file://" + os.path.join(SITE, "index.html"))
        self.browser.wait_for(NOTICE_SHOWN)
        said = self.notice()[0]
        self.assertIn("kv2005.html", said)
        self.assertIn("web server", said)
        self.shot("folder-from-disk")

    def test_damaged_module_says_so(self):
        for name in ("kv2005.wasm", "kv2005.js"):
            with self.subTest(name):
                folder = self.copy(lambda f: cut_in_half(os.path.join(f, name)))
                self.browser.open(self.serve(folder))
                self.browser.wait_for(NOTICE_SHOWN)
                self.assertIn("module is damaged", self.notice()[0])
                self.assertFalse(self.browser.run("!!document.getElementById('kv-dialog')"))
        self.shot("damaged-module")

    def test_single_file_plays_from_disk(self):
        # No server at all: everything comes from the one file.
        self.browser.open("file://" + os.path.join(SITE, "kv2005.html"))
        self.browser.wait_for(DIALOG_SHOWN, timeout=120, what="the launch dialog")
        self.browser.wait_for("kv.behind.every(part => part.state === 'ready')",
                              what="the pictures and the music")
        self.shot("single-file")
        self.assertEqual(self.browser.errors(), [])
        if self.Browser.name == "chromium":
            self.start_windowed()
            self.browser.escape()
            self.browser.wait_for(NOTICE_SHOWN)
            self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
            self.assertEqual(self.browser.errors(), [])

    def test_phone_fits_the_picture_and_offers_a_way_out(self):
        # A phone's browser with no element full screen (every iPhone's): full screen is
        # the page filling the viewport, asked nothing; the picture fits at 4:3.
        no_fullscreen = ("Element.prototype.requestFullscreen = undefined;"
                         " Object.defineProperty(Document.prototype, 'fullscreenEnabled',"
                         " { get: () => false });")
        for width, height in ((390, 844), (844, 390)):
            with self.subTest(size="%dx%d" % (width, height)):
                self.browser.phone(width, height)
                self.load(no_fullscreen)
                self.shot("phone-dialog-%dx%d" % (width, height))
                self.browser.tap('#kv-dialog [data-id="1"]')
                self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
                self.assertFalse(self.browser.run("!!document.querySelector('.kv-box')"))
                x, y, w, h, view_w, view_h = self.browser.run(
                    "(() => { const r = document.getElementById('kv-canvas').getBoundingClientRect();"
                    " return [r.x, r.y, r.width, r.height, innerWidth, innerHeight]; })()")
                self.assertEqual([view_w, view_h], [width, height])
                self.assertGreaterEqual(x, -0.5)
                self.assertGreaterEqual(y, -0.5)
                self.assertLessEqual(x + w, view_w + 0.5)
                self.assertLessEqual(y + h, view_h + 0.5)
                self.assertAlmostEqual(w / h, 4 / 3, delta=0.01)
                self.assertTrue(abs(w - view_w) < 1 or abs(h - view_h) < 1, (w, h))
                self.shot("phone-show-%dx%d" % (width, height))
                self.browser.tap("#kv-canvas")
                self.browser.wait_for("!document.getElementById('kv-leave').hidden",
                                      what="the way out")
                self.assertEqual(self.browser.run("document.getElementById('kv-leave').textContent"),
                                 "Leave the show")
                self.shot("phone-leave-%dx%d" % (width, height))
                self.browser.tap("#kv-leave")
                self.browser.wait_for(NOTICE_SHOWN)
                self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
                self.assertEqual(self.browser.errors(), [])

    def test_end_of_the_music_hints_how_to_leave(self):
        # A whole music file of three seconds: its end comes soon, the show stays.
        folder = self.copy(lambda f: shorten_ogg(os.path.join(f, "datas", "kv2005-4.ogg"), 3.0))
        self.load(url=self.serve(folder))
        self.start_windowed()
        self.assertTrue(self.browser.run("document.getElementById('kv-end-hint').hidden"))
        self.browser.wait_for("!document.getElementById('kv-end-hint').hidden", what="the hint")
        self.assertIn("Escape", self.browser.run("document.getElementById('kv-end-hint').textContent"))
        # The clock reaches the music's very end, though the page mixes ahead of the speaker.
        self.assertAlmostEqual(self.browser.run("Module._KvHeardSeconds()"), 3.287, delta=0.03)
        frames = self.browser.run("kvPage.frameCount()")
        self.browser.wait_for("kvPage.frameCount() > %d" % (frames + 5), what="frames after the end")
        self.assertEqual(self.browser.run("getComputedStyle(document.getElementById('kv-canvas'))"
                                          ".display"), "block")
        self.shot("music-ended")
        self.browser.escape()
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
        self.assertEqual(self.browser.errors(), [])

    def test_sound_that_never_starts_is_told(self):
        # A machine with no working sound output: the context never resumes. Within the
        # limit the page says so in a box worded for a page, and the show ends as it does
        # on the desktop without a sound device.
        never = ("Object.defineProperty(BaseAudioContext.prototype, 'state',"
                 " { get: () => 'suspended' });"
                 " AudioContext.prototype.resume = () => new Promise(() => {});")
        self.load(never)
        self.browser.click('#kv-dialog [data-id="1012"]')  # full screen off
        self.browser.enter()
        self.browser.wait_for("!!document.querySelector('.kv-box')", timeout=30, what="the box")
        title, text, buttons, icon = self.box()
        self.assertEqual([title, buttons, icon], ["ERROR", ["OK"], True])
        self.assertTrue(text.startswith("The sound could not start (the browser did not start"
                                        " the sound within 4 seconds)"), text)
        self.assertIn("reload the page", text)
        self.assertNotIn("program", text)
        self.shot("no-sound")
        self.browser.enter()
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
        self.assertEqual(self.browser.errors(), [])

    def test_start_can_be_taken_back_while_it_waits(self):
        # The pictures come slowly; Start waits for them, the line under the dialog
        # keeps counting, and BUSH! or Escape leave, dropping the download.
        for how in ("bush", "escape"):
            with self.subTest(how):
                Trickle.slow, Trickle.dropped = "kv2005-pictures.bin", threading.Event()
                self.load(url=self.serve(handler=Trickle))
                self.browser.click('#kv-dialog [data-id="1012"]')  # full screen off
                self.browser.enter()
                self.browser.wait_for("document.querySelector('#kv-dialog [data-id=\"1\"]')"
                                      ".disabled", what="the dialog held")
                self.assertEqual(self.browser.run(
                    "document.querySelector('#kv-dialog [data-id=\"2\"]').disabled"), False)
                share = "(() => { const line = [...document.querySelectorAll('#kv-status p')]"
                share += ".find(p => /^Loading the pictures: \\d+ %/.test(p.textContent));"
                share += " return line ? parseInt(line.textContent.match(/(\\d+) %/)[1]) : -1; })()"
                first = self.browser.wait_for(share + " >= 0 && " + share, what="the count")
                self.browser.wait_for(share + " > %d" % first, what="the count going on")
                self.assertTrue(any(line.startswith("Starting as soon as the pictures have loaded")
                                    for line in self.status_lines()), self.status_lines())
                self.shot("start-waits")
                if how == "bush":
                    self.browser.click('#kv-dialog [data-id="2"]')
                else:
                    self.browser.escape()
                self.browser.wait_for(NOTICE_SHOWN, timeout=10)
                self.assertEqual(self.notice(), ["The show was not started.", "Start again"])
                self.assertTrue(Trickle.dropped.wait(10), "the pictures' download goes on")
                self.assertEqual(self.browser.run(
                    "getComputedStyle(document.getElementById('kv-canvas')).display"), "none")
                self.assertEqual(self.browser.errors(), [])

    def test_lost_graphics_come_back_in_every_scene(self):
        # The browser takes the WebGL context away and gives it back, once in each scene:
        # the page says so meanwhile, and the frame after the restore is the capture's.
        # Chromium refuses a third restore on one site unless told otherwise: this browser
        # is told (one run through the scenes, five losses).
        self.browser.close()
        self.browser = Browser(os.path.join(ARTIFACTS, "lost.chromium.log"),
                               flags=["--disable-domain-blocking-for-3d-apis"])
        self.load()
        self.start_windowed()
        lose = ("document.getElementById('kv-canvas').getContext('webgl2')"
                ".getExtension('WEBGL_lose_context')")
        shots = []
        # The intro's camera and text begin to slide at 13.73 s, by the frames' own
        # steps, which no two runs share: it is lost before that.
        for scene, at in (("intro", 5.0), ("cube", 33.0), ("picture", 46.0),
                          ("slideshow", 66.0), ("tunnel", 128.0)):
            self.browser.wait_for("Module._KvMusicSeconds() > %f" % at, timeout=at + 60,
                                  what="music time %.1f" % at)
            self.browser.run("window.kvLose = %s; kvLose.loseContext()" % lose)
            self.browser.wait_for("!document.getElementById('kv-lost').hidden", what="the word")
            self.assertIn("taken the show\u2019s graphics away",
                          self.browser.run("document.getElementById('kv-lost-text').textContent"))
            if scene == "intro":
                self.shot("graphics-lost")
            time.sleep(1)
            self.browser.run("kvLose.restoreContext()")
            self.browser.wait_for("document.getElementById('kv-lost').hidden", what="the restore")
            # Three frames in a row: a frame on a loud bass beat is drawn through another
            # perspective (the cube's), for that frame only, which the capture's frame at
            # the other clock's time need not share.
            candidates = []
            for _ in range(3):
                frames = self.browser.run("kvPage.frameCount()")
                self.browser.wait_for("kvPage.frameCount() > %d" % (frames + 1), what="frames")
                self.browser.run("kvPage.holdFrames()")
                music, animation = self.browser.run(
                    "[Module._KvMusicSeconds(), Module._KvAnimationSeconds()]")
                candidates.append((music, animation,
                                   self.shot("restored-%s-%.3f" % (scene, music), "#kv-canvas")))
                self.browser.run("kvPage.releaseFrames()")
            shots.append((scene, candidates))
        self.browser.escape()
        self.browser.wait_for(NOTICE_SHOWN)
        self.assertEqual(self.browser.errors(), [])
        # The capture's animation clock leads its music by its stand-in start-up; the
        # page's by its own loading. The scenes that turn with the animation clock are
        # captured at the page's animation time less that lead (their music-driven
        # parts change little within a second or two, far from their scene's edges),
        # the picture scenes, drawn from the music clock alone, at its music time.
        stills = os.path.join(ARTIFACTS, "native-restored")
        wanted = []
        for scene, candidates in shots:
            for music, animation, _ in candidates:
                wanted.append(music if scene in ("picture", "slideshow") else animation - 0.25)
                if scene == "intro":
                    self.assertLess(music, 13.73)
        subprocess.run([CAPTURE, "--fps", "1000", "--png", stills, "--stills",
                        ",".join("%.3f" % t for t in sorted(set(wanted)))],
                       check=True, capture_output=True)
        at = iter(wanted)
        for scene, candidates in shots:
            found = []
            for music, _, page in candidates:
                native = os.path.join(stills, "%.3f.png" % next(at))
                found.append(image_difference(page, native) + (music, native))
            mean, far, music, native = min(found)
            print("web tests: restored in the %s at %.3f s: mean difference %.2f, %.2f %% of"
                  " pixels far off (the best of %d frames)" % (scene, music, mean, 100 * far,
                                                               len(found)), file=sys.stderr)
            with self.subTest(scene):
                self.assertLess(mean, 3.0, native)
                self.assertLess(far, 0.02, native)

    def test_graphics_that_stay_lost_offer_to_start_again(self):
        self.load()
        self.start_windowed()
        self.browser.run("document.getElementById('kv-canvas').getContext('webgl2')"
                         ".getExtension('WEBGL_lose_context').loseContext()")
        self.browser.wait_for("!document.getElementById('kv-lost').hidden", what="the word")
        self.assertTrue(self.browser.run("document.getElementById('kv-lost-again').hidden"))
        self.browser.wait_for("!document.getElementById('kv-lost-again').hidden", timeout=15,
                              what="the offer to start again")
        self.assertEqual(self.browser.run("document.getElementById('kv-lost-again').textContent"),
                         "Start again")
        self.shot("graphics-stay-lost")
        # The music plays on meanwhile; starting again reloads the page.
        music = self.browser.run("Module._KvHeardSeconds()")
        self.assertGreater(music, 4.0)
        self.browser.click("#kv-lost-again")
        self.browser.wait_for(DIALOG_SHOWN, what="the launch dialog again")
        self.assertEqual(self.browser.errors(), [])

    def test_fingers_fit_the_dialog_on_a_phone(self):
        # Every control a finger can reach is 44 x 44 CSS px or more, 8 px or more from
        # the next, its text 16 px or more, and the dialog uses the screen's width.
        for width, height in ((390, 844), (360, 640)):
            with self.subTest(size="%dx%d" % (width, height)):
                self.browser.phone(width, height)
                self.load()
                self.shot("phone-fingers-%dx%d" % (width, height))
                targets = self.browser.run(
                    "[...document.querySelectorAll('#kv-dialog button, #kv-dialog label.kv-control')]"
                    ".map(e => { const r = e.getBoundingClientRect();"
                    " return [e.dataset.id, r.left, r.top, r.right, r.bottom]; })")
                self.assertEqual(len(targets), 9)
                for ident, left, top, right, bottom in targets:
                    self.assertGreaterEqual(right - left, 44, ident)
                    self.assertGreaterEqual(bottom - top, 44, ident)
                for i, a in enumerate(targets):
                    for b in targets[i + 1:]:
                        apart = max(b[1] - a[3], a[1] - b[3], b[2] - a[4], a[2] - b[4])
                        self.assertGreaterEqual(apart, 8, (a[0], b[0]))
                sizes = self.browser.run(
                    "[...document.querySelectorAll('#kv-dialog *')].filter(e =>"
                    " [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()) &&"
                    " e.getBoundingClientRect().width > 0 && parseFloat(getComputedStyle(e).fontSize) > 0)"
                    ".map(e => [e.textContent.trim(), parseFloat(getComputedStyle(e).fontSize)])")
                self.assertGreater(len(sizes), 10)
                for text, size in sizes:
                    self.assertGreaterEqual(size, 16, text)
                left, right, top, bottom = self.browser.run(
                    "(() => { const r = document.getElementById('kv-dialog').getBoundingClientRect();"
                    " return [r.left, r.right, r.top, r.bottom]; })()")
                self.assertGreaterEqual(left, 0)
                self.assertLessEqual(right, width)
                self.assertGreaterEqual(right - left, 0.9 * width)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(bottom, height)
                # The fingers' layout starts the show as the desktop's does.
                self.browser.tap('#kv-dialog [data-id="1012"]')
                self.assertFalse(self.browser.run("document.querySelector('#kv-dialog"
                                                  " input[data-id=\"1012\"]').checked"))
                self.browser.tap('#kv-dialog [data-id="1"]')
                self.browser.wait_for("Module._KvMusicSeconds() > 0.2", what="the music")
                self.assertEqual(self.browser.errors(), [])

    def test_without_scripts_only_the_sentence_shows(self):
        self.browser.call("Emulation.setScriptExecutionDisabled", value=True)
        self.browser.open(self.serve())
        self.browser.wait_for("document.readyState === 'complete'", what="the page")
        self.assertEqual(self.browser.run("document.body.innerText.trim()"),
                         "The show needs JavaScript, which is switched off in this browser.")
        self.shot("no-scripts")


class Unpacking(unittest.TestCase):
    """The module's pictures packed by the build's packer and unpacked by the page's own
    code (in node): the very files the desktop embeds. And the page's check of the music."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kv2005-unpack-")
        self.packer = os.path.join(SITE, "..", "module", "resources", "kv2005-bitmap-pack")
        self.bitmaps = os.path.join(os.path.dirname(CAPTURE), "bitmaps")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def node(self, *arguments):
        return subprocess.run(["node", os.path.join(ROOT, "tests", "web", "loader_node.js"),
                               *arguments], capture_output=True, text=True)

    def test_every_picture_comes_back_as_the_same_file(self):
        names = sorted(n for n in os.listdir(self.bitmaps) if n.endswith(".bmp"))
        self.assertTrue(names)
        packed_total = plain_total = 0
        for name in names:
            plain = os.path.join(self.bitmaps, name)
            packed = os.path.join(self.work, name + ".kvpb")
            back = os.path.join(self.work, name)
            subprocess.run([self.packer, plain, packed], check=True)
            result = self.node("unpack", packed, back)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(plain, "rb") as a, open(back, "rb") as b:
                self.assertTrue(a.read() == b.read(), name)
            packed_total += os.path.getsize(packed)
            plain_total += os.path.getsize(plain)
        print("web tests: pictures packed to %.1f %% of their size" % (100 * packed_total / plain_total),
              file=sys.stderr)

    def test_damage_is_found(self):
        plain = os.path.join(self.bitmaps, sorted(os.listdir(self.bitmaps))[0])
        packed = os.path.join(self.work, "packed")
        subprocess.run([self.packer, plain, packed], check=True)
        with open(packed, "rb") as whole:
            data = whole.read()
        for what, damaged in (("cut", data[:len(data) // 2]),
                              ("a byte changed", data[:200] + bytes([data[200] ^ 0x55]) + data[201:]),
                              ("no header", b"BM" + data[2:])):
            with self.subTest(what):
                path = os.path.join(self.work, "damaged")
                with open(path, "wb") as out:
                    out.write(damaged)
                result = self.node("unpack", path, os.path.join(self.work, "out"))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("damaged", result.stderr)

    def test_packer_refuses_what_it_cannot_pack_and_leaves_nothing(self):
        plain = os.path.join(self.bitmaps, sorted(os.listdir(self.bitmaps))[0])
        with open(plain, "rb") as whole:
            bmp = whole.read()
        eight_bits = bmp[:28] + (8).to_bytes(2, "little") + bmp[30:]
        for what, data in (("not a BMP", b"GIF89a" + bmp[6:]), ("cut", bmp[:len(bmp) // 2]),
                           ("8 bits a pixel", eight_bits)):
            with self.subTest(what):
                source, packed = os.path.join(self.work, "in.bmp"), os.path.join(self.work, "out")
                with open(source, "wb") as out:
                    out.write(data)
                result = subprocess.run([self.packer, source, packed], capture_output=True, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("kv2005-bitmap-pack: "))
                self.assertFalse(os.path.exists(packed))

    def test_the_sites_pictures_are_the_desktops(self):
        # The bundle the page fetches gives back every picture the desktop embeds, but
        # the launch dialog's, which the module carries itself.
        with open(os.path.join(ROOT, "resources", "bitmap_ids.h")) as ids:
            banner = re.search(r"kBannerBitmap = (\d+)", ids.read())[1]
        result = self.node("pictures", os.path.join(SITE, "kv2005-pictures.bin"), self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        desktop = sorted(n for n in os.listdir(self.bitmaps) if n.endswith(".bmp"))
        self.assertEqual(sorted(os.listdir(self.work)), [n for n in desktop if n != banner + ".bmp"])
        for name in os.listdir(self.work):
            with open(os.path.join(self.bitmaps, name), "rb") as a, \
                    open(os.path.join(self.work, name), "rb") as b:
                self.assertTrue(a.read() == b.read(), name)
        # The ids the page requires of the bundle are these very pictures.
        required = subprocess.run(
            ["node", "-e", "process.stdout.write(require(process.argv[1]).kvBundledPictureIds"
             ".join(' '))", os.path.join(ROOT, "platform", "web", "loader.js")],
            capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(sorted(int(i) for i in required),
                         sorted(int(n[:-4]) for n in desktop if n != banner + ".bmp"))

    def test_damaged_bundle_is_found(self):
        with open(os.path.join(SITE, "kv2005-pictures.bin"), "rb") as whole:
            data = whole.read()
        count = int.from_bytes(data[4:8], "little")
        first_id = int.from_bytes(data[8:12], "little")
        second_id = int.from_bytes(data[16:20], "little")
        in_first = 8 + 8 * count + 100
        first_size = int.from_bytes(data[12:16], "little")
        first = data[8 + 8 * count:8 + 8 * count + first_size]
        # The second row given the first one's id, and the first picture's bytes in its
        # place: the page would show one picture where the other belongs.
        twice = bytearray(data)
        twice[16:20] = first_id.to_bytes(4, "little")
        # The first picture left out, its row and its bytes.
        without_first = (data[:4] + (count - 1).to_bytes(4, "little") + data[16:8 + 8 * count] +
                         data[8 + 8 * count + first_size:])
        # The first picture's stream replaced by one that inflates to a gigabyte of zeros
        # from a megabyte: the page inflates no further than the length its header gives.
        bomb = zlib.compressobj(9)
        zeros = b"\0" * (1 << 20)
        bombed = first[:24] + b"".join(bomb.compress(zeros) for _ in range(1024)) + bomb.flush()
        bomb_bundle = (data[:12] + len(bombed).to_bytes(4, "little") + data[16:8 + 8 * count] +
                       bombed + data[8 + 8 * count + first_size:])
        for what, damaged, said in (
                ("an id twice", bytes(twice), "picture %d is in it twice" % first_id),
                ("a picture missing", without_first, "picture %d is missing from it" % first_id),
                ("a stream longer than its picture", bomb_bundle,
                 "picture %d in it: a packed picture is damaged" % first_id),
                ("not a bundle", b"KVPB" + data[4:], "it is not a bundle of pictures"),
                ("cut", data[:len(data) // 2], "it is cut short"),
                ("a table too long", data[:4] + (10**6).to_bytes(4, "little") + data[8:],
                 "its table is damaged"),
                ("a byte more", data + b"\0", "it is longer than its table says"),
                ("a picture's byte changed",
                 data[:in_first] + bytes([data[in_first] ^ 0x55]) + data[in_first + 1:],
                 "picture %d in it: a packed picture is damaged" % first_id)):
            with self.subTest(what):
                path = os.path.join(self.work, "damaged.bin")
                with open(path, "wb") as out:
                    out.write(damaged)
                out_dir = os.path.join(self.work, "out")
                os.makedirs(out_dir, exist_ok=True)
                result = self.node("pictures", path, out_dir)
                self.assertNotEqual(result.returncode, 0)
                self.assertTrue(result.stderr.startswith(said), result.stderr)
                self.assertEqual(os.listdir(out_dir), [])
                # Not a benchmark: a bound on what a megabyte on the wire may cost, far
                # above the pictures' 20 MB and far below the gigabyte inflated whole.
                rss = int(re.search(r"max RSS (\d+) kB", result.stderr)[1])
                self.assertLess(rss, 512 * 1024, what)

    def test_bundler_refuses_what_is_not_a_packed_picture(self):
        plain = os.path.join(self.bitmaps, sorted(os.listdir(self.bitmaps))[0])
        packed = os.path.join(self.work, "169.kvpb")
        subprocess.run([self.packer, plain, packed], check=True)
        # The same id spelled otherwise, in another folder; and names that are not ids.
        os.makedirs(os.path.join(self.work, "other"))
        spelled = {}
        for name in ("169.kvpb", "0169.kvpb", "+169.kvpb", " 169.kvpb", "banner.kvpb", "169 .kvpb",
                     "0.kvpb", "65536.kvpb"):
            spelled[name] = os.path.join(self.work, "other", name)
            shutil.copy(packed, spelled[name])
        missing = os.path.join(self.work, "121.kvpb")
        for what, inputs, said in (
                ("an id twice", [packed, spelled["169.kvpb"]], "picture 169 is given twice"),
                ("an id with a leading zero", [packed, spelled["0169.kvpb"]], "is not named by a bitmap id"),
                ("an id with a sign", [packed, spelled["+169.kvpb"]], "is not named by a bitmap id"),
                ("an id after a space", [packed, spelled[" 169.kvpb"]], "is not named by a bitmap id"),
                ("an id before a space", [spelled["169 .kvpb"]], "is not named by a bitmap id"),
                ("not named by an id", [packed, spelled["banner.kvpb"]], "is not named by a bitmap id"),
                ("id 0", [spelled["0.kvpb"]], "is not named by a bitmap id"),
                ("an id past 65535", [spelled["65536.kvpb"]], "is not named by a bitmap id"),
                ("a picture missing", [packed, missing], "picture 121 is missing"),
                ("not packed", [plain], "is no packed picture")):
            with self.subTest(what):
                bundle = os.path.join(self.work, "bundle.bin")
                result = subprocess.run([self.packer, "--bundle", bundle, *inputs],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("kv2005-bitmap-pack: "), result.stderr)
                self.assertIn(said, result.stderr)
                self.assertFalse(os.path.exists(bundle))

    def test_a_failed_write_keeps_what_was_at_the_output(self):
        # The last bundle stays whole when the new one cannot be written (here the file
        # size limit stands for a full disk: writes past a kilobyte fail); a device node is
        # never replaced.
        plain = os.path.join(self.bitmaps, sorted(os.listdir(self.bitmaps))[0])
        packed = os.path.join(self.work, "121.kvpb")
        subprocess.run([self.packer, plain, packed], check=True)
        bundle = os.path.join(self.work, "bundle.bin")
        with open(bundle, "wb") as out:
            out.write(b"the last bundle")
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

        result = subprocess.run([self.packer, "--bundle", bundle, packed], capture_output=True,
                                text=True, preexec_fn=small_files)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("cannot write " + bundle, result.stderr)
        with open(bundle, "rb") as kept:
            self.assertEqual(kept.read(), b"the last bundle")
        self.assertEqual(sorted(os.listdir(self.work)), ["121.kvpb", "bundle.bin"])
        for device in ("/dev/null", "/dev/full"):
            with self.subTest(device):
                result = subprocess.run([self.packer, "--bundle", device, packed],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("not a regular file", result.stderr)
                self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode))
        # A whole write goes in place of the last bundle, and nothing else is left.
        result = subprocess.run([self.packer, "--bundle", bundle, packed], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.work)), ["121.kvpb", "bundle.bin"])
        result = self.node("pictures", bundle, self.work, "121")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.work, "121.bmp"), "rb") as back, open(plain, "rb") as made:
            self.assertTrue(back.read() == made.read())

    def test_music_check(self):
        music = os.path.join(SITE, "datas", "kv2005-4.ogg")
        with open(music, "rb") as whole:
            data = whole.read()
        short = os.path.join(self.work, "short.ogg")
        shutil.copy(music, short)
        shorten_ogg(short, 3.0)
        with open(short, "rb") as whole:
            short_data = whole.read()
        for what, content, problem in (
                ("whole", data, ""), ("short but whole", short_data, ""),
                ("cut", data[:len(data) // 2], "it is cut short"),
                ("last page lost", short_data[:short_data.rindex(b"OggS")], "it is cut short"),
                ("a bit flipped", data[:90000] + bytes([data[90000] ^ 1]) + data[90001:],
                 "it is damaged at byte"),
                ("not Ogg", b"RIFF" + data[4:], "it is not an Ogg file")):
            with self.subTest(what):
                path = os.path.join(self.work, "music.ogg")
                with open(path, "wb") as out:
                    out.write(content)
                said = self.node("ogg", path).stdout
                if problem:
                    self.assertTrue(said.startswith(problem), said)
                else:
                    self.assertEqual(said, "")


class Chromium(PageCases, unittest.TestCase):
    Browser = Browser


# What differs between the engines, kept short: the Firefox run costs a browser start a case.
FIREFOX_CASES = ["test_dialog_is_the_control_table", "test_escape_cancels_before_anything_opens",
                 "test_single_file_plays_from_disk", "test_folder_page_from_disk_says_what_to_do",
                 "test_damaged_module_says_so", "test_what_cannot_come_is_said_before_start",
                 "test_sound_that_never_starts_is_told", "test_start_can_be_taken_back_while_it_waits"]
Firefox = type("Firefox", (unittest.TestCase,), {
    **{name: value for name, value in vars(PageCases).items()
       if not name.startswith("__") and (not name.startswith("test_") or name in FIREFOX_CASES)},
    "Browser": FirefoxBrowser})


if __name__ == "__main__":
    SITE, CAPTURE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    print("web tests: pictures in " + ARTIFACTS, file=sys.stderr)
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
