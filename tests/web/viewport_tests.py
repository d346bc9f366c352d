#!/usr/bin/env python3
"""How the page follows its browser viewport, in headless Chromium, one browser for every check:

  keys      Return and Space on the main window, "exit" having the focus, press "exit" (as on the desktop,
            tests/e2e/startup.sh)
  resize and ratio
            after the viewport shrinks to 640x512, the canvas covers it at that size, the scene is drawn
            for it (the sky in every corner; a press on a tablet where that layout puts it flips that tablet
            alone), "exit" keeps its place and size; at a device pixel ratio of 2 the canvas's drawing
            buffer has twice its CSS size each way, "exit" keeps its CSS place and size, and a press at
            the tablet's CSS place still flips it; back at 1280x1024, the canvas follows again
  hidden    a hidden page (its window minimised) draws no frames; shown again, it draws on

A check the browser cannot do here is reported as skipped with its reason; the script exits with 77 only
if none of them could run. Every run also fails on an exception or a console error in the page.

Usage: viewport_tests.py --page-dir DIR --serve SCRIPT
Exit codes: 0 passed (some checks may be skipped), 1 failed, 77 could not run here.
"""

import argparse
import asyncio
import os
import sys

# The source tree stays as checked out: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from cdp import Failure, Skip, within  # noqa: E402
from page_tests import changes, check, describe, frames, open_past_message, wait_for_frames, watch  # noqa: E402

# At 640x512 CSS pixels the scene is laid out as the desktop program's is on a 640x512 screen at 96 dpi,
# which the desktop's 192-dpi test (tests/e2e/hidpi.sh) finds doubled: the upper left panel's middle
# tablet at (111, 175), the region around it and the box it turns in within that region, in CSS pixels.
SMALL = (640, 512)
TABLET = (111, 175)
REGION = (30, 90, 170, 170)
TURNING_BOX = (20, 20, 145, 145)

EXIT_BOX = {"x": 100, "y": 50, "width": 49, "height": 25}
GEOMETRY = """(() => {
    const c = document.getElementById('tablets-viewer'), b = document.getElementById('tablets-exit');
    const box = e => { const r = e.getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height}; };
    return {canvas: c && box(c), buffer: c && [c.width, c.height], exit: b && box(b),
            viewport: [innerWidth, innerHeight, devicePixelRatio]};
})()"""


async def set_viewport(page, width, height, ratio):
    await page.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                    mobile=False)
    await page.wait_for(f"innerWidth == {width} && innerHeight == {height} && devicePixelRatio == {ratio}", 5,
                        f"the viewport at {width}x{height}, ratio {ratio}")


async def follows(page, width, height, ratio, what):
    """The canvas covers the viewport with a drawing buffer of its device pixels, "exit" stays where it is,
    and frames go on; waits for the page to catch up with the change first."""
    buffer = [width * ratio, height * ratio]
    try:
        await page.wait_for(f"(g => g.canvas && g.buffer[0] == {buffer[0]} && g.buffer[1] == {buffer[1]}"
                            f" && g.canvas.width == {width} && g.canvas.height == {height})({GEOMETRY})", 5, what)
    except Failure:
        pass  # said below, with what the page shows
    g = await page.evaluate(GEOMETRY)
    check(g["canvas"] == {"x": 0, "y": 0, "width": width, "height": height},
          f"[{what}] the canvas is {g['canvas']}, not the whole {width}x{height} viewport")
    check(g["buffer"] == buffer, f"[{what}] the canvas draws on {g['buffer']} pixels, not {buffer}")
    check(g["exit"] == EXIT_BOX, f"[{what}] \"exit\" is {g['exit']}, not 49x25 at (100, 50)")
    await wait_for_frames(page, 3, 10, f"[{what}] frames after the change")


async def press_flips_tablet(page, ratio, what):
    """A press at the tablet's CSS place turns that tablet alone (the screenshots are in device pixels)."""
    await asyncio.sleep(0.5)
    before, shots = await watch(page, REGION, 6, lambda: page.mouse(*TABLET), quiet=1.0)
    check((before.width, before.height) == (REGION[2] * ratio, REGION[3] * ratio),
          f"[{what}] a {REGION[2]}x{REGION[3]} region shows as {before.width}x{before.height} pixels")
    log = changes(before, shots)
    check(any(n for _, n, _ in log), f"[{what}] the pressed tablet never changed")
    box = tuple(v * ratio for v in TURNING_BOX)
    for t, n, changed in log:
        check(not n or within(changed, box), f"[{what}] at {t:.2f}s a change at {changed}, outside the turning "
              f"tablet's box {box} ({describe(log)})")
    print(f"   [{what}] a press at {TABLET} turned that tablet alone")


async def sky_corners(page, width, height, what):
    """The scene reaches every corner of the viewport: no corner is left black or as the page's ground."""
    shot = await page.screenshot()
    ground = await page.evaluate("getComputedStyle(document.body).backgroundColor")
    for x, y in ((2, 2), (shot.width - 3, 2), (2, shot.height - 3), (shot.width - 3, shot.height - 3)):
        pixel = shot.pixel(x, y)
        check(pixel != (0, 0, 0) and f"rgb({pixel[0]}, {pixel[1]}, {pixel[2]})" != ground,
              f"[{what}] the corner ({x}, {y}) of the {shot.width}x{shot.height} picture is {pixel}, not the scene")


