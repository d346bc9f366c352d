#!/usr/bin/env bash
# End to end on one screen of two monitors side by side (3840 x 1080 split with `xrandr --setmonitor`),
# bare and under a window manager: the start message is centred on one monitor and the main window covers
# that monitor alone (the primary one, else the one under the pointer); when the screen changes size
# while the program runs, the window covers its monitor again and the scene is laid out anew; both windows
# carry the logo as their icon; under the window manager the message stays up when minimised and cannot be
# maximised.
# Usage: monitors.sh PATH_TO_TABLETS
. "$(dirname "$0")/lib.sh"
command -v xrandr >/dev/null 2>&1 || { echo "skipped: xrandr is missing"; exit 77; }
command -v openbox >/dev/null 2>&1 || { echo "skipped: openbox is missing"; exit 77; }
app=$1

# two_monitors [PRIMARY]: the screen at 3840 x 1080 as the monitors "left" and "right"; PRIMARY ("left")
# is marked primary.
two_monitors() {
    local left=left
    [ "${1:-}" = left ] && left='*left'
    xrandr --setmonitor "$left" 1920/508x1080/286+0+0 screen >/dev/null ||
        { echo "skipped: this Xvfb cannot split its screen into monitors"; exit 77; }
    xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
    [ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] || fail "the monitors were not set: $(xrandr --listmonitors)"
}

# screen_width WIDTH: the screen resized to WIDTH x 1080, its right monitor with it, as when a monitor's
# resolution changes (Xvfb resizes the screen, then refuses to move its one output, which changes nothing
# here). A monitor never reaches past the screen: it shrinks first and grows last.
screen_width() {
    [ "$1" -lt "$(screen_now)" ] && right_monitor $(($1 - 1920))
    xrandr --fb "${1}x1080" >/dev/null 2>&1 || true
    [ "$(screen_now)" = "$1" ] || { echo "skipped: this Xvfb cannot change its screen's size"; exit 77; }
    right_monitor $(($1 - 1920))
}
# right_monitor WIDTH: the monitor right of the first one becomes WIDTH wide; the new one comes before the old
# one goes, as a monitor changing its resolution never leaves its windows without one.
right_monitor() {
    local old new
    old=$(xrandr --listmonitors | awk '$2 ~ /right/ {print $2}')
    new=right$(($(date +%s%N) % 100000))
    xrandr --setmonitor "$new" "$1/$(($1 * 254 / 960))x1080/286+1920+0" none >/dev/null
    xrandr --delmonitor "$old" >/dev/null
}
screen_now() { xdpyinfo | sed -n 's/ *dimensions: *\([0-9]*\)x.*/\1/p'; }

# icon_sizes ID: the sizes of the window's icon pictures, as "16x16 24x24 ...".
icon_sizes() { xprop -id "$1" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):.*/\1x\2/p' | xargs; }
ICON_SIZES="16x16 24x24 32x32 48x48 64x64 128x128"

# centred_on LEFT BOX: the window's box (x y w h, frame aside) is centred on the monitor 1920 wide at LEFT,
# vertically on its 1080 rows, within the few pixels a frame may shift it.
centred_on() {
    local x y w h
    read -r x y w h <<<"$2"
    local dx=$((2 * x + w - (2 * $1 + 1920))) dy=$((2 * y + h - 1080))
    [ "${dx#-}" -le 24 ] && [ "${dy#-}" -le 48 ]
}

# window_at ID "X Y W H": the window's box on the screen is that.
window_at() { [ "$(geometry "$1")" = "$2" ]; }

# viewer_is ID WIDTH: a child of the window covers its whole WIDTH x 1080.
viewer_is() { child_geometries "$1" | grep -qx "0 0 $2 1080"; }

# run VARIANT POINTER_X EXPECTED_LEFT [PRIMARY]: the program on two monitors with the pointer at POINTER_X;
# checks the message and the main window on the monitor at EXPECTED_LEFT, the icons, and the screen change.
run() {
    local variant=$1 pointer=$2 left=$3 primary=${4:-}
    echo "-- $variant"
    start_xvfb -screen 0 3840x1080x24
    two_monitors "$primary"
    xdotool mousemove "$pointer" 540
    wm_pid=""
    if [ "$variant" != bare ]; then
        openbox >/dev/null 2>&1 &
        wm_pid=$!
        wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"
        sleep 0.5
    fi
    start_app "$app"
    wait_for 10 window_by_name "Tablets" || fail "[$variant] no start message; stderr: $(cat "$E2E_TMP/app.err")"
    box=$(window_by_name "Tablets")
    wait_for 5 sh -c "xwininfo -id $box | grep -q IsViewable" || fail "[$variant] the message is not shown"
    centred_on "$left" "$(geometry "$box")" || fail "[$variant] the message at $(geometry "$box"), not centred on the monitor at $left"
    [ "$(icon_sizes "$box")" = "$ICON_SIZES" ] || fail "[$variant] the message's icon: $(icon_sizes "$box")"
    if [ "$variant" != bare ]; then
        # The window manager is asked as a task bar would: the message comes back, as it is all there is.
        xdotool windowminimize "$box"
        sleep 0.5
        wait_for 5 sh -c "xwininfo -id $box | grep -q IsViewable" || fail "[$variant] the message stayed minimised"
        ! xprop -id "$box" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE || fail "[$variant] the message can be maximised"
    fi
    main=$(window_by_name "Form1")
    [ "$(icon_sizes "$main")" = "$ICON_SIZES" ] || fail "[$variant] the main window's icon: $(icon_sizes "$main")"
    wait_for 5 sh -c "xdotool getwindowfocus | grep -qx $box" || fail "[$variant] the message has not the focus"
    xdotool key Return
    wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "[$variant] main window not shown"
    wait_for 5 window_at "$main" "$left 0 1920 1080" || fail "[$variant] main window at $(geometry "$main")"
    wait_for_pixel_not 10 $((left + 960)) 100 240,240,240 0,0,0 || fail "[$variant] no frame"

    # The screen loses its right half and gets it back: the window covers what is left of its monitor, and
    # the scene (the viewer, the window's only child besides "exit") follows.
    screen_width 2880
    local now=$((left == 0 ? 1920 : 960))
    wait_for 5 window_at "$main" "$left 0 $now 1080" ||
        fail "[$variant] after the screen shrank, main window at $(geometry "$main")"
    wait_for 5 viewer_is "$main" "$now" ||
        fail "[$variant] the scene was not laid out anew: $(xwininfo -children -id "$main" | grep -E '^ +0x')"
    screen_width 3840
    wait_for 5 window_at "$main" "$left 0 1920 1080" ||
        fail "[$variant] after the screen grew, main window at $(geometry "$main")"
    wait_for_pixel_not 10 $((left + 960)) 100 240,240,240 0,0,0 || fail "[$variant] no frame after the screen grew"

    kill "$E2E_APP_PID"
    wait "$E2E_APP_PID" 2>/dev/null || true
    E2E_APP_PID=""
    [ -n "$wm_pid" ] && { kill "$wm_pid"; wait "$wm_pid" 2>/dev/null || true; }
    stop_xvfb
}

# No primary monitor: the one under the pointer, left or right. A primary one: that one, wherever the
# pointer is.
run bare 2880 1920
run bare 100 0
run bare 2880 0 left
run openbox 2880 1920
run openbox 2880 0 left
echo "e2e monitors: all checks passed"
