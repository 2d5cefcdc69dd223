"""page.py -- the browser side of the web tests and benchmark: serves the page's
folder on a local port, starts Debian's chromium headless with software WebGL 2 and
an audio context that needs no sound card, and drives one tab over the DevTools
protocol; or starts Debian's firefox-esr and drives it over WebDriver BiDi (both with
python3-websocket). Both browsers answer the same calls (open, run, wait_for, key,
click, screenshot, errors, close)."""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket

CHROMIUM = os.environ.get("KV_CHROMIUM", "/usr/bin/chromium")
# Software WebGL 2 (SwiftShader through ANGLE); sound without a gesture or a card; and
# none of the browser's own network traffic, which a closed network refuses.
CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--autoplay-policy=no-user-gesture-required", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--disable-default-apps", "--metrics-recording-only",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--window-size=1280,900",
]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """The page's folder on 127.0.0.1, as python3 -m http.server serves it; or with
    another handler class (a test's, that holds a file back or fails it)."""

    def __init__(self, folder, handler_class=Quiet):
        handler = functools.partial(handler_class, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless chromium with one tab, driven over its remote-debugging port."""

    name = "chromium"

    def __init__(self, log=None, flags=()):
        self.profile = tempfile.mkdtemp(prefix="kv2005-chromium-")
        self.log = open(log or os.devnull, "w")
        self.process = subprocess.Popen(
            [CHROMIUM, *CHROMIUM_FLAGS, *flags, "--remote-debugging-port=0",
             "--user-data-dir=" + self.profile, "about:blank"],
            stdout=self.log, stderr=self.log, start_new_session=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("chromium did not start")
            time.sleep(0.1)
        with open(port_file) as lines:
            port = int(lines.read().split()[0])
        targets = []
        while not targets:
            import urllib.request
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as response:
                targets = [t for t in json.load(response) if t["type"] == "page"]
        self.socket = websocket.create_connection(targets[0]["webSocketDebuggerUrl"], timeout=120,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def pump(self):
        """Collects the events that arrived while nothing was asked."""
        self.socket.settimeout(0.01)
        try:
            while True:
                self.events.append(json.loads(self.socket.recv()))
        except (websocket.WebSocketTimeoutException, TimeoutError):
            pass
        finally:
            self.socket.settimeout(120)

    def errors(self):
        """Console errors, uncaught exceptions and failed loads seen so far."""
        self.pump()
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(params["exceptionDetails"].get("exception", {}).get(
                    "description", params["exceptionDetails"].get("text")))
            elif method == "Runtime.consoleAPICalled" and params["type"] == "error":
                found.append(" ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                found.append(params["entry"]["text"] + " " + params["entry"].get("url", ""))
        return found

    def console(self):
        self.pump()
        return [" ".join(str(a.get("value", a.get("description"))) for a in e["params"]["args"])
                for e in self.events if e.get("method") == "Runtime.consoleAPICalled"]

    def open(self, url, before_load=None):
        if before_load:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        self.call("Page.navigate", url=url)

    def run(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, what=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.run(expression)
            except RuntimeError:
                value = None  # the page is still loading: its elements are not there yet
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + (what or expression))

    def key(self, key, code=None, key_code=0):
        """A real key press (trusted events, as the viewer's)."""
        common = {"key": key, "code": code or key, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code}
        if key == "Enter":
            common["text"] = "\r"
        self.call("Input.dispatchKeyEvent", type="keyDown", **common)
        self.call("Input.dispatchKeyEvent", type="keyUp", **common)

    def escape(self):
        self.key("Escape", "Escape", 27)

    def enter(self):
        self.key("Enter", "Enter", 13)

    def click(self, selector):
        box = self.run("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left",
                      clickCount=1)

    def tap(self, selector):
        """A touch on the element's centre, as a finger's (touch emulation on)."""
        x, y = self.centre(selector)
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": y, "radiusX": 4, "radiusY": 4}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def centre(self, selector):
        return self.run("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                        " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))

    def phone(self, width, height):
        """A phone's screen: its viewport, a touch screen, a mobile page."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=3, mobile=True,
                  screenOrientation={"type": "portraitPrimary" if height > width
                                     else "landscapePrimary", "angle": 0 if height > width else 90})
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def throttle(self, megabits, latency_ms):
        """The line as DevTools' network emulation makes it, both ways."""
        self.call("Network.enable")
        rate = megabits * 1e6 / 8
        self.call("Network.emulateNetworkConditions", offline=False, latency=latency_ms,
                  downloadThroughput=rate, uploadThroughput=rate)
        self.call("Network.setCacheDisabled", cacheDisabled=True)

    def screenshot(self, path, selector=None):
        params = {"format": "png"}
        if selector:
            r = self.run("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()" % json.dumps(selector))
            params["clip"] = {"x": r[0], "y": r[1], "width": r[2], "height": r[3], "scale": 1}
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
        return path


FIREFOX = os.environ.get("KV_FIREFOX", "/usr/bin/firefox-esr")
# A profile that asks nothing at start and reaches for nothing on the network; WebGL
# on Mesa's software rasteriser, which the browser would otherwise refuse.
FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False, "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False, "app.update.disabledForTesting": True,
    "toolkit.telemetry.reportingpolicy.firstRun": False, "network.captive-portal-service.enabled": False,
    "browser.safebrowsing.update.enabled": False, "extensions.update.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/", "network.connectivity-service.enabled": False,
    "webgl.force-enabled": True, "webgl.disable-fail-if-major-performance-caveat": True,
    "media.autoplay.default": 0, "media.autoplay.block-webaudio": False,
    "full-screen-api.allow-trusted-requests-only": False,
}
KEYS = {"Escape": "\ue00c", "Enter": "\ue007"}


