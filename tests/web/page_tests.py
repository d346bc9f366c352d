#!/usr/bin/env python3
"""The page in headless Chromium at 1280x1024, one group of checks per run:

  message   the start message shows its text and waits; OK, Return and Escape each dismiss it, and frames
            follow; a press on a tablet while it is up is not taken
  scene     the tablets are drawn where the desktop program draws them, and look alike
  presses   a press on a tablet flips it alone; a press during a flip is ignored; a press on the sphere
            flips nothing
  exit      "exit" sits at its place and size, stops the frames and the canvas, and shows the ended line
  context   the browser takes the WebGL context away and gives it back (twice): while it is away no frame
            is drawn and the page says so as a warning, not an error; given back, frames go on, the tablets
            look as before the loss (the scene group's tolerance), the sphere has gone on turning; lost
            again just as a press on a tablet comes, it comes back as well; then a press on a tablet
            flips it; given back to a canvas that offers no context any more, one error says why and to
            reload, and "exit" still ends the program

Every group also fails on an exception or a console error in the page. Where a check needs pixels, the
places come from the desktop program's end-to-end test (tests/e2e/flip.sh), which finds them on the
desktop at the same size: the canvas covers the viewport, so canvas and screen pixels are the same.

Usage: page_tests.py GROUP --page-dir DIR --serve SCRIPT [--desktop PROGRAM]
Exit codes: 0 passed, 1 failed, 77 could not run here (no browser, no desktop program to compare with).
"""

import argparse
import asyncio
import os
import re
import subprocess
import sys
import tempfile
import time

# The source tree stays as checked out: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from cdp import Failure, Skip, diff, within  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FLIP_SCRIPT = os.path.join(HERE, "..", "e2e", "flip.sh")


def desktop_places(path=FLIP_SCRIPT):
    """The shell assignments of the desktop test's places (NAME=number or NAME="numbers"), as ints or
    tuples. The regions there are "X Y W H" and the boxes within them "LEFT TOP RIGHT BOTTOM"."""
    places = {}
    with open(path) as f:
        for line in f:
            for name, quoted, plain in re.findall(r'\b([A-Z_]+)=(?:"([0-9 ]+)"|([0-9]+)\b)', line):
                places[name] = tuple(int(v) for v in quoted.split()) if quoted else int(plain)
    needed = ("TABLET_X", "TABLET_Y", "PANEL", "TABLET_BOX", "TURNING_BOX", "SPHERE_X", "SPHERE_Y", "LOWER",
              "SPHERE_BOX", "LOWER_TABLET_X", "LOWER_TABLET_Y", "LOWER_TURNING_BOX", "EXIT_X", "EXIT_Y")
    missing = [n for n in needed if n not in places]
    if missing:
        raise Failure(f"{path} no longer gives {', '.join(missing)}")
    return places


P = desktop_places()


def check(condition, message):
    if not condition:
        raise Failure(message)


def move_box(box, dx, dy):
    return (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)


async def frames(page):
    return await page.evaluate("window.tabletsFrames")


async def wait_for_frames(page, count, seconds, what):
    """Waits until the page has drawn `count` frames more than now."""
    start = await frames(page)
    check(isinstance(start, int), f"window.tabletsFrames is {start!r}, not a count")
    await page.wait_for(f"window.tabletsFrames >= {start + count}", seconds, what)


MESSAGE = "document.getElementById('tablets-message')"


async def open_past_message(session):
    """The page opened, its start message up and then dismissed with OK, and frames coming."""
    page = await session.open()
    await page.wait_for(f"{MESSAGE} && {MESSAGE}.open", 30, "the start message shown")
    await page.key("Return")
    await page.wait_for(f"!{MESSAGE}.open", 5, "the start message dismissed")
    await wait_for_frames(page, 2, 20, "frames after the start message")
    return page


async def watch(page, region, seconds, action=None, quiet=None):
    """Screenshots of `region` (x, y, w, h) before `action` and then, one after another, for `seconds` after
    it, or until the region has changed and then stayed the same for `quiet` seconds. Returns the picture
    before and a list of (seconds after the action, picture). The pictures are decoded once the watch is
    over, so that shots follow each other as closely as the browser allows: a flip lasts about half a
    second, and a tablet may end it showing the picture it had."""
    before = await page.screenshot_png(region)
    if action:
        await action()
    start = time.monotonic()
    shots, last_change, changed = [], None, False
    previous = before
    while time.monotonic() - start < seconds:
        shot = await page.screenshot_png(region)
        now = time.monotonic() - start
        shots.append((now, shot))
        # One encoder writes the same pixels to the same bytes.
        if shot != previous:
            last_change, changed = now, True
        previous = shot
        if quiet and changed and now - last_change >= quiet:
            break
    decoded = {}
    for data in [before] + [shot for _, shot in shots]:
        if data not in decoded:
            decoded[data] = cdp.decode_png(data)
    return decoded[before], [(t, decoded[shot]) for t, shot in shots]


