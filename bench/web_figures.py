#!/usr/bin/env python3
"""What the page costs in headless Chromium (software WebGL 2) at 1280x1024, for the README:

  start    from navigation to the page's "tablets-first-frame" mark, in ms (the page's own clock)
  fps      frames the page draws per second while only the sphere turns (window.tabletsFrames)
  cpu      the browser's processes together, in % of one core from /proc, over the same time; and per
           kind of process (the page's renderer, the GPU process that runs the software rasteriser, the
           browser itself, its utilities)

Each run opens the page in a fresh browser, dismisses the start message, lets the first frames settle and
measures for --seconds. Run it on a machine otherwise at rest: it measures, it does not judge.

With --floor it measures, instead of the page, a bare canvas of the same size of which a small square changes
50 times a second: what presenting frames costs the browser whatever the page draws.
With --desktop PROGRAM, each run also measures the desktop program's CPU at 1280x1024 the same way, on an
Xvfb of its own, so that the two figures come from the same moment of a shared machine.

Usage: bench/web_figures.py [--page-dir build-web/app] [--runs 3] [--seconds 10] [--floor] [--desktop build/app/tablets]
"""

import argparse
import asyncio
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The source tree stays as checked out: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import cdp  # noqa: E402


def kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # The browser rewrites its children's titles: their arguments may be joined by spaces.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "gone"
    for arg in args:
        if arg.startswith(b"--type="):
            return arg[7:].decode()
    return "browser" if any(b"chromium" in a for a in args[:1]) else "other"


async def one_run(page_dir, serve, seconds):
    async with cdp.Session(page_dir, serve) as session:
        page = await session.open()
        await page.wait_for("performance.getEntriesByName('tablets-first-frame').length", 60, "the first frame")
        start_ms = await page.evaluate("performance.getEntriesByName('tablets-first-frame')[0].startTime")
        await page.wait_for("document.getElementById('tablets-message').open", 30, "the start message")
        await page.key("Return")
        await page.wait_for("!document.getElementById('tablets-message').open", 5, "the message dismissed")
        # The first frames, shader compilation and the first pick's preparation are behind us after a while.
        await asyncio.sleep(3)
        pids = session.browser_processes()
        kinds = {pid: kind(pid) for pid in pids}
        ticks0 = {pid: cdp.cpu_ticks([pid]) for pid in pids}
        frames0, t0 = await page.evaluate("window.tabletsFrames"), time.monotonic()
        await asyncio.sleep(seconds)
        frames1, t1 = await page.evaluate("window.tabletsFrames"), time.monotonic()
        ticks1 = {pid: cdp.cpu_ticks([pid]) for pid in pids}
        hz = os.sysconf("SC_CLK_TCK")
        per_kind = {}
        for pid in pids:
            per_kind[kinds[pid]] = per_kind.get(kinds[pid], 0) + (ticks1[pid] - ticks0[pid])
        elapsed = t1 - t0
        cpu = {k: 100 * v / (hz * elapsed) for k, v in per_kind.items()}
        if page.errors:
            raise cdp.Failure("errors in the page: " + "; ".join(page.errors))
        return start_ms, (frames1 - frames0) / elapsed, sum(cpu.values()), cpu


# The browser's own floor: a canvas of the viewport's size, kept between frames, of which a square about the
# sphere's size changes 50 times a second (the program's frame rate while only the sphere turns); presenting
# it is what every frame of the page costs the browser whatever the program draws.
FLOOR_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>html, body { margin: 0; overflow: hidden; }
canvas { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; }</style></head>
<body><canvas></canvas><dialog id="tablets-message"><button>OK</button></dialog><script>
const canvas = document.querySelector('canvas');
canvas.width = innerWidth;
canvas.height = innerHeight;
const gl = canvas.getContext('webgl2', {preserveDrawingBuffer: true});
gl.clearColor(0.4, 0.6, 0.9, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.SCISSOR_TEST);
window.tabletsFrames = 0;
setInterval(() => {
  gl.scissor(600, 200, 100, 100);
  gl.clearColor(0.5 + 0.5 * Math.sin(tabletsFrames / 10), 0.3, 0.3, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  if (++tabletsFrames == 1) performance.mark('tablets-first-frame');
}, 20);
const message = document.getElementById('tablets-message');
message.showModal();
message.querySelector('button').onclick = () => message.close();
</script></body></html>
"""


def desktop_cpu(program, seconds):
    """The desktop program's CPU in % of one core at the same size, past its start message, while only the
    sphere turns: on an Xvfb of its own, as tests/e2e/idle_cpu.sh measures it."""
    with tempfile.TemporaryDirectory(prefix="tablets-figures-") as tmp:
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-noreset",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        app = None
        try:
            with os.fdopen(read_end) as f:
                env = dict(os.environ, DISPLAY=":" + f.readline().strip())
            app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while subprocess.run(["xdotool", "search", "--name", "^Tablets$"], env=env,
                                 capture_output=True).returncode != 0:
                if time.monotonic() > deadline:
                    raise cdp.Failure("the desktop program shows no start message")
                time.sleep(0.05)
            subprocess.run(["xdotool", "key", "Return"], env=env, check=True)
            time.sleep(3)
            ticks0, t0 = cdp.cpu_ticks([app.pid]), time.monotonic()
            time.sleep(seconds)
            ticks1, t1 = cdp.cpu_ticks([app.pid]), time.monotonic()
            return 100 * (ticks1 - ticks0) / (os.sysconf("SC_CLK_TCK") * (t1 - t0))
        finally:
            for process in (app, xvfb):
                if process:
                    process.kill()
                    process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page-dir", default=os.path.join(ROOT, "build-web", "app"))
    parser.add_argument("--serve", default=os.path.join(ROOT, "scripts", "serve.sh"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--floor", action="store_true",
                        help="measure the browser's floor (a bare canvas changed 50 times a second) instead of the page")
    parser.add_argument("--desktop", help="also the desktop program's CPU at the same size, run after each page run")
    args = parser.parse_args()
    results, desktop = [], []
    floor = tempfile.TemporaryDirectory(prefix="tablets-floor-") if args.floor else None
    if floor:
        with open(os.path.join(floor.name, "tablets.html"), "w") as f:
            f.write(FLOOR_PAGE)
        args.page_dir = floor.name
    try:
        for run in range(args.runs):
            start_ms, fps, cpu, per_kind = asyncio.run(one_run(args.page_dir, args.serve, args.seconds))
            kinds = " ".join(f"{k}={v:.0f}" for k, v in sorted(per_kind.items(), key=lambda kv: -kv[1]))
            print(f"run {run + 1}: start_ms={start_ms:.0f} fps={fps:.1f} cpu_percent_of_one_core={cpu:.0f} ({kinds})",
                  flush=True)
            results.append((start_ms, fps, cpu))
            if args.desktop:
                desktop.append(desktop_cpu(args.desktop, args.seconds))
                print(f"run {run + 1}: desktop program cpu_percent_of_one_core={desktop[-1]:.1f}", flush=True)
    except (cdp.Skip, cdp.Failure) as error:
        print(f"web_figures: {error}", file=sys.stderr)
        return 1
    for name, i, unit in (("start", 0, "ms"), ("fps", 1, ""), ("cpu", 2, "% of one core")):
        values = sorted(r[i] for r in results)
        print(f"{name}: {values[0]:.1f} .. {values[-1]:.1f} {unit} (median {values[len(values) // 2]:.1f})")
    if desktop:
        values = sorted(desktop)
        print(f"desktop cpu: {values[0]:.1f} .. {values[-1]:.1f} % of one core (median {values[len(values) // 2]:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
