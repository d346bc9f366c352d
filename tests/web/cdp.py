"""Drives the page in headless Chromium over the DevTools protocol, for the browser tests and the figures.

A session serves the page's folder with the project's serve script on a free port, starts the browser on a
fresh profile with a window of the asked size, and talks to the page over a websocket: evaluate script,
press the mouse and keys, take screenshots. Exceptions and console errors of the page are collected from
the start. Everything started here is ended on every way out: a normal end, an exception, a signal, and
also this process being killed outright, which a small watcher of its own notices (see _Reaper).

Only Debian's packages are used: chromium-headless-shell and python3-websockets; the pictures are decoded
here (PNG as Chromium writes it, binary PPM as the desktop grab writes it).
"""

import asyncio
import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

# What ctest reports as skipped rather than passed.
SKIP = 77
BROWSER = os.environ.get("TABLETS_BROWSER", "/usr/bin/chromium-headless-shell")


class Skip(Exception):
    """The test cannot run here (no browser, no websocket library): it ends with SKIP, never as passed."""


class Failure(Exception):
    """A check failed."""


class ProtocolError(Exception):
    pass


def require_websockets():
    try:
        import websockets  # noqa: F401
    except ImportError as error:
        raise Skip(f"python3-websockets is missing ({error})")


# ----------------------------------------------------------------------------------------------------------
# Pictures


class Picture:
    """An RGB picture, 8 bits per channel, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)
        assert len(self.rgb) == width * height * 3

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])

    def crop(self, x, y, w, h):
        if x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise ValueError(f"crop {x},{y} {w}x{h} outside a {self.width}x{self.height} picture")
        rows = [self.rgb[((y + r) * self.width + x) * 3 : ((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Picture(w, h, b"".join(rows))

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)


def decode_png(data):
    """Decodes a non-interlaced 8-bit RGB or RGBA PNG (what Chromium's screenshots are) to a Picture."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1 : start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 255
        elif kind != 0:
            raise ValueError(f"bad PNG filter {kind}")
        prev = line
        if bpp == 4:
            del line[3::4]
        out += line
    return Picture(width, height, out)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[pos + 1 : pos + 1 + width * height * 3])


def diff(a, b, ignore=None):
    """The pixels that differ between two pictures of one size, leaving out the box `ignore` (left, top,
    right, bottom, inclusive): (count, (left, top, right, bottom) or None)."""
    if (a.width, a.height) != (b.width, b.height):
        raise ValueError("pictures of different sizes")
    count, box = 0, None
    w = a.width
    for y in range(a.height):
        row_a = a.rgb[y * w * 3 : (y + 1) * w * 3]
        row_b = b.rgb[y * w * 3 : (y + 1) * w * 3]
        if row_a == row_b:
            continue
        for x in range(w):
            if row_a[x * 3 : x * 3 + 3] == row_b[x * 3 : x * 3 + 3]:
                continue
            if ignore and ignore[0] <= x <= ignore[2] and ignore[1] <= y <= ignore[3]:
                continue
            count += 1
            box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return count, box


def within(box, outer):
    return box is None or (box[0] >= outer[0] and box[1] >= outer[1] and box[2] <= outer[2] and box[3] <= outer[3])


# ----------------------------------------------------------------------------------------------------------
# Processes


def _die_with_parent():
    # Runs in the child before exec: the kernel kills it when the process that started it ends, however
    # that ends. (The watcher below covers what the child itself starts.)
    try:
        import ctypes

        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class _Reaper:
    """A watcher process in a session of its own that holds the read end of a pipe from this process and is
    told the process groups started here. When the pipe closes, however this process ended (a SIGKILL from
    ctest's timeout included), it kills the groups that are still listed: no browser or server is left."""

    SCRIPT = r"""
import os, signal, sys
groups = set()
for line in sys.stdin:
    line = line.strip()
    if line.startswith("-"):
        groups.discard(int(line[1:]))
    elif line:
        groups.add(int(line))
for group in groups:
    try:
        os.killpg(group, signal.SIGKILL)
    except OSError:
        pass
"""

    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, "-c", self.SCRIPT], stdin=subprocess.PIPE, start_new_session=True, text=True
        )

    def watch(self, group):
        self.process.stdin.write(f"{group}\n")
        self.process.stdin.flush()

    def forget(self, group):
        self.process.stdin.write(f"-{group}\n")
        self.process.stdin.flush()

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def _start_group(command, **kwargs):
    return subprocess.Popen(command, start_new_session=True, preexec_fn=_die_with_parent, **kwargs)