def changes(before, shots, ignore=None):
    """Per shot: (time, count of pixels that differ from `before`, their box), `ignore` left out."""
    return [(t, *diff(before, shot, ignore)) for t, shot in shots]


def describe(log):
    return "; ".join(f"{t:.2f}s: {n} px in {box}" for t, n, box in log if n)


# ----------------------------------------------------------------------------------------------------------


async def group_message(session, _args):
    for how in ("OK", "Return", "Escape"):
        page = await session.open()
        await page.wait_for(f"{MESSAGE} && {MESSAGE}.open", 30, f"[{how}] the start message shown")
        text = await page.evaluate(f"{MESSAGE}.textContent")
        check("click on tablets to flip" in " ".join(text.split()), f"[{how}] the message says {text!r}")
        buttons = await page.evaluate(
            f"[...{MESSAGE}.querySelectorAll('button')].map(b => [b.textContent.trim(),"
            " JSON.stringify(b.getBoundingClientRect())])"
        )
        ok = [rect for label, rect in buttons if label == "OK"]
        check(len(ok) == 1, f"[{how}] the message's buttons are {buttons}, not one OK")
        # The message waits for the user, as on the desktop.
        await asyncio.sleep(1)
        check(await page.evaluate(f"{MESSAGE}.open"), f"[{how}] the message went by itself")
        check(await page.evaluate("performance.getEntriesByName('tablets-first-frame').length") == 1,
              f"[{how}] no single 'tablets-first-frame' mark")
        if how == "OK":
            rect = await page.evaluate(f"[...{MESSAGE}.querySelectorAll('button')].find(b => b.textContent.trim()"
                                       " == 'OK').getBoundingClientRect().toJSON()")
            await page.mouse(rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2)
        elif how == "Return":
            # A press on a tablet while the message is up goes nowhere (the message is modal, as on the
            # desktop, where the scene is not even shown yet): no flip is under way once it is dismissed.
            await page.mouse(P["TABLET_X"], P["TABLET_Y"])
            await page.key(how)
        else:
            await page.key(how)
        await page.wait_for(f"!{MESSAGE}.open", 5, f"[{how}] the message dismissed")
        await wait_for_frames(page, 3, 20, f"[{how}] frames after the message")
        if how == "Return":
            _, shots = await watch(page, P["PANEL"], 1.0)
            log = changes(shots[0][1], shots[1:])
            check(not any(n for _, n, _ in log), f"a press made while the message was up flipped a tablet: "
                  f"{describe(log)}")
        check(not await page.evaluate("document.getElementById('tablets-ended')"),
              f"[{how}] the page says it has ended")
        print(f"   {how} dismisses the message")


def likeness(web, desktop):
    """Per pixel, the largest difference of its three channels between the two pictures of one region:
    (share of pixels within SCENE_LEVELS, mean difference)."""
    close = total = 0
    for i in range(0, len(web.rgb), 3):
        d = max(abs(web.rgb[i] - desktop.rgb[i]), abs(web.rgb[i + 1] - desktop.rgb[i + 1]),
                abs(web.rgb[i + 2] - desktop.rgb[i + 2]))
        total += d
        close += d <= SCENE_LEVELS
    n = len(web.rgb) // 3
    return close / n, total / n


# Two software renderers (the desktop's driver, the browser's WebGL) draw the same scene: on this machine
# 99.5 % of the pixels are within 2 levels and a tile's worst share within 8 levels is 99.6 %, the rest
# being tablets' rims. A tablet missing, turned, showing another picture, or drawn even one pixel away
# differs on a tenth of its pixels and more (the check below keeps that so).
SCENE_LEVELS = 8
SCENE_SHARE = 0.98
SCENE_MEAN = 2.0
TILE = 32


