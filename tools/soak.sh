#!/usr/bin/env bash
# Soak run: the real program under an Xvfb of its own, pressed at random points (tablets, the sphere, the
# sky, often while a flip runs) for a given time; then it must still answer, its memory must not have
# grown past a limit, every flip must have completed, and "exit" must end it with code 0.
#
# Usage: tools/soak.sh [--seconds N] [--rate PRESSES_PER_SECOND] [--max-growth-kb K] [--seed S]
#                      [PATH_TO_TABLETS [PATH_TO_SCREEN_WATCH]]
# The paths default to build/app/tablets and build/tests/screen_watch. --max-growth-kb 0 turns the memory
# check off (a sanitizer build's memory says nothing about the program's). Exits 77 when Xvfb or xdotool
# is missing.
#
# What is counted, honestly: a flip is counted when a press on a tablet, made while by our clock no flip
# runs, is followed within 300 ms by a change of that tablet on the screen. The program runs one flip at
# a time and refuses tablets meanwhile, so each counted flip proves the one before it had ended; the last
# is proven ended by one more flip accepted after the presses, once the whole screen but the sphere has
# fallen still. Resident memory is read from /proc: once the first frame shows, and at the start and end
# of the timed presses (the start taken after a short warm-up that has flipped, picked the sphere and the
# sky once each, so one-time set-up is not counted as growth) and at half time. A loss per press grows in
# both halves alike, so the second half may grow by at most half the limit; a one-time step that the
# warm-up did not reach (seen once: 4.1 MB within the first ten seconds, flat for the fifty after) may take
# the whole run's growth up to twice the limit.
set -uo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=60 rate=5 max_growth_kb=2048 seed=$$
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --max-growth-kb) max_growth_kb=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    -*) echo "soak: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
app=${1:-$root/build/app/tablets}
watch=${2:-$root/build/tests/screen_watch}

for tool in Xvfb xdotool xwininfo; do
    command -v $tool >/dev/null || { echo "soak: $tool is missing, skipped"; exit 77; }
done
[ -x "$app" ] && [ -x "$watch" ] || { echo "soak: $app or $watch is not built" >&2; exit 2; }

. "$root/tests/e2e/lib.sh"
# A preload meant for the program (the sanitizer runs keep the GL driver loaded that way) would make
# every xdotool and grab load the driver too, and slow the presses to one every two seconds or so.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD

# Where the built-in camera shows the scene on a 1280 x 1024 screen: the middle of each of the 36
# tablets (upper left, upper right, lower left, lower right panel; column by column), the sphere, points
# of open sky, and the button; points are "x,y".
# shellcheck disable=SC2054
TABLETS=(
    306,200 306,309 306,418 430,235 430,329 430,428 532,266 532,350 532,439
    746,263 746,350 746,439 847,235 847,329 847,428 972,200 972,309 972,418
    228,606 228,721 228,836 368,596 368,692 368,794 475,587 475,669 475,758
    802,585 802,669 802,758 910,596 910,692 910,794 1051,606 1051,721 1051,836
)
SPHERE=642,780
# shellcheck disable=SC2054
SKY=(627,157 627,470 63,313 1233,313 627,993 1254,993 42,993 1200,84 313,993 940,993 640,930 1200,500)
EXIT=124,62
# Regions (x y w h) that show nothing but tablets and sky, and one around the sphere, which always turns.
STILL_REGIONS=("230 120 815 370" "150 535 375 385" "755 535 375 385")
SPHERE_REGION="600 735 85 90"

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$E2E_APP_PID/status"; }
press() { xdotool mousemove "${1%,*}" "${1#*,}" click 1; }

# changed X Y: whether the 90 x 90 box around (X, Y) differs from $E2E_TMP/box.ppm.
grab_box() { "$watch" grab "$E2E_TMP/$3.ppm" $(($1 - 45)) $(($2 - 45)) 90 90; }
changed() {
    grab_box "$1" "$2" after || fail "cannot read the screen"
    local count
    count=$("$watch" diff "$E2E_TMP/box.ppm" "$E2E_TMP/after.ppm" | cut -d' ' -f1)
    [ "$count" -gt 0 ]
}

# still: the screen but the sphere is the same in two grabs a second apart.
still() {
    local i=0 region
    for region in "${STILL_REGIONS[@]}"; do
        # shellcheck disable=SC2086
        "$watch" grab "$E2E_TMP/still$i.ppm" $region || return 1
        i=$((i + 1))
    done
    sleep 1
    i=0
    for region in "${STILL_REGIONS[@]}"; do
        # shellcheck disable=SC2086
        "$watch" grab "$E2E_TMP/again.ppm" $region || return 1
        [ "$("$watch" diff "$E2E_TMP/still$i.ppm" "$E2E_TMP/again.ppm" | cut -d' ' -f1)" = 0 ] || return 1
        i=$((i + 1))
    done
}

# answers: the main window exists and is shown, and the sphere moves between two grabs.
answers() {
    xwininfo -id "$main" 2>/dev/null | grep -q IsViewable || return 1
    # shellcheck disable=SC2086
    "$watch" grab "$E2E_TMP/sphere.ppm" $SPHERE_REGION || return 1
    sleep 0.3
    # shellcheck disable=SC2086
    "$watch" grab "$E2E_TMP/sphere2.ppm" $SPHERE_REGION || return 1
    [ "$("$watch" diff "$E2E_TMP/sphere.ppm" "$E2E_TMP/sphere2.ppm" | cut -d' ' -f1)" -gt 0 ]
}