def _end_group(process, reaper):
    """Kills the process and everything in its process group, and waits for the process."""
    # Asked first, then forced: children of the group's leader may outlive it for a moment, and the group
    # goes as a whole.
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except OSError:
            pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    deadline = time.monotonic() + 5
    while group_members(process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if reaper:
        reaper.forget(process.pid)


def group_members(group):
    """The processes of a process group still running (zombies left out), from /proc."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2 :].split()
        if int(fields[2]) == group and fields[0] != "Z":
            members.append(int(entry))
    return members


def cpu_ticks(pids):
    """User and system time of the processes so far, in clock ticks."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2 :].split()
        total += int(fields[11]) + int(fields[12])
    return total


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for_port(port, process, seconds, log):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            with open(log, errors="replace") as f:
                raise Failure(f"the server ended at once with code {process.returncode}: {f.read()[-2000:]}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise Failure(f"the server did not answer on port {port} within {seconds} s")


# ----------------------------------------------------------------------------------------------------------
# The DevTools protocol


class Page:
    """One page target: commands, and the events the tests look at."""

    def __init__(self, socket_):
        self.socket = socket_
        self.next_id = 0
        self.pending = {}
        self.errors = []  # exceptions and console errors, as text
        self.console = []
        self.listeners = []
        self.reader = asyncio.get_running_loop().create_task(self._read())

    async def _read(self):
        try:
            async for message in self.socket:
                data = json.loads(message)
                if "id" in data:
                    future = self.pending.pop(data["id"], None)
                    if future and not future.done():
                        future.set_result(data)
                else:
                    self._event(data["method"], data.get("params", {}))
        except Exception as error:  # the connection went: every waiting command fails
            for future in self.pending.values():
                if not future.done():
                    future.set_exception(ProtocolError(f"connection to the page lost: {error}"))
            self.pending.clear()

    def _event(self, method, params):
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.errors.append(f"exception: {text}")
        elif method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append(f"{params['type']}: {text}")
            if params["type"] in ("error", "assert"):
                self.errors.append(f"console.{params['type']}: {text}")
        elif method == "Log.entryAdded":
            entry = params["entry"]
            if entry["level"] == "error":
                self.errors.append(f"log ({entry.get('source')}): {entry.get('text')} {entry.get('url', '')}".strip())
        for listener in list(self.listeners):
            listener(method, params)

    async def send(self, method, timeout=60, **params):
        self.next_id += 1
        future = asyncio.get_running_loop().create_future()
        self.pending[self.next_id] = future
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        try:
            reply = await asyncio.wait_for(future, timeout)
        except asyncio.TimeoutError:
            raise ProtocolError(f"{method}: no answer within {timeout} s")
        if "error" in reply:
            raise ProtocolError(f"{method}: {reply['error'].get('message')} {reply['error'].get('data', '')}")
        return reply.get("result", {})

    async def evaluate(self, expression, timeout=60):
        """The value of a script expression (promises awaited); an exception in it fails."""
        result = await self.send(
            "Runtime.evaluate", timeout=timeout, expression=expression, returnByValue=True, awaitPromise=True
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise Failure(f"{expression!r} threw: {details.get('exception', {}).get('description') or details['text']}")
        return result["result"].get("value")

    async def wait_for(self, expression, seconds, what):
        """Waits until a script expression is true."""
        deadline = time.monotonic() + seconds
        while True:
            if await self.evaluate(f"!!({expression})"):
                return
            if time.monotonic() >= deadline:
                raise Failure(f"{what}: not within {seconds} s")
            await asyncio.sleep(0.05)

    async def navigate(self, url):
        loaded = asyncio.get_running_loop().create_future()

        def on_load(method, _):
            if method == "Page.loadEventFired" and not loaded.done():
                loaded.set_result(True)

        self.listeners.append(on_load)
        try:
            result = await self.send("Page.navigate", url=url)
            if result.get("errorText"):
                raise Failure(f"{url} could not be opened: {result['errorText']}")
            await asyncio.wait_for(loaded, 60)
        finally:
            self.listeners.remove(on_load)

    async def mouse(self, x, y, button="left"):
        """A press and release of a mouse button at (x, y) in CSS pixels of the viewport."""
        await self.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        await self.send("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button=button, clickCount=1)
        await self.send("Input.dispatchMouseEvent", type="mouseReleased", x=x, y=y, button=button, clickCount=1)

    KEYS = {"Return": ("Enter", "Enter", 13, "\r"), "Escape": ("Escape", "Escape", 27, None), "Space": (" ", "Space", 32, " ")}

    async def key(self, name):
        key, code, vk, text = self.KEYS[name]
        down = dict(key=key, code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)
        if text:
            await self.send("Input.dispatchKeyEvent", type="keyDown", text=text, unmodifiedText=text, **down)
        else:
            await self.send("Input.dispatchKeyEvent", type="rawKeyDown", **down)
        await self.send("Input.dispatchKeyEvent", type="keyUp", **down)

    async def screenshot_png(self, region=None):
        """The viewport, or a region of it (x, y, width, height in CSS pixels), as PNG data: what a watch
        keeps while it takes one after another (decoding here takes longer than the browser's capture)."""
        params = {"format": "png", "fromSurface": True}
        if region:
            x, y, w, h = region
            params["clip"] = {"x": x, "y": y, "width": w, "height": h, "scale": 1}
        result = await self.send("Page.captureScreenshot", **params)
        return base64.b64decode(result["data"])

    async def screenshot(self, region=None):
        """The viewport, or a region of it, as a Picture."""
        return decode_png(await self.screenshot_png(region))

    async def close(self):
        self.reader.cancel()
        try:
            await self.socket.close()
        except Exception:
            pass


class Session:
    """The served page in a browser of its own:

        async with Session(page_dir, serve_script) as session:
            page = await session.open()
    """

    def __init__(self, page_dir, serve_script, width=1280, height=1024, page="tablets.html"):
        self.page_dir, self.serve_script = page_dir, serve_script
        self.width, self.height, self.page_name = width, height, page
        self.reaper = self.server = self.browser = self.tmp = self.page = None
        self.log = None

    async def __aenter__(self):
        if not (os.path.isfile(BROWSER) and os.access(BROWSER, os.X_OK)):
            raise Skip(f"no browser at {BROWSER} (chromium-headless-shell)")
        require_websockets()
        if not os.path.isfile(os.path.join(self.page_dir, self.page_name)):
            raise Failure(f"no page {self.page_name} in {self.page_dir}: build the web target first")
        self._previous = {s: signal.getsignal(s) for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)}
        for s in self._previous:
            signal.signal(s, _raise_exit)
        try:
            await self._start()
        except BaseException:
            await self._stop()
            raise
        return self

    async def __aexit__(self, *exc):
        await self._stop()

    async def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="tablets-web-")
        self.reaper = _Reaper()
        self.port = free_port()
        server_log = os.path.join(self.tmp, "server.log")
        with open(server_log, "wb") as log:
            self.server = _start_group(
                ["bash", self.serve_script, self.page_dir, str(self.port)], stdout=log, stderr=subprocess.STDOUT
            )
        self.reaper.watch(self.server.pid)
        _wait_for_port(self.port, self.server, 20, server_log)

        profile = os.path.join(self.tmp, "profile")
        os.mkdir(profile)
        self.log = os.path.join(self.tmp, "browser.log")
        command = [
            BROWSER,
            "--remote-debugging-port=0",
            f"--user-data-dir={profile}",
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
            f"--window-size={self.width},{self.height}",
            "--hide-scrollbars",
            "--no-first-run",
            "--no-default-browser-check",
            "--mute-audio",
            # Frames keep their pace while nothing shows the window.
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            "about:blank",
        ]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # the browser refuses to start as root with its sandbox
        with open(self.log, "wb") as log:
            self.browser = _start_group(command, stdout=subprocess.DEVNULL, stderr=log)
        self.reaper.watch(self.browser.pid)

        # The browser writes the port it listens on into the profile.
        active = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not (os.path.exists(active) and open(active).read().count("\n") >= 1):
            if self.browser.poll() is not None:
                raise Failure(f"the browser ended at once with code {self.browser.returncode}: {self.browser_log()}")
            if time.monotonic() > deadline:
                raise Failure(f"the browser did not listen within 30 s: {self.browser_log()}")
            await asyncio.sleep(0.05)
        debug_port = int(open(active).read().split()[0])
        targets = []
        while not any(t["type"] == "page" for t in targets):
            with urllib.request.urlopen(f"http://127.0.0.1:{debug_port}/json/list", timeout=10) as reply:
                targets = json.load(reply)
            if time.monotonic() > deadline:
                raise Failure("the browser shows no page")
            await asyncio.sleep(0.05)
        url = next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"]
        import websockets

        socket_ = await websockets.connect(url, max_size=None, ping_interval=None, open_timeout=20)
        self.page = Page(socket_)
        for domain in ("Runtime", "Page", "Log"):
            await self.page.send(f"{domain}.enable")

    def url(self):
        return f"http://127.0.0.1:{self.port}/{self.page_name}"

    async def open(self):
        """Opens the page afresh; fails when the viewport is not the asked size."""
        await self.page.navigate(self.url())
        size = await self.page.evaluate("[innerWidth, innerHeight, devicePixelRatio]")
        if size != [self.width, self.height, 1]:
            raise Failure(f"viewport {size}, not {self.width}x{self.height} at a ratio of 1")
        return self.page

    def browser_processes(self):
        return group_members(self.browser.pid) if self.browser else []

    def browser_log(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-3000:]
        except (OSError, TypeError):
            return ""

    async def _stop(self):
        if self.page:
            await self.page.close()
        for process in (self.browser, self.server):
            if process:
                _end_group(process, self.reaper)
        if self.reaper:
            self.reaper.close()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        for s, handler in getattr(self, "_previous", {}).items():
            signal.signal(s, handler)


def _raise_exit(number, _frame):
    raise SystemExit(128 + number)