async def group_scene(session, args):
    if not args.desktop or not os.access(args.desktop, os.X_OK):
        raise Skip(f"no desktop program to compare with ({args.desktop or 'none given'})")
    with tempfile.TemporaryDirectory(prefix="tablets-desktop-") as tmp:
        grab = os.path.join(tmp, "desktop.ppm")
        result = subprocess.run(["bash", os.path.join(HERE, "desktop_grab.sh"), args.desktop, grab,
                                 str(P["EXIT_X"]), str(P["EXIT_Y"])],
                                capture_output=True, text=True, timeout=120)
        if result.returncode == cdp.SKIP:
            raise Skip(f"the desktop program cannot be grabbed here: {result.stdout.strip()}")
        check(result.returncode == 0, f"grabbing the desktop program failed: {result.stdout}{result.stderr}")
        desktop = cdp.read_ppm(grab)
    check((desktop.width, desktop.height) == (1280, 1024), f"the desktop grab is {desktop.width}x{desktop.height}")

    page = await open_past_message(session)
    await asyncio.sleep(1)  # as the desktop's press test lets the first frames settle
    web = await page.screenshot()
    if args.keep:
        web.save_ppm(os.path.join(args.keep, "web.ppm"))
        desktop.save_ppm(os.path.join(args.keep, "desktop.ppm"))

    # The two tablets the desktop's press test knows, whole: the upper left panel's middle one and one of
    # the lower left panel.
    lower_x, lower_y = P["LOWER"][:2]
    tablets = {
        "the upper left panel's middle tablet": move_box(P["TABLET_BOX"], *P["PANEL"][:2]),
        "the lower left panel's tablet": move_box(P["LOWER_TURNING_BOX"], lower_x, lower_y),
    }
    failed = []
    for name, (left, top, right, bottom) in tablets.items():
        region = (left, top, right - left + 1, bottom - top + 1)
        share, mean = likeness(web.crop(*region), desktop.crop(*region))
        print(f"   {name} at {region}: {100 * share:.1f} % of pixels within {SCENE_LEVELS} levels, mean {mean:.1f}")
        if share < SCENE_SHARE or mean > SCENE_MEAN:
            failed.append(name)
        # The measure tells a tablet from itself a pixel away, or it would pass a misplaced scene.
        for dx, dy in ((1, 0), (0, 1)):
            moved = (left + dx, top + dy, right - left + 1, bottom - top + 1)
            share, mean = likeness(desktop.crop(*moved), desktop.crop(*region))
            check(share < SCENE_SHARE or mean > SCENE_MEAN, f"the measure cannot tell {name} from itself moved "
                  f"by ({dx}, {dy}): {100 * share:.1f} %, mean {mean:.1f}")

    # Then every panel, tile by tile, so that a fault shows where it is: the whole viewport but the
    # turning sphere and the "exit" button (a button of the page, not drawn by the scene).
    sphere = move_box(P["SPHERE_BOX"], lower_x, lower_y)
    exit_button = (100 - 4, 50 - 4, 149 + 4, 75 + 4)
    bad_tiles, worst = [], (1.0, 0.0, None)
    for top in range(0, 1024, TILE):
        for left in range(0, 1280, TILE):
            box = (left, top, left + TILE - 1, top + TILE - 1)
            if any(not (box[2] < o[0] or box[0] > o[2] or box[3] < o[1] or box[1] > o[3]) for o in (sphere, exit_button)):
                continue
            share, mean = likeness(web.crop(left, top, TILE, TILE), desktop.crop(left, top, TILE, TILE))
            if share < worst[0]:
                worst = (share, mean, box)
            if share < SCENE_SHARE or mean > SCENE_MEAN:
                bad_tiles.append(f"{box} ({100 * share:.0f} %, mean {mean:.1f})")
    print(f"   least alike {TILE}x{TILE} tile: {worst[2]}, {100 * worst[0]:.1f} % within {SCENE_LEVELS} levels, "
          f"mean {worst[1]:.1f}")
    check(not failed, f"{' and '.join(failed)} not as the desktop program draws them")
    check(not bad_tiles, f"{len(bad_tiles)} tiles unlike the desktop program's picture: {'; '.join(bad_tiles[:12])}")


