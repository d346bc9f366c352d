# Helpers for driving the real program under an Xvfb of the test's own. Sourced by the e2e scripts.
set -euo pipefail

# Without the X tools the test cannot run: it says so and ends with the code ctest reports as skipped.
for tool in Xvfb xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "skipped: $tool is missing"
        exit 77
    }
done

E2E_TMP=$(mktemp -d)
E2E_XVFB_PID=""
E2E_APP_PID=""

e2e_cleanup() {
    [ -n "$E2E_APP_PID" ] && kill -9 "$E2E_APP_PID" 2>/dev/null || true
    [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null || true
    [ -n "$E2E_XVFB_PID" ] && wait "$E2E_XVFB_PID" 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_for SECONDS COMMAND...: retries COMMAND every 50 ms until it succeeds or the time is up.
wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

# start_xvfb [extra Xvfb arguments...]: starts Xvfb on a free display and exports DISPLAY.
start_xvfb() {
    rm -f "$E2E_TMP/display"
    Xvfb -displayfd 7 -screen 0 1280x1024x24 -noreset -nolisten tcp "$@" 7>"$E2E_TMP/display" \
        2>"$E2E_TMP/xvfb.log" &
    E2E_XVFB_PID=$!
    wait_for 10 test -s "$E2E_TMP/display" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_TMP/display")"
}

stop_xvfb() {
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
}

# start_app PROGRAM: runs the program in the background, its output in $E2E_TMP/app.out and .err.
start_app() {
    "$1" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" &
    E2E_APP_PID=$!
}

# dismiss_start_message: waits for the program's start message, presses Return, and waits for the main
# window (its id in $main) to show its first frame.
dismiss_start_message() {
    wait_for 10 window_by_name "Tablets" || fail "no start message; stderr: $(cat "$E2E_TMP/app.err")"
    xdotool key Return
    main=$(window_by_name "Form1")
    wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "main window not shown"
    wait_for_pixel_not 10 640 100 240,240,240 0,0,0 || fail "no frame"
}

# start_program PROGRAM: the program on an X server of its own, past its start message.
start_program() {
    start_xvfb
    start_app "$1"
    dismiss_start_message
}

# wait_app SECONDS: waits for the program to end and sets APP_CODE to its exit code; fails when it does not
# end in time. Runs in this shell (not in a command substitution), which is the program's parent.
wait_app() {
    local limit=$1
    local deadline=$((SECONDS + limit))
    local state
    while state=$(ps -o stat= -p "$E2E_APP_PID" 2>/dev/null) && [[ $state != Z* ]]; do
        if [ $SECONDS -ge $deadline ]; then
            fail "the program did not end within ${limit}s; stderr: $(cat "$E2E_TMP/app.err")"
        fi
        sleep 0.05
    done
    APP_CODE=0
    wait "$E2E_APP_PID" || APP_CODE=$?
    E2E_APP_PID=""
}

# window_by_name NAME: the id of the first window whose name is NAME.
window_by_name() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }

map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }

# within "LEFT TOP RIGHT BOTTOM" BOX: whether the first box lies inside the second.
within() {
    local l t r b L T R B
    read -r l t r b <<<"$1"
    read -r L T R B <<<"$2"
    [ "$l" -ge "$L" ] && [ "$t" -ge "$T" ] && [ "$r" -le "$R" ] && [ "$b" -le "$B" ]
}

# geometry ID: "x y width height" of the window in root coordinates.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# child_geometries ID: one line "x y width height" per direct child, relative to the parent.
child_geometries() {
    xwininfo -children -id "$1" | awk '/^ +0x[0-9a-f]+ / {print}' |
        sed -E 's/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) +\+.*/\3 \4 \1 \2/'
}

# pixel X Y: the colour of a screen pixel as "r,g,b" (0..255).
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n1
}

# wait_for_pixel SECONDS X Y COLOUR: waits until the screen pixel (X, Y) has COLOUR ("r,g,b").
wait_for_pixel() {
    local deadline=$((SECONDS + $1))
    until [ "$(pixel "$2" "$3")" = "$4" ]; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# wait_for_pixel_not SECONDS X Y COLOUR...: waits until the screen pixel (X, Y) shows none of the COLOURs
# ("r,g,b").
wait_for_pixel_not() {
    local deadline=$((SECONDS + $1)) x=$2 y=$3
    shift 3
    local colour
    while :; do
        colour=$(pixel "$x" "$y")
        if [ -n "$colour" ] && ! printf '%s\n' "$@" | grep -qx "$colour"; then return 0; fi
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
