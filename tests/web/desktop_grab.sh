#!/usr/bin/env bash
# The desktop program's picture at 1280x1024, for the page's comparison: the program on an X server of its
# own, past its start message, its first frames settled; the screen written to OUT as a binary PPM.
# Usage: desktop_grab.sh PATH_TO_TABLETS OUT.ppm EXIT_X EXIT_Y (where "exit" is pressed to end it)
. "$(dirname "$0")/../e2e/lib.sh"
app=$1
out=$2

start_program "$app"
# As the desktop's press test lets its first frames settle.
sleep 1
import -window root -depth 8 "ppm:$out" || fail "the screen could not be grabbed"
xdotool mousemove "$3" "$4" click 1
wait_app 10
[ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