async def group_presses(session, _args):
    page = await open_past_message(session)
    await asyncio.sleep(1)
    panel, lower = P["PANEL"], P["LOWER"]
    sphere_box = P["SPHERE_BOX"]

    async def press(x, y):
        await page.mouse(x, y)

    print("-- a press on a tablet")
    before, shots = await watch(page, panel, 8, lambda: press(P["TABLET_X"], P["TABLET_Y"]), quiet=1.5)
    log = changes(before, shots)
    check(any(n for _, n, _ in log), "the pressed tablet never changed")
    for t, n, box in log:
        check(within(box, P["TURNING_BOX"]), f"at {t:.2f}s a change at {box}, outside the turning tablet's box "
              f"{P['TURNING_BOX']} ({describe(log)})")
    _, n, box = log[-1]
    check(n == 0 or within(box, P["TABLET_BOX"]), f"after the flip, a change at {box}, outside the tablet")
    check(shots[-1][0] < 8, f"the panel was still changing after 8 s ({describe(log)})")
    print(f"   the tablet changed ({len([1 for _, n, _ in log if n])} of {len(log)} shots), the rest of its panel not")

    print("-- a press during a flip")
    # The upper tablet again, and at once the lower panel's tablet: the second press is ignored. The
    # shots cover just the two tablets' turning boxes, to follow the flip closely; the lower panel as a
    # whole is compared after it.
    upper_turning = move_box(P["TURNING_BOX"], panel[0], panel[1])
    lower_turning = move_box(P["LOWER_TURNING_BOX"], lower[0], lower[1])
    both = (min(upper_turning[0], lower_turning[0]), upper_turning[1],
            max(upper_turning[2], lower_turning[2]) - min(upper_turning[0], lower_turning[0]) + 1,
            lower_turning[3] - upper_turning[1] + 1)

    def within_both(box):
        left, top, right, bottom = move_box(box, -both[0], -both[1])
        return (left, top, right - left + 1, bottom - top + 1)

    async def two_presses():
        await press(P["TABLET_X"], P["TABLET_Y"])
        await press(P["LOWER_TABLET_X"], P["LOWER_TABLET_Y"])

    lower_before = await page.screenshot(lower)
    before, shots = await watch(page, both, 1.5, two_presses)
    upper_log = changes(before.crop(*within_both(upper_turning)),
                        [(t, s.crop(*within_both(upper_turning))) for t, s in shots])
    lower_log = changes(before.crop(*within_both(lower_turning)),
                        [(t, s.crop(*within_both(lower_turning))) for t, s in shots])
    check(any(n for _, n, _ in upper_log), f"the first press flipped nothing ({len(shots)} shots)")
    check(not any(n for _, n, _ in lower_log),
          f"the tablet pressed during the flip changed: {describe(lower_log)}")
    await asyncio.sleep(0.5)
    n, box = diff(lower_before, await page.screenshot(lower), sphere_box)
    check(n == 0, f"after the flip, the lower panel changed: {n} px in {box}")
    print(f"   the first tablet flipped, the one pressed during its flip did not ({len(shots)} shots)")

    print("-- a press on the sphere")
    await asyncio.sleep(1)

    async def sphere_then_tablet():
        # A flip started by the sphere would make the tablet's press be ignored.
        await press(P["SPHERE_X"], P["SPHERE_Y"])
        await press(P["LOWER_TABLET_X"], P["LOWER_TABLET_Y"])

    before, shots = await watch(page, lower, 2.5, sphere_then_tablet)
    log = changes(before, shots, sphere_box)
    check(any(n for _, n, _ in log), "the tablet pressed after the sphere never changed")
    for t, n, box in log:
        check(within(box, P["LOWER_TURNING_BOX"]), f"at {t:.2f}s a change at {box}, outside the box of the "
              f"tablet pressed after the sphere ({describe(log)})")
    sx, sy = P["SPHERE_X"], P["SPHERE_Y"]
    first = await page.screenshot((sx - 30, sy - 30, 60, 60))
    await asyncio.sleep(1)
    second = await page.screenshot((sx - 30, sy - 30, 60, 60))
    check(diff(first, second)[0] > 0, "the sphere stands still")
    print("   the sphere flipped nothing and goes on turning")


