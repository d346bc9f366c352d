#!/usr/bin/env python3
"""What the page costs in headless Chromium (software WebGL 2) at 1280x1024, for the README:

  start    from navigation to the page's "tablets-first-frame" mark, in ms (the page's own clock)
  fps      frames the page draws per second while only the sphere turns (window.tabletsFrames)
  cpu      the browser's processes together, in % of one core from /proc, over the same time; and per
           kind of process (the page's renderer, the GPU process that runs the software rasteriser, the
           browser itself, its utilities)

Each run opens the page in a fresh browser, dismisses the start message, lets the first frames settle and
measures for --seconds. Run it on a machine otherwise at rest: it measures, it does not judge.

Usage: bench/web_figures.py [--page-dir build-web/app] [--runs 3] [--seconds 10]
"""

import argparse
import asyncio
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page-dir", default=os.path.join(ROOT, "build-web", "app"))
    parser.add_argument("--serve", default=os.path.join(ROOT, "scripts", "serve.sh"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    results = []
    try:
        for run in range(args.runs):
            start_ms, fps, cpu, per_kind = asyncio.run(one_run(args.page_dir, args.serve, args.seconds))
            kinds = " ".join(f"{k}={v:.0f}" for k, v in sorted(per_kind.items(), key=lambda kv: -kv[1]))
            print(f"run {run + 1}: start_ms={start_ms:.0f} fps={fps:.1f} cpu_percent_of_one_core={cpu:.0f} ({kinds})",
                  flush=True)
            results.append((start_ms, fps, cpu))
    except (cdp.Skip, cdp.Failure) as error:
        print(f"web_figures: {error}", file=sys.stderr)
        return 1
    for name, i, unit in (("start", 0, "ms"), ("fps", 1, ""), ("cpu", 2, "% of one core")):
        values = sorted(r[i] for r in results)
        print(f"{name}: {values[0]:.1f} .. {values[-1]:.1f} {unit} (median {values[len(values) // 2]:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
