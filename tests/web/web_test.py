#!/usr/bin/python3
"""web_test.py -- the show's page in a real browser (Debian's chromium, headless, with
software WebGL 2): the launch dialog built from the control table, its Return and
Escape, the message boxes, the show's frames against the native capture, the music
clock against the wall clock, and the end of the show.

  tests/web/web_test.py SITE CAPTURE [CASE...]

SITE is build-web/kv2005-web; CAPTURE the native build's kv2005-capture, run from its
folder, where it finds the music. Each case opens a fresh page in a fresh browser."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page import Browser, Server  # noqa: E402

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


class Page(unittest.TestCase):
    def setUp(self):
        self.server = Server(SITE)
        self.browser = Browser(os.path.join(ARTIFACTS, self.id().split(".")[-1] + ".chromium.log"))

    def tearDown(self):
        self.browser.close()
        self.server.close()

    def load(self, before_load=None):
        self.browser.open(self.server.url, before_load)
        self.browser.wait_for("document.querySelectorAll('#kv-dialog .kv-control').length === 18",
                              what="the launch dialog")

    def shot(self, name, selector=None):
        return self.browser.screenshot(os.path.join(ARTIFACTS, name + ".png"), selector)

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
        self.assertGreater(self.browser.run("document.querySelector('.kv-bitmap').naturalWidth"), 100)
        self.assertEqual(self.browser.run("document.activeElement.dataset.id"), "1")

    def test_escape_cancels_before_anything_opens(self):
        self.load()
        self.browser.escape()
        self.browser.wait_for("document.getElementById('kv-notice').style.display === 'block'")
        self.assertEqual(self.notice(), ["The show was not started.", "Start again"])
        self.assertFalse(self.browser.run("!!document.getElementById('kv-dialog')"))
        self.assertEqual(self.browser.run("getComputedStyle(document.getElementById('kv-canvas')).display"),
                         "none")
        self.shot("not-started")
        self.assertEqual(self.browser.errors(), [])

    def test_without_webgl2_the_page_says_so(self):
        self.browser.open(self.server.url, "HTMLCanvasElement.prototype.getContext = (get =>"
                          " function (kind, ...rest) { return kind === 'webgl2' ? null :"
                          " get.call(this, kind, ...rest); })(HTMLCanvasElement.prototype.getContext);")
        self.browser.wait_for("document.getElementById('kv-notice').style.display === 'block'")
        self.assertIn("no WebGL 2", self.notice()[0])
        self.assertFalse(self.browser.run("!!document.getElementById('kv-dialog') ||"
                                          " typeof Module._main === 'function'"))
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
                self.assertEqual(self.box(), [
                    "Jovo GL", "Damn the requested fullscreen mode is not supported by\n"
                    "your video card. Use windowed mode perhaps ?", ["Yes", "No"], True])
                if answer == "No":
                    self.browser.escape()
                    self.browser.wait_for("document.querySelector('.kv-box .kv-text') &&"
                                          " document.querySelector('.kv-box .kv-text').textContent"
                                          " === 'Program Will Now Close.'")
                    self.shot("refused-close")
                    self.browser.enter()
                    self.browser.wait_for("document.getElementById('kv-notice').style.display === 'block'")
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
        self.browser.wait_for("document.getElementById('kv-notice').style.display === 'block'")
        self.assertEqual(self.notice(), ["The show has ended.", "Play again"])
        self.assertEqual(self.browser.errors(), [])

    def test_show_plays_in_time_matches_the_capture_and_ends_on_escape(self):
        # One run of the show (it takes a minute to reach the pictures): the music clock
        # follows the wall clock, the frames match the native capture's, Escape ends it.
        #
        # The picture scenes are drawn from the music clock alone, so a frame the page
        # drew at music time t is the capture's frame at t. (The other scenes also turn
        # with the animation clock, which starts at the page's own start-up.) Tolerance:
        # a mean difference of 3 levels in 255 and at most 2 % of the pixels off by more
        # than 10 %: SwiftShader and llvmpipe filter and round differently (measured:
        # 0.2 levels, no pixel that far off); a wrong picture, fade or layout is far past it.
        self.load()
        self.start_windowed()
        self.assertEqual(self.browser.run("[document.getElementById('kv-canvas').width,"
                                          " document.getElementById('kv-canvas').height]"), [800, 600])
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
        shots = []
        for wanted in (44.0, 62.0):
            self.browser.wait_for("Module._KvMusicSeconds() > %f" % wanted, timeout=wanted + 60,
                                  what="music time %.1f" % wanted)
            self.browser.run("kvPage.holdFrames()")
            shown = self.music()
            shots.append((shown, self.shot("page-%.3f" % shown, "#kv-canvas")))
            self.browser.run("kvPage.releaseFrames()")
        self.browser.escape()
        self.browser.wait_for("document.getElementById('kv-notice').style.display === 'block'")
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


if __name__ == "__main__":
    SITE, CAPTURE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    print("web tests: pictures in " + ARTIFACTS, file=sys.stderr)
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
