#!/usr/bin/env bash
# End to end: a main window that cannot be seen costs next to nothing. Minimised under a window manager,
# and unmapped on a bare server, the program keeps its timers but paints nothing (under 2 % of a core);
# shown again, its first paint brings the scene up to date (the sphere has turned meanwhile).
# Usage: hidden.sh PATH_TO_TABLETS
. "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || { echo "skipped: openbox is missing"; exit 77; }
export LC_ALL=C
app=$1
SPHERE_CROP=100x110+590+730

# cpu_ticks PID: the process's user and system time so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sphere() { import -window root -crop "$SPHERE_CROP" -depth 8 rgb:- 2>/dev/null | md5sum; }

hz=$(getconf CLK_TCK)
seconds=4
for variant in iconic unmapped; do
    echo "-- $variant"
    start_xvfb
    wm_pid=""
    if [ $variant = iconic ]; then
        openbox >/dev/null 2>&1 &
        wm_pid=$!
        wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"
        sleep 0.5
    fi
    start_app "$app"
    dismiss_start_message
    sleep 0.5
    before=$(sphere)
    if [ $variant = iconic ]; then
        xdotool windowminimize "$main"
        wait_for 5 sh -c "xprop -id $main WM_STATE | grep -q Iconic" || fail "[$variant] not iconic"
    else
        xdotool windowunmap "$main"
        wait_for 5 sh -c "xwininfo -id $main | grep -q IsUnMapped" || fail "[$variant] not unmapped"
    fi
    sleep 0.5
    t0=$(cpu_ticks "$E2E_APP_PID")
    sleep $seconds
    t1=$(cpu_ticks "$E2E_APP_PID")
    # Per mille of one core.
    used=$(((t1 - t0) * 1000 / (hz * seconds)))
    echo "   CPU while it cannot be seen: $((used / 10)).$((used % 10)) % of a core"
    [ $used -lt 20 ] || fail "[$variant] $((used / 10)).$((used % 10)) % of a core while it cannot be seen"

    if [ $variant = iconic ]; then xdotool windowactivate "$main"; else xdotool windowmap "$main"; fi
    wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "[$variant] not shown again"
    wait_for_pixel_not 5 640 100 240,240,240 0,0,0 || fail "[$variant] no frame after showing again"
    after=$(sphere)
    [ "$before" != "$after" ] || fail "[$variant] the sphere shows where it stood before"
    kill -0 "$E2E_APP_PID" 2>/dev/null || fail "[$variant] the program ended"
    xdotool mousemove --window "$main" 124 62 click 1
    wait_app 5
    [ "$APP_CODE" = 0 ] || fail "[$variant] exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
    [ -z "$(cat "$E2E_TMP/app.err")" ] || fail "[$variant] stderr: $(cat "$E2E_TMP/app.err")"
    [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null || true; }
    stop_xvfb
done
echo "e2e hidden: all checks passed"
