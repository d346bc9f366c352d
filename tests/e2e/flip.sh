#!/usr/bin/env bash
# End to end: presses on the running program. A press on a tablet turns that tablet over a little more than
# half a second and changes nothing else of its panel; a press on the sphere changes nothing but the
# sphere; "exit" during a flip ends the program with code 0.
# Usage: flip.sh PATH_TO_TABLETS PATH_TO_SCREEN_WATCH
#
# The places below are where the built-in camera shows the scene on a 1280 x 1024 screen: the middle tablet
# of the upper left panel, that panel, and the sphere.
. "$(dirname "$0")/lib.sh"
app=$1
watch=$2

TABLET_X=430 TABLET_Y=333
# The panel's region on the screen, and the tablet's box within that region (left top right bottom): as it
# stands, and widened by what perspective adds while its edges turn towards the camera.
PANEL="230 120 360 375"
TABLET_BOX="148 154 254 270"
TURNING_BOX="146 136 256 280"
SPHERE_X=642 SPHERE_Y=771
# A region around the sphere and the two lower panels, the sphere's box within it, and a tablet of the
# lower left panel with the box it turns in.
LOWER="100 520 1080 420"
SPHERE_BOX="490 200 590 325"
LOWER_TABLET_X=475 LOWER_TABLET_Y=671
LOWER_TURNING_BOX="328 92 424 220"
EXIT_X=124 EXIT_Y=62

# watch_start REGION QUIET LIMIT [IGNORE]: grabs REGION and starts watching it (see screen_watch) with its
# log in $E2E_TMP/watch.log; presses follow, then watch_end. Columns of the log: elapsed ms, pixels changed
# since the previous grab, then against the grab before the presses: changed pixels and their box.
watch_start() {
    # Let the first frames settle.
    sleep 1
    # shellcheck disable=SC2086
    "$watch" grab "$E2E_TMP/before.ppm" $1
    # shellcheck disable=SC2086
    "$watch" watch "$E2E_TMP/before.ppm" $1 "$2" "$3" ${4:-} >"$E2E_TMP/watch.log" &
    watcher=$!
}
watch_end() {
    wait "$watcher" || fail "the screen watcher failed"
}

# changes_within BOX WHAT: every change in the log lies within BOX.
changes_within() {
    local count l t r b
    while read -r _ _ count l t r b; do
        [ "$count" = 0 ] && continue
        within "$l $t $r $b" "$1" || fail "a change at $l $t $r $b, outside $2 $1"
    done <"$E2E_TMP/watch.log"
}

# The time from the first change to the last, and from the last change to the end of the watch.
change_times() {
    local first last end
    first=$(awk '$2 > 0 {print $1; exit}' "$E2E_TMP/watch.log")
    last=$(awk '$2 > 0 {t = $1} END {print t}' "$E2E_TMP/watch.log")
    end=$(tail -n1 "$E2E_TMP/watch.log" | cut -d' ' -f1)
    echo "$((last - first)) $((end - last))"
}

exit_program() {
    xdotool mousemove $EXIT_X $EXIT_Y click 1
    wait_app 10
    [ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
    stop_xvfb
}

echo "-- a press on a tablet"
start_program "$app"
watch_start "$PANEL" 1500 30000
xdotool mousemove $TABLET_X $TABLET_Y click 1
watch_end
[ "$(awk '$3 > 0' "$E2E_TMP/watch.log" | wc -l)" -gt 0 ] || fail "the tablet never changed"
changes_within "$TURNING_BOX" "the turning tablet's box"
# Once it has turned, the rest of the panel is as it was; the tablet may show another picture.
read -r count l t r b < <(tail -n1 "$E2E_TMP/watch.log" | cut -d' ' -f3-)
[ "$count" = 0 ] || within "$l $t $r $b" "$TABLET_BOX" || fail "after the flip, a change at $l $t $r $b, outside the tablet"
read -r duration still < <(change_times)
echo "   the tablet changed for ${duration} ms"
# Nineteen ticks 30 ms apart: not at once, and over by the end of the watch.
[ "$duration" -ge 400 ] || fail "the flip took only ${duration} ms"
[ "$still" -ge 1500 ] || fail "the tablet was still changing at the end of the watch"
exit_program

# The sphere turns all the time, so its box is left out; a tablet pressed after it shows that the press
# on the sphere was served and started nothing (a flip then running would have refused the tablet).
echo "-- a press on the sphere"
start_program "$app"
watch_start "$LOWER" 1500 30000 "$SPHERE_BOX"
xdotool mousemove $SPHERE_X $SPHERE_Y click 1 mousemove $LOWER_TABLET_X $LOWER_TABLET_Y click 1
watch_end
[ "$(awk '$3 > 0' "$E2E_TMP/watch.log" | wc -l)" -gt 0 ] || fail "the tablet pressed after the sphere never changed"
changes_within "$LOWER_TURNING_BOX" "the box of the tablet pressed after the sphere"
# The sphere itself goes on turning, its picture with it.
"$watch" grab "$E2E_TMP/sphere1.ppm" $((SPHERE_X - 30)) $((SPHERE_Y - 30)) 60 60
sleep 1
"$watch" grab "$E2E_TMP/sphere2.ppm" $((SPHERE_X - 30)) $((SPHERE_Y - 30)) 60 60
[ "$("$watch" diff "$E2E_TMP/sphere1.ppm" "$E2E_TMP/sphere2.ppm" | cut -d' ' -f1)" -gt 0 ] || fail "the sphere stands still"
exit_program

echo "-- exit during a flip"
start_program "$app"
sleep 1
xdotool mousemove $TABLET_X $TABLET_Y click 1 mousemove $EXIT_X $EXIT_Y click 1
wait_app 10
[ "$APP_CODE" = 0 ] || fail "exit during a flip: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"

echo "e2e flip: all checks passed"
