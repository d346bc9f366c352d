#!/usr/bin/env bash
# Takes the README's screenshot: runs the program under an Xvfb of its own, dismisses the start message,
# lets the scene settle and grabs the screen, scaled to 960 x 768 with 256 colours (small enough to keep in
# the repository).
# Usage: tools/screenshot.sh PATH_TO_TABLETS OUTPUT.png
. "$(dirname "$0")/../tests/e2e/lib.sh"
start_xvfb
start_app "$1"
wait_for 10 window_by_name "Tablets" || fail "no start message; stderr: $(cat "$E2E_TMP/app.err")"
xdotool key Return
main=$(window_by_name "Form1")
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "the main window did not show"
wait_for_pixel_not 10 640 100 240,240,240 0,0,0 || fail "no frame"
sleep 2
import -window root -resize 960x768 -strip -colors 256 +dither "PNG8:$2"
xdotool mousemove 124 62 click 1
wait_app 10
