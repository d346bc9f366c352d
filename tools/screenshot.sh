#!/usr/bin/env bash
# Takes the README's screenshot: runs the program under an Xvfb of its own, dismisses the start message,
# lets the scene settle and grabs the screen, scaled to 960 x 768 with 256 colours (small enough to keep in
# the repository).
# Usage: tools/screenshot.sh PATH_TO_TABLETS OUTPUT.png
. "$(dirname "$0")/../tests/e2e/lib.sh"
start_program "$1"
sleep 2
import -window root -resize 960x768 -strip -colors 256 +dither "PNG8:$2"
xdotool mousemove 124 62 click 1
wait_app 10