async def group_exit(session, _args):
    page = await open_past_message(session)
    rect = await page.evaluate("(() => { const b = document.getElementById('tablets-exit');"
                               " return b && [b.getBoundingClientRect().toJSON(), b.textContent.trim()]; })()")
    check(rect, "no exit button")
    box, label = rect
    check((box["x"], box["y"], box["width"], box["height"]) == (100, 50, 49, 25),
          f"the exit button is {box['width']}x{box['height']} at ({box['x']}, {box['y']}), not 49x25 at (100, 50)")
    check(label == "exit", f"the exit button says {label!r}")
    await asyncio.sleep(0.5)
    await page.mouse(P["EXIT_X"], P["EXIT_Y"])
    await page.wait_for("document.getElementById('tablets-ended')", 5, "the ended line")
    ended = await page.evaluate("(() => { const p = document.getElementById('tablets-ended');"
                                " const r = p.getBoundingClientRect();"
                                " return [p.textContent, r.width > 0 && r.height > 0,"
                                " getComputedStyle(p).visibility]; })()")
    text, shown, visibility = ended
    check(shown and visibility == "visible", "the ended line is not shown")
    check(re.search(r"\bended\b", text, re.I), f"the ended line says {text!r}, not that Tablets has ended")
    check(re.search(r"again|reload|refresh", text, re.I), f"the ended line says {text!r}, not how to start again")
    print(f"   ended line: {' '.join(text.split())}")
    # Frames and the picture stop: the count stays, and so does everything on the screen.
    await asyncio.sleep(0.5)
    count = await frames(page)
    first = await page.screenshot()
    await asyncio.sleep(2)
    check(await frames(page) == count, f"frames went on after exit ({count} -> {await frames(page)})")
    second = await page.screenshot()
    n, box = diff(first, second)
    check(n == 0, f"the page still changes after exit: {n} px in {box}")
    print("   frames and the picture stopped")


# The canvas's own WebGL context (getContext returns the one the program made) and its extension that
# makes the browser lose and restore it, kept by the test: a lost context offers no extensions.
LOSE = "(window.testLoseContext = document.getElementById('tablets-viewer').getContext('webgl2')" \
       ".getExtension('WEBGL_lose_context'))"
LOST = "document.getElementById('tablets-viewer').getContext('webgl2').isContextLost()"