# try_flip TABLET: presses the tablet and reports whether it started to turn within 300 ms.
try_flip() {
    local x=${1%,*} y=${1#*,} i
    grab_box "$x" "$y" box || fail "cannot read the screen"
    press "$1"
    for i in 1 2 3 4 5 6; do
        sleep 0.05
        changed "$x" "$y" && return 0
    done
    return 1
}

RANDOM=$seed
echo "soak: ${seconds}s at $rate presses/s, seed $seed, program $app"
start_xvfb
LD_PRELOAD=$preload start_app "$app"
dismiss_start_message
rss_first=$(rss_kb)

# Warm-up: one flip, one press on the sphere and one on the sky.
sleep 0.5
try_flip "${TABLETS[4]}" || fail "the warm-up flip did not start"
sleep 1
press $SPHERE
press "${SKY[0]}"
sleep 0.5
rss_start=$(rss_kb)
rss_mid=""

presses=0 on_tablets=0 on_sphere=0 on_sky=0 during_flips=0 flips=0 refused=0
interval=$((1000 / rate))
start=$(now_ms)
end=$((start + seconds * 1000))
last_flip=-100000
sample=1
next=$start
while :; do
    now=$(now_ms)
    [ "$now" -ge "$end" ] && break
    if [ "$now" -lt "$next" ]; then
        wait_ms=$((next - now))
        sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    fi
    next=$((next + interval))
    since=$(($(now_ms) - last_flip))
    roll=$((RANDOM % 100))
    # A flip lasts a little over half a second; a tablet pressed near its end could go either way, so
    # none is pressed then.
    if [ $roll -lt 60 ] && { [ $since -lt 450 ] || [ $since -ge 900 ]; }; then
        tablet=${TABLETS[RANDOM % ${#TABLETS[@]}]}
        on_tablets=$((on_tablets + 1))
        if [ $since -lt 450 ]; then
            press "$tablet"
            during_flips=$((during_flips + 1))
        elif try_flip "$tablet"; then
            flips=$((flips + 1))
            last_flip=$(($(now_ms) - 150))
        else
            # On a busy machine the timer behind the turn runs late, so the flip before may still be
            # running; a second press after it must then turn the tablet.
            refused=$((refused + 1))
            sleep 1
            try_flip "$tablet" || fail "a tablet at $tablet refused two presses a second apart: a flip never ended"
            flips=$((flips + 1))
            last_flip=$(($(now_ms) - 150))
        fi
    elif [ $roll -lt 60 ]; then
        press "${SKY[RANDOM % ${#SKY[@]}]}"
        on_sky=$((on_sky + 1))
    elif [ $roll -lt 75 ]; then
        press $SPHERE
        on_sphere=$((on_sphere + 1))
        [ $since -lt 600 ] && during_flips=$((during_flips + 1))
    else
        press "${SKY[RANDOM % ${#SKY[@]}]}"
        on_sky=$((on_sky + 1))
        [ $since -lt 600 ] && during_flips=$((during_flips + 1))
    fi
    presses=$((presses + 1))
    if [ -z "$rss_mid" ] && [ $(($(now_ms) - start)) -ge $((seconds * 500)) ]; then rss_mid=$(rss_kb); fi
    if [ $(($(now_ms) - start)) -ge $((sample * 10000)) ]; then
        echo "at ${sample}0 s: $presses presses, $flips flips, resident memory $(rss_kb) kB"
        sample=$((sample + 1))
    fi
    kill -0 "$E2E_APP_PID" 2>/dev/null || fail "the program ended after $presses presses; stderr: $(cat "$E2E_TMP/app.err")"
done
rss_end=$(rss_kb)
[ -n "$rss_mid" ] || rss_mid=$rss_start

echo "presses: $presses (tablets $on_tablets, sphere $on_sphere, sky $on_sky; $during_flips during a flip)"
echo "flips started and seen turning: $flips ($refused of them at a second press: the first came while" \
    "the flip before was still turning)"
echo "resident memory: ${rss_first} kB at the first frame, ${rss_start} kB at the start, ${rss_mid} kB at half" \
    "time, ${rss_end} kB at the end (growth $((rss_end - rss_start)) kB, in the second half $((rss_end - rss_mid)) kB)"

status=0
answers || { echo "FAIL: the program no longer answers (window gone or not repainting)" >&2; status=1; }
if wait_for 10 still; then
    if try_flip "${TABLETS[13]}"; then
        echo "every flip completed: the screen fell still and a new flip was accepted"
    else
        echo "FAIL: a tablet pressed after the soak did not turn: a flip was left running" >&2
        status=1
    fi
else
    echo "FAIL: the tablets did not come to rest" >&2
    status=1
fi
[ $flips -gt 0 ] || { echo "FAIL: no flip was made" >&2; status=1; }
if [ "$max_growth_kb" -gt 0 ]; then
    if [ $((rss_end - rss_mid)) -gt $((max_growth_kb / 2)) ]; then
        echo "FAIL: resident memory grew by more than $((max_growth_kb / 2)) kB in the second half" >&2
        status=1
    elif [ $((rss_end - rss_start)) -gt $((max_growth_kb * 2)) ]; then
        echo "FAIL: resident memory grew by more than $((max_growth_kb * 2)) kB" >&2
        status=1
    fi
fi

sleep 1
press $EXIT
wait_app 10
echo "exit code: $APP_CODE"
[ "$APP_CODE" = 0 ] || { echo "FAIL: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")" >&2; status=1; }
if grep -q "Sanitizer\|runtime error" "$E2E_TMP/app.err"; then
    echo "FAIL: sanitizer findings:" >&2
    cat "$E2E_TMP/app.err" >&2
    status=1
fi
[ $status = 0 ] && echo "soak: passed"
exit $status