def bidi_value(remote):
    """A WebDriver BiDi remote value as a Python value."""
    kind, value = remote.get("type"), remote.get("value")
    if kind in ("array", "set"):
        return [bidi_value(v) for v in value]
    if kind == "object":
        return {(k if isinstance(k, str) else bidi_value(k)): bidi_value(v) for k, v in value}
    if kind in ("undefined", "null"):
        return None
    if kind == "number" and isinstance(value, str):
        return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"),
                "-Infinity": float("-inf")}[value]
    return value


class Firefox:
    """Debian's firefox-esr with one tab, driven over WebDriver BiDi. Its own headless
    mode finds no GL driver for WebGL, so it runs on a private Xvfb screen instead."""

    name = "firefox"

    def __init__(self, log=None):
        self.profile = tempfile.mkdtemp(prefix="kv2005-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for key, value in FIREFOX_PREFS.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        self.log_path = log or os.path.join(self.profile, "firefox.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1280x900x24", FIREFOX, "--no-remote",
             "--profile", self.profile, "--remote-debugging-port=0", "about:blank"],
            stdout=self.log, stderr=self.log, start_new_session=True)
        deadline = time.monotonic() + 60
        port = None
        while port is None:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("firefox did not start")
            time.sleep(0.1)
            with open(self.log_path) as lines:
                found = re.search(r"WebDriver BiDi listening on ws://[\d.]+:(\d+)", lines.read())
            port = found and int(found[1])
        self.socket = websocket.create_connection("ws://127.0.0.1:%d/session" % port, timeout=120,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.call("session.new", capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("session.subscribe", events=["log.entryAdded"])

    def close(self):
        try:
            self.socket.close()
        finally:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(10)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
            self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s %s" % (method, message.get("error"), message.get("message")))
                return message.get("result", {})
            if message.get("type") == "event":
                self.events.append(message)

    def pump(self):
        self.socket.settimeout(0.01)
        try:
            while True:
                self.events.append(json.loads(self.socket.recv()))
        except (websocket.WebSocketTimeoutException, TimeoutError):
            pass
        finally:
            self.socket.settimeout(120)

    # The runtime leaves the program (the launch dialog's Cancel) by throwing its exit
    # status through a promise; the page marks the rejection handled, and Firefox logs
    # it all the same, in these words (Chromium does not).
    RUNTIME_EXIT = "uncaught exception: Object"

    def errors(self):
        self.pump()
        return [e["params"].get("text") for e in self.events
                if e.get("method") == "log.entryAdded" and e["params"].get("level") == "error"
                and e["params"].get("text") != self.RUNTIME_EXIT]

    def open(self, url, before_load=None):
        if before_load:
            self.call("script.addPreloadScript", functionDeclaration="() => { %s }" % before_load)
        self.call("browsingContext.navigate", context=self.context, url=url, wait="none")

    def run(self, expression):
        result = self.call("script.evaluate", expression=expression, awaitPromise=True,
                           target={"context": self.context}, resultOwnership="none",
                           serializationOptions={"maxObjectDepth": 8})
        if result.get("type") == "exception":
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return bidi_value(result["result"])

    wait_for = Browser.wait_for

    def key(self, key, code=None, key_code=0):
        value = KEYS.get(key, key)
        self.call("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])

    escape = Browser.escape
    enter = Browser.enter
    centre = Browser.centre

    def click(self, selector):
        x, y = self.centre(selector)
        self.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])

    def screenshot(self, path, selector=None):
        params = {"context": self.context}
        if selector:
            r = self.run("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()" % json.dumps(selector))
            params["clip"] = {"type": "box", "x": r[0], "y": r[1], "width": r[2], "height": r[3]}
        data = self.call("browsingContext.captureScreenshot", **params)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
        return path
