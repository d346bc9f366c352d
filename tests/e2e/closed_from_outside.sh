#!/usr/bin/env bash
# End to end: windows destroyed by another client (a window manager's kill, xdotool windowclose). The
# message box destroyed so ends like a dismissed one; the main window destroyed so ends the program with
# code 0 within two seconds.
# Usage: closed_from_outside.sh PATH_TO_TABLETS
. "$(dirname "$0")/lib.sh"
app=$1

start_xvfb
start_app "$app"
wait_for 10 window_by_name "Tablets" || fail "no message box; stderr: $(cat "$E2E_TMP/app.err")"
xdotool windowclose "$(window_by_name "Tablets")"
main=$(window_by_name "Form1")
[ -n "$main" ] || fail "no main window"
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" ||
    fail "main window not shown after the message box went; stderr: $(cat "$E2E_TMP/app.err")"

xdotool windowclose "$main"
wait_app 2
[ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
echo "ok"
