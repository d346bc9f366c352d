#!/usr/bin/env bash
# End to end, faults: the X server killed outright while a flip runs and in the first 100 ms of the
# program, and "exit" pressed at random moments of a flip in twenty runs of the program. Exits 77 (skipped)
# when Xvfb or xdotool is missing.
# Usage: faults.sh PATH_TO_TABLETS
for tool in Xvfb xdotool xwininfo; do
    command -v $tool >/dev/null || { echo "faults: $tool is missing, skipped"; exit 77; }
done
. "$(dirname "$0")/lib.sh"
export LC_ALL=C
app=$1

TABLET_X=430 TABLET_Y=329
EXIT_X=124 EXIT_Y=62

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# ended_within MS T0 WHAT: the program has ended (its code in APP_CODE) no later than MS after T0.
ended_within() {
    wait_app 5
    local took=$(($(now_ms) - $2))
    [ $took -le "$1" ] || fail "$3: the program took $took ms to end"
    echo "   ended in $took ms with code $APP_CODE"
}

echo "-- the X server killed during a flip"
start_program "$app"
xdotool mousemove $TABLET_X $TABLET_Y click 1
sleep 0.2
t0=$(now_ms)
kill -KILL "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
E2E_XVFB_PID=""
ended_within 2000 "$t0" "X server killed"
# A signal (a crash, an abort that would leave a core) shows as a code above 128.
[ "$APP_CODE" = 1 ] || fail "X server killed: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
[ "$(cat "$E2E_TMP/app.err")" = "tablets: lost the connection to the X server" ] ||
    fail "X server killed: not the lost-display line alone on stderr: $(cat "$E2E_TMP/app.err")"

# Killed as the program starts (while the OpenGL driver starts, among others): the same clean end every
# time, or the display never opened.
echo "-- the X server killed in the first 100 ms, ten runs"
RANDOM=$$
for run in $(seq 10); do
    start_xvfb
    delay=$((RANDOM % 100))
    start_app "$app"
    sleep "$(printf '0.%03d' $delay)"
    kill -KILL "$E2E_XVFB_PID"
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
    wait_app 5
    err=$(cat "$E2E_TMP/app.err")
    echo "   run $run: killed at ${delay} ms, code $APP_CODE"
    [ "$APP_CODE" = 1 ] || fail "killed at ${delay} ms: exit code $APP_CODE; stderr: $err"
    [ "$err" = "tablets: lost the connection to the X server" ] || [[ $err == "tablets: cannot open display"* ]] ||
        fail "killed at ${delay} ms: stderr: $err"
done

echo "-- \"exit\" at random moments of a flip, twenty runs"
RANDOM=$$
for run in $(seq 20); do
    start_program "$app"
    # A flip runs a little over half a second: the press on "exit" falls anywhere from its start to
    # just past its end.
    delay=$((RANDOM % 700))
    xdotool mousemove $TABLET_X $TABLET_Y click 1
    sleep "0.$(printf '%03d' $delay)"
    t0=$(now_ms)
    xdotool mousemove $EXIT_X $EXIT_Y click 1
    echo "   run $run: exit ${delay} ms into the flip"
    ended_within 1000 "$t0" "run $run"
    [ "$APP_CODE" = 0 ] || fail "run $run: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
    stop_xvfb
done

echo "e2e faults: all checks passed"
