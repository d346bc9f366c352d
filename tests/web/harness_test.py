#!/usr/bin/env python3
"""The browser harness itself, on a small page of its own: screenshots decode to the pixels the page shows,
presses and keys reach the page where and as sent, exceptions and console errors are caught (so the page
tests' "no error" holds for a reason), and nothing the harness started outlives it, even when it is killed
outright.

Usage: harness_test.py SERVE_SCRIPT
Exit codes: 0 passed, 1 failed, 77 no browser here.
"""

import asyncio
import os
import signal
import subprocess
import sys
import tempfile
import time

# The source tree stays as checked out: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from cdp import Failure, Skip  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; overflow: hidden; background: rgb(0, 0, 0); }
div { position: fixed; }
</style></head><body>
<div style="left: 10px; top: 20px; width: 30px; height: 40px; background: rgb(255, 0, 0)"></div>
<div style="left: 1200px; top: 950px; width: 80px; height: 74px; background: rgb(10, 200, 30)"></div>
<canvas id="gradient" width="256" height="64" style="position: fixed; left: 300px; top: 300px"></canvas>
<script>
window.presses = [];
window.keys = [];
addEventListener('mousedown', e => presses.push([e.clientX, e.clientY, e.button]));
addEventListener('keydown', e => keys.push(e.key));
// Every byte value in each channel, so that a decoder's filter arithmetic shows in the pixels read back.
const c = document.getElementById('gradient').getContext('2d');
for (let x = 0; x < 256; ++x)
  for (let y = 0; y < 64; ++y) {
    c.fillStyle = `rgb(${x}, ${(x * 7 + y * 13) % 256}, ${(255 - x + y * 29) % 256})`;
    c.fillRect(x, y, 1, 1);
  }
</script></body></html>
"""


def check(condition, message):
    if not condition:
        raise Failure(message)


def processes_with(text):
    """The processes whose command line holds `text` (zombies too: they would still need reaping)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if text.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


async def page_checks(folder, serve):
    async with cdp.Session(folder, serve, page="tablets.html") as session:
        page = await session.open()
        whole = await page.screenshot()
        check((whole.width, whole.height) == (1280, 1024), f"a screenshot of {whole.width}x{whole.height}")
        table = [((10, 20), (255, 0, 0)), ((39, 59), (255, 0, 0)), ((40, 59), (0, 0, 0)), ((9, 20), (0, 0, 0)),
                 ((1279, 1023), (10, 200, 30)), ((1200, 950), (10, 200, 30)), ((1199, 950), (0, 0, 0))]
        for (x, y), colour in table:
            check(whole.pixel(x, y) == colour, f"pixel ({x}, {y}) is {whole.pixel(x, y)}, not {colour}")
        # A region comes back at its place, and the gradient's every value exactly.
        region = await page.screenshot((300, 300, 256, 64))
        check(region.rgb == whole.crop(300, 300, 256, 64).rgb, "a region differs from the same part of the whole")
        for x, y in ((0, 0), (1, 0), (128, 31), (255, 63), (77, 5)):
            expected = (x, (x * 7 + y * 13) % 256, (255 - x + y * 29) % 256)
            check(region.pixel(x, y) == expected, f"gradient ({x}, {y}) is {region.pixel(x, y)}, not {expected}")
        n, box = cdp.diff(whole, whole)
        check(n == 0 and box is None, "a picture differs from itself")
        n, box = cdp.diff(whole.crop(0, 0, 100, 100), whole.crop(1, 0, 100, 100))
        check(n > 0 and box[0] <= 9 and box[2] >= 39, f"a shifted picture's difference is {n} px in {box}")
        n, box = cdp.diff(whole.crop(0, 0, 100, 100), whole.crop(1, 0, 100, 100), ignore=(0, 0, 99, 99))
        check(n == 0, "the ignored box was counted")

        for x, y in ((5, 7), (640, 512), (1279, 1023)):
            await page.mouse(x, y)
        presses = await page.evaluate("presses")
        check(presses == [[5, 7, 0], [640, 512, 0], [1279, 1023, 0]], f"presses arrived as {presses}")
        for key in ("Return", "Escape", "Space"):
            await page.key(key)
        keys = await page.evaluate("keys")
        check(keys == ["Enter", "Escape", " "], f"keys arrived as {keys}")

        check(page.errors == [], f"errors before any were made: {page.errors}")
        await page.evaluate("setTimeout(() => { throw new Error('thrown on purpose'); }); 0")
        await page.evaluate("console.error('logged on purpose'); 0")
        await page.evaluate("console.log('only information'); 0")
        deadline = time.monotonic() + 5
        while len(page.errors) < 2 and time.monotonic() < deadline:
            await asyncio.sleep(0.05)
        check(any("thrown on purpose" in e for e in page.errors), f"the exception was missed: {page.errors}")
        check(any("logged on purpose" in e for e in page.errors), f"the console error was missed: {page.errors}")
        check(not any("only information" in e for e in page.errors), "a console.log counted as an error")
        try:
            await page.evaluate("null.property")
            raise Failure("a script that throws evaluated without failing")
        except Failure as failure:
            check("threw" in str(failure), str(failure))
        browser, server, port = session.browser.pid, session.server.pid, session.port
        check(len(session.browser_processes()) >= 2, "the browser's processes are not all in its group")
    check(not cdp.group_members(browser), f"browser processes left: {cdp.group_members(browser)}")
    check(not cdp.group_members(server), f"server processes left: {cdp.group_members(server)}")
    try:
        import socket

        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        raise Failure(f"the server still answers on {port}")
    except OSError:
        pass


# A harness killed with SIGKILL (as a test's time limit may do) leaves nothing behind.
KILLED = """
import asyncio, os, signal, sys
sys.dont_write_bytecode = True
sys.path.insert(0, {here!r})
import cdp
async def main():
    async with cdp.Session({folder!r}, {serve!r}, page="tablets.html") as session:
        await session.open()
        print(session.tmp, session.browser.pid, session.server.pid, flush=True)
        os.kill(os.getpid(), signal.SIGKILL)
asyncio.run(main())
"""


def killed_check(folder, serve):
    here = os.path.dirname(os.path.abspath(__file__))
    script = KILLED.format(here=here, folder=folder, serve=serve)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    check(result.returncode == -signal.SIGKILL, f"the harness was not killed: {result.returncode} {result.stderr}")
    fields = result.stdout.split()
    check(len(fields) == 3 and fields[0].startswith(tempfile.gettempdir()),
          f"no session reported: {result.stdout!r} {result.stderr}")
    tmp, groups = fields[0], [int(f) for f in fields[1:]]

    def left():
        return processes_with(tmp) + [p for g in groups for p in cdp.group_members(g)]

    deadline = time.monotonic() + 10
    while left() and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not left(), f"processes of a killed harness left: {left()}")
    # The profile folder is the one thing a killed harness cannot remove.
    subprocess.run(["rm", "-rf", tmp])


def main():
    serve = sys.argv[1]
    try:
        with tempfile.TemporaryDirectory(prefix="tablets-harness-") as folder:
            with open(os.path.join(folder, "tablets.html"), "w") as f:
                f.write(PAGE)
            asyncio.run(page_checks(folder, serve))
            print("   screenshots, presses, keys, errors and teardown as expected")
            killed_check(folder, serve)
            print("   a killed harness leaves no process")
    except Skip as skip:
        print(f"skipped: {skip}")
        return cdp.SKIP
    except Failure as failure:
        print(f"FAIL [harness]: {failure}")
        return 1
    print("web harness: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
