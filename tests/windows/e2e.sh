#!/usr/bin/env bash
# End to end on Windows, under Wine on an Xvfb of the test's own, driven with xdotool: the start message
# comes before the main window; then a borderless window covering the screen shows the scene; a press on a
# tablet turns that tablet and changes nothing else of its panel; a press on the sphere changes nothing
# but the sphere; "exit" during a flip ends the program with code 0.
# Usage: e2e.sh PATH_TO_TABLETS_EXE PATH_TO_WINE_RUN WINE_PREFIX
#
# Wine shows the program's windows as X windows named by their captions, at the same places as the X11
# build's, so the places are the Linux end-to-end test's (tests/e2e/flip.sh): the middle tablet of the
# upper left panel, that panel, the sphere. Wine's OpenGL draws a child window (the viewer) into an X
# window of its own, kept off the screen under a 1 x 1 parent and not always copied onto the top-level one
# on Xvfb: what the viewer shows is read from that window, which covers the viewer pixel for pixel.
. "$(dirname "$0")/../e2e/lib.sh"
exe=$1
wine_run=$2
export TABLETS_WINEPREFIX=$3
command -v convert >/dev/null || { echo "skipped: convert is missing"; exit 77; }
[ -x /usr/lib/wine/wine64 ] || { echo "skipped: wine64 is missing"; exit 77; }

TABLET_X=430 TABLET_Y=333
PANEL="230 120 360 375"
TABLET_BOX="148 154 254 270"
TURNING_BOX="146 136 256 280"
SPHERE_X=642 SPHERE_Y=771
LOWER="100 520 1080 420"
SPHERE_BOX="490 200 590 325"
EXIT_X=124 EXIT_Y=62

# The prefix's own processes (the desktop, the services) hold this test's display: they end with it.
wine_cleanup() {
    WINEPREFIX=$TABLETS_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    e2e_cleanup
}
trap wine_cleanup EXIT

start_app() {
    "$wine_run" "$1" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" &
    E2E_APP_PID=$!
}

