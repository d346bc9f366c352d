#!/usr/bin/env bash
# Takes the README's screenshot: runs the program under an Xvfb of its own at 1920 x 1080 in full colour,
# dismisses the start message, lets the scene settle and grabs the screen as a truecolour PNG (8 bits a
# channel, no palette), compressed as far as PNG goes.
# Usage: tools/screenshot.sh PATH_TO_TABLETS OUTPUT.png
. "$(dirname "$0")/../tests/e2e/lib.sh"
# A later -screen 0 takes the place of the helper's own.
start_xvfb -screen 0 1920x1080x24
start_app "$1"
dismiss_start_message
sleep 2
import -window root -strip -define png:compression-level=9 -define png:compression-filter=5 "PNG24:$2"
xdotool mousemove 124 62 click 1
wait_app 10