async def check_keys(session):
    # The Return that dismisses the start message does not press "exit" (the message group checks that);
    # a second press of the key, the message gone and "exit" focused, does.
    for key in ("Return", "Space"):
        page = await open_past_message(session)
        await asyncio.sleep(0.5)
        check(not await page.evaluate("document.getElementById('tablets-ended')"),
              f"[{key}] the page ended before the key was pressed")
        await page.key(key)
        await page.wait_for("document.getElementById('tablets-ended')", 5, f"[{key}] the ended line after {key}")
        print(f"   {key} pressed \"exit\"")


async def check_viewport(session):
    page = await open_past_message(session)
    await sky_corners(page, 1280, 1024, "1280x1024")
    await set_viewport(page, *SMALL, 1)
    await follows(page, *SMALL, 1, "640x512")
    await sky_corners(page, *SMALL, "640x512")
    await press_flips_tablet(page, 1, "640x512")
    print("   at 640x512 the canvas, its picture and \"exit\" follow")

    # The ratio comes with a change of size: under the browser's emulation a change of the ratio alone
    # tells the page nothing (no resize, and its resolution query's change comes only with the next
    # resize), which a real change of screen or zoom does.
    await set_viewport(page, 1280, 1024, 1)
    await follows(page, 1280, 1024, 1, "1280x1024")
    await set_viewport(page, *SMALL, 2)
    await follows(page, *SMALL, 2, "640x512 at ratio 2")
    await sky_corners(page, *SMALL, "640x512 at ratio 2")
    await press_flips_tablet(page, 2, "640x512 at ratio 2")
    print("   at a ratio of 2 the drawing buffer doubles, \"exit\" and presses stay in CSS pixels")

    await page.send("Emulation.clearDeviceMetricsOverride")
    await page.wait_for("innerWidth == 1280 && devicePixelRatio == 1", 5, "the viewport back at 1280x1024")
    await follows(page, 1280, 1024, 1, "back at 1280x1024")
    await sky_corners(page, 1280, 1024, "back at 1280x1024")
    print("   grown back to 1280x1024, the canvas follows again")


async def check_hidden(session):
    page = await open_past_message(session)
    try:
        window = await page.send("Browser.getWindowForTarget")
        minimise = {"windowId": window["windowId"], "bounds": {"windowState": "minimized"}}
        await page.send("Browser.setWindowBounds", **minimise)
    except cdp.ProtocolError as error:
        raise Skip(f"the browser cannot minimise its window: {error}")
    try:
        await page.wait_for("document.visibilityState == 'hidden'", 5, "the page hidden")
    except Failure:
        raise Skip("a minimised window leaves the page visible in this browser")
    # The frames the loop may still have been drawing as the page went.
    await asyncio.sleep(0.3)
    count = await frames(page)
    await asyncio.sleep(1.5)
    after = await frames(page)
    check(after == count, f"the hidden page drew {after - count} frames in 1.5 s")
    await page.send("Browser.setWindowBounds", windowId=window["windowId"], bounds={"windowState": "normal"})
    await page.wait_for("document.visibilityState == 'visible'", 5, "the page shown again")
    await wait_for_frames(page, 5, 10, "frames once the page shows again")
    print(f"   hidden, no frames for 1.5 s (count {count}); shown, frames again")


CHECKS = {"keys": check_keys, "resize and ratio": check_viewport, "hidden": check_hidden}


async def run(args):
    ran, skipped, failed = [], [], []
    async with cdp.Session(args.page_dir, args.serve) as session:
        for name, body in CHECKS.items():
            if args.only and name not in args.only:
                continue
            print(f"-- {name}")
            try:
                # Each check opens the page afresh, at the size and ratio the session starts with.
                await session.page.send("Emulation.clearDeviceMetricsOverride")
                await body(session)
                ran.append(name)
            except Skip as skip:
                print(f"   skipped: {skip}")
                skipped.append(name)
            except Failure as failure:
                print(f"FAIL [{name}]: {failure}")
                failed.append(name)
                ran.append(name)
            errors = session.page.errors if session.page else []
            if errors:
                failed.append(f"{name} (errors in the page)")
                print("FAIL: errors in the page:\n  " + "\n  ".join(errors))
                errors.clear()
    return ran, skipped, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page-dir", required=True)
    parser.add_argument("--serve", required=True)
    parser.add_argument("--only", action="append", choices=CHECKS, help="run only this check (repeatable)")
    args = parser.parse_args()
    try:
        ran, skipped, failed = asyncio.run(run(args))
    except Skip as skip:
        print(f"skipped: {skip}")
        return cdp.SKIP
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    if failed:
        print(f"web viewport: failed: {', '.join(failed)}")
        return 1
    if not ran:
        print(f"skipped: no check could run here ({', '.join(skipped)})")
        return cdp.SKIP
    print(f"web viewport: passed: {', '.join(ran)}" + (f"; skipped: {', '.join(skipped)}" if skipped else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
