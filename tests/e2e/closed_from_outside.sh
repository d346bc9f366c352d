#!/usr/bin/env bash
# End to end: windows destroyed by another client (a window manager's kill, xdotool windowclose). The
# message box destroyed so ends like a dismissed one; the main window destroyed so ends the program with
# code 0 within two seconds, and without an X error on stderr (its frames may reach the window after it
# went, and the tracking of its windows may ask about windows already gone).
# Usage: closed_from_outside.sh PATH_TO_TABLETS [SECONDS]: SECONDS (2 by default) is the time the end may
# take; a sanitizer build, whose leak check alone takes about as long at exit, gives it more.
. "$(dirname "$0")/lib.sh"
app=$1
limit=${2:-2}

start_xvfb
start_app "$app"
wait_for 10 window_by_name "Tablets" || fail "no message box; stderr: $(cat "$E2E_TMP/app.err")"
xdotool windowclose "$(window_by_name "Tablets")"
main=$(window_by_name "Form1")
[ -n "$main" ] || fail "no main window"
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" ||
    fail "main window not shown after the message box went; stderr: $(cat "$E2E_TMP/app.err")"

# Closed while it draws: the sphere turns, so frames are on their way.
wait_for_pixel_not 10 640 100 240,240,240 0,0,0 || fail "no frame"
xdotool windowclose "$main"
wait_app "$limit"
[ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
! grep -q "X error" "$E2E_TMP/app.err" || fail "X errors on stderr: $(cat "$E2E_TMP/app.err")"
echo "ok"