# gl_window: the X window Wine's OpenGL draws the viewer into (the screen's size, under a 1 x 1 parent).
gl_window() {
    local w
    w=$(xwininfo -root -tree | awk '/ 1x1\+-1\+-1 / {parent = 1; next} / child/ {next}
        parent && / 1280x1024\+0\+0 / {print $1; exit} {parent = 0}')
    [ -n "$w" ] && echo "$w"
}
# pixel X Y: the colour the viewer shows at (X, Y), as "r,g,b".
pixel() {
    import -window "${glwin:-root}" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n1
}

# grab NAME "X Y W H" [MASK "L T R B"]: the screen region as $E2E_TMP/NAME.png, MASK (region coordinates)
# painted black.
grab() {
    local x y w h
    read -r x y w h <<<"$2"
    import -window "$glwin" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/$1.png"
    if [ -n "${3:-}" ]; then
        local l t r b
        read -r l t r b <<<"$3"
        convert "$E2E_TMP/$1.png" -fill black -draw "rectangle $l,$t $r,$b" "$E2E_TMP/$1.png"
    fi
}
# changed A B: "COUNT LEFT TOP RIGHT BOTTOM" of the pixels that differ between two grabs ("0" when none).
changed() {
    local count box
    count=$(compare -metric AE "$E2E_TMP/$1.png" "$E2E_TMP/$2.png" null: 2>&1 || true)
    count=${count%% *}
    if [ "$count" = 0 ]; then echo 0; return; fi
    box=$(convert "$E2E_TMP/$1.png" "$E2E_TMP/$2.png" -compose difference -composite -threshold 0 \
        -format "%@" info:)
    # WxH+X+Y
    local w h x y
    IFS='x+' read -r w h x y <<<"$box"
    echo "$count $x $y $((x + w - 1)) $((y + h - 1))"
}

# shown_form: the id of the viewable window named "Form1" (Wine may keep more than one X window of that name).
shown_form() {
    local w
    for w in $(xdotool search --name '^Form1$' 2>/dev/null); do
        [ "$(map_state "$w")" = IsViewable ] && { echo "$w"; return 0; }
    done
    return 1
}

# start: the program up to its first frame, checking the order of the start.
start() {
    start_xvfb
    start_app "$exe"
    # The first start of a prefix makes it (about 20 s).
    wait_for 60 window_by_name "Tablets" || fail "no start message; stderr: $(cat "$E2E_TMP/app.err")"
    box=$(window_by_name "Tablets")
    wait_for 5 sh -c "xwininfo -id $box | grep -q IsViewable" || fail "start message not shown"
    main=$(window_by_name "Form1")
    if [ -n "$main" ]; then
        [ "$(map_state "$main")" != IsViewable ] || fail "main window shown before the start message was dismissed"
    fi
    xdotool mousemove --window "$box" 5 5 click 1 key Return
    wait_for 10 shown_form || fail "main window not shown after the start message"
    main=$(shown_form)
    glwin=""
    wait_for 10 gl_window || fail "no OpenGL window for the viewer: $(xwininfo -root -tree)"
    glwin=$(gl_window)
    wait_for_pixel_not 15 640 100 240,240,240 0,0,0 255,255,255 || fail "no frame: $(pixel 640 100)"
}

exit_program() {
    xdotool mousemove $EXIT_X $EXIT_Y click 1
    wait_app 15
    [ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
    # The prefix's desktop process holds this display: it ends before the display does.
    WINEPREFIX=$TABLETS_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    stop_xvfb
}

echo "-- start: the message, then a borderless window covering the screen with the scene"
start
read -r x y w h < <(geometry "$main")
[ "$x $y $w $h" = "0 0 1280 1024" ] || fail "main window at $x $y ${w}x$h, not covering the screen"
# The sky covers the viewer, corners included.
for point in "640 100" "1275 1019" "2 1019"; do
    wait_for_pixel_not 5 $point 240,240,240 0,0,0 || fail "pixel ($point) is $(pixel $point), not the sky"
done

echo "-- a press on a tablet"
sleep 1
grab before "$PANEL"
xdotool mousemove $TABLET_X $TABLET_Y click 1
# Eighteen steps 30 ms apart: a quarter of a second in, the tablet stands at an angle.
sleep 0.25
grab during "$PANEL"
sleep 2
grab after "$PANEL"
read -r count l t r b < <(changed before during)
[ "$count" -gt 0 ] || fail "the tablet did not turn"
within "$l $t $r $b" "$TURNING_BOX" || fail "during the flip, a change at $l $t $r $b, outside the turning tablet"
read -r count l t r b < <(changed before after)
[ "$count" = 0 ] || within "$l $t $r $b" "$TABLET_BOX" || fail "after the flip, a change at $l $t $r $b, outside the tablet"
exit_program

echo "-- a press on the sphere"
start
sleep 1
grab before "$LOWER" "$SPHERE_BOX"
xdotool mousemove $SPHERE_X $SPHERE_Y click 1
sleep 0.25
grab during "$LOWER" "$SPHERE_BOX"
sleep 1
grab after "$LOWER" "$SPHERE_BOX"
[ "$(changed before during)" = 0 ] || fail "a press on the sphere changed $(changed before during)"
[ "$(changed before after)" = 0 ] || fail "a press on the sphere changed $(changed before after)"
# The sphere itself goes on turning.
grab sphere1 "$((SPHERE_X - 30)) $((SPHERE_Y - 30)) 60 60"
sleep 1
grab sphere2 "$((SPHERE_X - 30)) $((SPHERE_Y - 30)) 60 60"
[ "$(changed sphere1 sphere2)" != 0 ] || fail "the sphere stands still"
exit_program

echo "-- exit during a flip"
start
sleep 1
xdotool mousemove $TABLET_X $TABLET_Y click 1 mousemove $EXIT_X $EXIT_Y click 1
wait_app 15
[ "$APP_CODE" = 0 ] || fail "exit during a flip: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"

echo "e2e under Wine: all checks passed"
