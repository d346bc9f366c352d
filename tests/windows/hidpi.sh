#!/usr/bin/env bash
# The Windows program under Wine on a desktop of 192 dpi (LogPixels in a Wine prefix of the test's own): its
# manifest makes it scale itself, so the start message is twice the size it has at 96 dpi, the main window
# covers the screen, and "exit" stands at twice its place and size, where a press ends the program (at
# 96 dpi that point lies on the scene).
# Usage: hidpi.sh PATH_TO_TABLETS_EXE PATH_TO_WINE_RUN WINE_PREFIX
. "$(dirname "$0")/../e2e/lib.sh"
exe=$1
wine_run=$2
export TABLETS_WINEPREFIX=$3
[ -x /usr/lib/wine/wine64 ] || { echo "skipped: wine64 is missing"; exit 77; }

wine_cleanup() {
    WINEPREFIX=$TABLETS_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    e2e_cleanup
}
trap wine_cleanup EXIT

start_app() {
    "$wine_run" "$1" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" &
    E2E_APP_PID=$!
}

# start_at DPI: the program on a server of its own with the prefix's desktop at DPI; the start message's
# window id in $box.
start_at() {
    start_xvfb
    local key
    for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
        "$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null || fail "cannot set LogPixels"
    done
    start_app "$exe"
    # The first start of a prefix makes it (about 20 s).
    wait_for 60 window_by_name "Tablets" || fail "no start message at $1 dpi; stderr: $(cat "$E2E_TMP/app.err")"
    box=$(window_by_name "Tablets")
    wait_for 5 sh -c "xwininfo -id $box | grep -q IsViewable" || fail "start message not shown at $1 dpi"
}

stop() {
    WINEPREFIX=$TABLETS_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    E2E_APP_PID=""
    stop_xvfb
}

# twice A B: B is twice A, give or take two pixels (text is measured at each resolution).
twice() { [ $(($2 - 2 * $1)) -ge -2 ] && [ $(($2 - 2 * $1)) -le 2 ]; }

start_at 96
read -r _ _ w96 h96 < <(geometry "$box")
stop

start_at 192
read -r _ _ w h < <(geometry "$box")
twice "$w96" "$w" && twice "$h96" "$h" || fail "start message ${w}x$h at 192 dpi, ${w96}x$h96 at 96"
xdotool key Return
main=""
for i in $(seq 1 100); do
    for candidate in $(xdotool search --name '^Form1$' 2>/dev/null); do
        [ "$(map_state "$candidate")" = IsViewable ] && main=$candidate
    done
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "main window not shown at 192 dpi"
[ "$(geometry "$main")" = "0 0 1280 1024" ] || fail "main window at $(geometry "$main")"
sleep 2
# "exit" is 49 x 25 at (100, 50) in the program's units: at 192 dpi 98 x 50 at (200, 100).
xdotool mousemove 280 140 click 1
wait_app 15
[ "$APP_CODE" = 0 ] || fail "a press on \"exit\" at 192 dpi: exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
echo "hidpi under Wine: all checks passed"