async def group_context(session, _args):
    page = await open_past_message(session)
    await asyncio.sleep(1)
    if not await page.evaluate(f"!!{LOSE}"):
        raise Skip("the browser offers no WEBGL_lose_context to take the context away")
    lower_x, lower_y = P["LOWER"][:2]

    def region(box):
        return (box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1)

    # The regions the scene group compares with the desktop program's picture, and the whole upper panel.
    tablets = {
        "the upper left panel": P["PANEL"],
        "the upper left panel's middle tablet": region(move_box(P["TABLET_BOX"], *P["PANEL"][:2])),
        "the lower left panel's tablet": region(move_box(P["LOWER_TURNING_BOX"], lower_x, lower_y)),
    }
    sphere_region = region(move_box(P["SPHERE_BOX"], lower_x, lower_y))

    for cycle in (1, 2):
        what = f"loss {cycle}"
        before = await page.screenshot()
        warnings = len([c for c in page.console if c.startswith("warning: Tablets")])
        check(await page.evaluate(f"!!{LOSE}"), f"[{what}] the context offers no WEBGL_lose_context any more")
        await page.evaluate("testLoseContext.loseContext()")
        await page.wait_for(LOST, 5, f"[{what}] the context lost")
        # The program hears of the loss on its next turn; from then on nothing is drawn.
        deadline = time.monotonic() + 5
        while len([c for c in page.console if c.startswith("warning: Tablets")]) == warnings:
            check(time.monotonic() < deadline, f"[{what}] no warning in the console about the lost context")
            await asyncio.sleep(0.1)
        await asyncio.sleep(0.3)
        count = await frames(page)
        await asyncio.sleep(1.5)
        check(await frames(page) == count, f"[{what}] {await frames(page) - count} frames drawn while the context "
              "was lost")
        check(not await page.evaluate("document.getElementById('tablets-ended')"), f"[{what}] the page ended")

        await page.evaluate("testLoseContext.restoreContext()")
        await page.wait_for(f"!{LOST}", 5, f"[{what}] the context given back")
        await wait_for_frames(page, 3, 10, f"[{what}] frames after the context came back")
        await asyncio.sleep(0.5)
        after = await page.screenshot()
        for name, region in tablets.items():
            share, mean = likeness(after.crop(*region), before.crop(*region))
            print(f"   [{what}] {name}: {100 * share:.1f} % of pixels within {SCENE_LEVELS} levels of the "
                  f"picture before, mean {mean:.1f}")
            check(share >= SCENE_SHARE and mean <= SCENE_MEAN, f"[{what}] {name} does not look as before the loss")
        n, _ = diff(before.crop(*sphere_region), after.crop(*sphere_region))
        check(n > 0, f"[{what}] the sphere stands where it stood before the loss")
        print(f"   [{what}] no frames while lost; given back, the scene is drawn again and the sphere turned on")

    # Lost in the middle of the program's work: a press reaches the loop before the loss does, so the
    # press's pick and the frames of the flip it starts may go into the lost context.
    what = "loss during a press"
    check(await page.evaluate(f"!!{LOSE}"), f"[{what}] the context offers no WEBGL_lose_context any more")
    await page.evaluate(f"""(() => {{
        const canvas = document.getElementById('tablets-viewer');
        const at = {{clientX: {P["LOWER_TABLET_X"]}, clientY: {P["LOWER_TABLET_Y"]}, button: 0, bubbles: true}};
        canvas.dispatchEvent(new MouseEvent('mousedown', {{...at, buttons: 1}}));
        testLoseContext.loseContext();
        canvas.dispatchEvent(new MouseEvent('mouseup', {{...at, buttons: 0}}));
    }})()""")
    await asyncio.sleep(1.5)
    await page.evaluate("testLoseContext.restoreContext()")
    await page.wait_for(f"!{LOST}", 5, f"[{what}] the context given back")
    await wait_for_frames(page, 3, 10, f"[{what}] frames after the context came back")
    print(f"   [{what}] the context given back, frames go on")
    await asyncio.sleep(1.5)

    before, shots = await watch(page, P["PANEL"], 8, lambda: page.mouse(P["TABLET_X"], P["TABLET_Y"]), quiet=1.5)
    log = changes(before, shots)
    check(any(n for _, n, _ in log), "after the context came back, the pressed tablet never changed")
    for t, n, box in log:
        check(within(box, P["TURNING_BOX"]), f"at {t:.2f}s a change at {box}, outside the turning tablet's box "
              f"{P['TURNING_BOX']} ({describe(log)})")
    print("   a press on a tablet flips it")

    # Given back, but the canvas offers no context any more: an error that says so, and the program goes on.
    what = "a context that cannot be made again"
    await page.evaluate(f"!!{LOSE}")
    await page.evaluate("""(() => {
        const canvas = document.getElementById('tablets-viewer');
        canvas.getContext = () => null;
        testLoseContext.loseContext();
    })()""")
    await asyncio.sleep(1)
    await page.evaluate("testLoseContext.restoreContext()")
    deadline = time.monotonic() + 5
    while not any("cannot be drawn on it again" in e for e in page.errors):
        check(time.monotonic() < deadline, f"[{what}] no error in the console ({page.errors})")
        await asyncio.sleep(0.1)
    failures = [e for e in page.errors if "cannot be drawn on it again" in e]
    check(len(failures) == 1 and "Reload" in failures[0], f"[{what}] the console says {failures}")
    print(f"   [{what}] {failures[0]}")
    page.errors[:] = [e for e in page.errors if e not in failures]
    await page.evaluate("delete document.getElementById('tablets-viewer').getContext")
    check(not await page.evaluate("document.getElementById('tablets-ended')"), f"[{what}] the page ended")
    await page.mouse(P["EXIT_X"], P["EXIT_Y"])
    await page.wait_for("document.getElementById('tablets-ended')", 5, f"[{what}] the ended line after \"exit\"")
    print(f"   [{what}] \"exit\" still ends the program")


GROUPS = {"message": group_message, "scene": group_scene, "presses": group_presses, "exit": group_exit,
          "context": group_context}


async def run(args):
    async with cdp.Session(args.page_dir, args.serve) as session:
        try:
            await GROUPS[args.group](session, args)
        finally:
            errors = session.page.errors if session.page else []
        check(not errors, "errors in the page:\n  " + "\n  ".join(errors))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=GROUPS)
    parser.add_argument("--page-dir", required=True)
    parser.add_argument("--serve", required=True)
    parser.add_argument("--desktop", help="the desktop program, for the scene group")
    parser.add_argument("--keep", help="a folder to keep the pictures compared in")
    args = parser.parse_args()
    try:
        asyncio.run(run(args))
    except Skip as skip:
        print(f"skipped: {skip}")
        return cdp.SKIP
    except Failure as failure:
        print(f"FAIL [{args.group}]: {failure}")
        return 1
    print(f"web {args.group}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
