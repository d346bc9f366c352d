#!/usr/bin/env bash
# The processor time the program takes while only the sphere turns, in % of one core from /proc, at
# 1920x1080 on a 96-dpi desktop and at 3840x2160 on a 192-dpi one. Frames that drew the whole window took
# half a core and more there; frames that draw only what the sphere covers take a few percent. The limit
# (25 % by default) leaves room for a loaded machine and fails a return to whole frames.
# Usage: idle_cpu.sh PATH_TO_TABLETS [LIMIT_PERCENT]
. "$(dirname "$0")/lib.sh"
command -v xrdb >/dev/null 2>&1 || {
    echo "skipped: xrdb is missing"
    exit 77
}
app=$1
limit=${2:-25}
hz=$(getconf CLK_TCK)
seconds=10

# ticks PID: the user and system time of the process so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure SIZE DPI
measure() {
    start_xvfb -screen 0 "$1x24"
    echo "Xft.dpi: $2" | xrdb -merge
    start_app "$app"
    wait_for 10 window_by_name "Tablets" || fail "no start message at $1; stderr: $(cat "$E2E_TMP/app.err")"
    xdotool key Return
    main=$(window_by_name "Form1")
    wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "main window not shown at $1"
    # The first frames, the first pick's preparation and the driver's shaders are behind us after a while.
    sleep 3
    local t0 t1
    t0=$(ticks "$E2E_APP_PID")
    sleep "$seconds"
    t1=$(ticks "$E2E_APP_PID")
    local percent=$(((t1 - t0) * 100 / (hz * seconds)))
    echo "cpu_while_sphere_turns size=$1 dpi=$2 percent_of_one_core=$percent"
    kill "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    E2E_APP_PID=""
    stop_xvfb
    [ "$percent" -le "$limit" ] || fail "$percent % of a core at $1 and $2 dpi while only the sphere turns (limit $limit %)"
}

measure 1920x1080 96
measure 3840x2160 192
echo "PASS"
