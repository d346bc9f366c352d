#!/usr/bin/env bash
# End to end on a desktop of 192 dpi (Xft.dpi in the X resources, as xrdb sets it): the program is shown as
# at 96 dpi, twice as large. "exit" stands at twice its place and size, the start message is twice the
# size it has at 96 dpi, a press on a tablet turns that tablet (the press is mapped onto the scene's own
# pixels), and a press on "exit" ends the program.
# Usage: hidpi.sh PATH_TO_TABLETS PATH_TO_SCREEN_WATCH
. "$(dirname "$0")/lib.sh"
command -v xrdb >/dev/null 2>&1 || {
    echo "skipped: xrdb is missing"
    exit 77
}
app=$1
watch=$2

# Where the scene shows the middle tablet of the upper left panel at 192 dpi on a 1280 x 1024 screen (the
# view of a 640 x 512 screen at 96 dpi, doubled), the region around it and the box it turns in.
TABLET_X=222 TABLET_Y=350
REGION="60 180 340 340"
TURNING_BOX="40 40 290 290"

# start_at DPI: the program on a server of its own whose resources say DPI; the start message's window id
# in $box.
start_at() {
    start_xvfb
    echo "Xft.dpi: $1" | xrdb -merge
    start_app "$app"
    wait_for 10 window_by_name "Tablets" || fail "no start message at $1 dpi; stderr: $(cat "$E2E_TMP/app.err")"
    box=$(window_by_name "Tablets")
}

# twice A B: B is twice A, give or take two pixels (text is measured at each resolution).
twice() { [ $(($2 - 2 * $1)) -ge -2 ] && [ $(($2 - 2 * $1)) -le 2 ]; }

start_at 96
read -r _ _ w96 h96 < <(geometry "$box")
read -r _ _ bw96 bh96 < <(child_geometries "$box" | head -n1)
xdotool key Return
main=$(window_by_name "Form1")
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "main window not shown at 96 dpi"
[ "$(child_geometries "$main" | head -n1)" = "100 50 49 25" ] ||
    fail "\"exit\" at 96 dpi: $(child_geometries "$main" | head -n1)"
xdotool mousemove 124 62 click 1
wait_app 10
[ "$APP_CODE" = 0 ] || fail "exit at 96 dpi: code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
stop_xvfb

start_at 192
read -r _ _ w h < <(geometry "$box")
read -r _ _ bw bh < <(child_geometries "$box" | head -n1)
twice "$w96" "$w" && twice "$h96" "$h" || fail "start message ${w}x$h at 192 dpi, ${w96}x$h96 at 96"
twice "$bw96" "$bw" && twice "$bh96" "$bh" || fail "its button ${bw}x$bh at 192 dpi, ${bw96}x$bh96 at 96"
xdotool key Return
main=$(window_by_name "Form1")
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "main window not shown"
[ "$(geometry "$main")" = "0 0 1280 1024" ] || fail "main window at $(geometry "$main")"
# The button is the window above the scene: 98 x 50 at (200, 100).
[ "$(child_geometries "$main" | head -n1)" = "200 100 98 50" ] ||
    fail "\"exit\" at 192 dpi: $(child_geometries "$main" | head -n1)"
wait_for_pixel_not 10 640 100 240,240,240 0,0,0 || fail "no frame"

sleep 1
# shellcheck disable=SC2086
"$watch" grab "$E2E_TMP/before.ppm" $REGION
# shellcheck disable=SC2086
"$watch" watch "$E2E_TMP/before.ppm" $REGION 1500 30000 >"$E2E_TMP/watch.log" &
watcher=$!
xdotool mousemove $TABLET_X $TABLET_Y click 1
wait "$watcher" || fail "the screen watcher failed"
[ "$(awk '$3 > 0' "$E2E_TMP/watch.log" | wc -l)" -gt 0 ] || fail "the pressed tablet never changed"
while read -r _ _ count l t r b; do
    [ "$count" = 0 ] && continue
    [ "$l" -ge 40 ] && [ "$t" -ge 40 ] && [ "$r" -le 290 ] && [ "$b" -le 290 ] ||
        fail "a change at $l $t $r $b, outside the pressed tablet's box $TURNING_BOX"
done <"$E2E_TMP/watch.log"

# "exit" at the middle of its doubled place.
xdotool mousemove 249 125 click 1
wait_app 10
[ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
echo "e2e hidpi: all checks passed"
