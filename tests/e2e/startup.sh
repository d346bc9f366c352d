#!/usr/bin/env bash
# End to end: start-up message, full-screen borderless window, the exit button (clicked, or pressed with
# Space), and the program's answers to OpenGL that cannot be used (four ways, one answer), to a system
# without fonts, a missing display and a dying X server.
# Usage: startup.sh PATH_TO_TABLETS
. "$(dirname "$0")/lib.sh"
app=$1

# Another message box than `1`, shown.
other_box_shown() {
    local b
    b=$(window_by_name "Tablets")
    [ -n "$b" ] && [ "$b" != "$1" ] && [ "$(map_state "$b")" = IsViewable ]
}

# A normal run; the runs where OpenGL cannot be used, which all end alike (a server without GLX, OpenGL
# libraries that cannot be loaded, a context that cannot be made because the server refuses indirect
# rendering, and a driver older than OpenGL 1.1); a run without any font fontconfig can open; and one under
# a window manager (which honours the hints bare Xvfb ignores: full-screen state, no decorations, the
# dialog type of the message box).
# A library named like the OpenGL one that has none of its entry points: OpenGL cannot be loaded.
variants=${STARTUP_VARIANTS:-"glx no-glx indirect gl10 no-fonts wm"}
if command -v cc >/dev/null; then
    mkdir -p "$E2E_TMP/nogl"
    cc -shared -o "$E2E_TMP/nogl/libGL.so.1" -x c /dev/null && variants="$variants no-libgl"
fi
mkdir -p "$E2E_TMP/nofonts"
cat >"$E2E_TMP/nofonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>$E2E_TMP/nofonts/cache</cachedir></fontconfig>
CONF
opengl_fault() { case $1 in no-glx | no-libgl | indirect | gl10) return 0 ;; *) return 1 ;; esac; }
for variant in $variants; do
    echo "-- run with $variant"
    if [ $variant = no-glx ]; then start_xvfb -extension GLX; else start_xvfb; fi
    wm_pid=""
    if [ $variant = wm ]; then
        openbox >/dev/null 2>&1 &
        wm_pid=$!
        wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"
        # The manager announces itself a moment before it manages new windows.
        sleep 0.5
    fi
    case $variant in
    indirect) LIBGL_ALWAYS_INDIRECT=1 start_app "$app" ;;
    gl10) MESA_GL_VERSION_OVERRIDE=1.0 start_app "$app" ;;
    no-libgl) LD_LIBRARY_PATH="$E2E_TMP/nogl" start_app "$app" ;;
    no-fonts) FONTCONFIG_FILE="$E2E_TMP/nofonts/fonts.conf" start_app "$app" ;;
    *) start_app "$app" ;;
    esac

    wait_for 10 window_by_name "Tablets" || fail "[$variant] no message box; stderr: $(cat "$E2E_TMP/app.err")"
    box=$(window_by_name "Tablets")
    [ "$(map_state "$box")" = IsViewable ] || fail "[$variant] message box not viewable"
    main=$(window_by_name "Form1")
    [ -n "$main" ] || fail "[$variant] the main window does not exist yet"
    [ "$(map_state "$main")" = IsUnMapped ] || fail "[$variant] main window visible before the message is dismissed"
    if opengl_fault $variant; then
        [ "$(grep -c "OpenGL cannot be used" "$E2E_TMP/app.err")" = 1 ] ||
            fail "[$variant] not one line on stderr saying OpenGL cannot be used: $(cat "$E2E_TMP/app.err")"
        echo "   $(cat "$E2E_TMP/app.err")"
    fi
    if opengl_fault $variant; then
        # First the report of the context that could not be made, then the start message.
        xdotool key Return
        wait_for 5 other_box_shown "$box" || fail "[$variant] no start message after the failure report"
    fi

    if [ $variant = glx ]; then
        # Return held past the key repeat: its repetitions reach the main window as it comes up, and the
        # focused "exit" button must not take them for a press of its own.
        xdotool keydown Return
        sleep 1.5
        xdotool keyup Return
    else
        xdotool key Return
    fi
    wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "[$variant] main window not shown after Return"
    sleep 0.3
    kill -0 "$E2E_APP_PID" 2>/dev/null || fail "[$variant] the program ended after the start message's Return"
    read -r x y w h < <(geometry "$main")
    [ "$x $y $w $h" = "0 0 1280 1024" ] || fail "[$variant] main window at $x $y ${w}x$h, not covering the screen"

    if [ $variant = glx ] || [ $variant = wm ] || [ $variant = no-fonts ]; then
        # The sky covers the whole viewer, corners included: nothing is left black or in the background grey.
        for point in "640 100" "1275 1019" "2 1019"; do
            wait_for_pixel_not 5 $point 240,240,240 0,0,0 || fail "[$variant] pixel ($point) is $(pixel $point), not the sky"
        done
    fi

    if opengl_fault $variant; then
        # Nothing drawn: the viewer shows only its own colour.
        sleep 0.5
        [ "$(pixel 640 100)" = 255,255,255 ] || fail "[$variant] the viewer shows $(pixel 640 100), not its plain colour"
    fi

    children=$(child_geometries "$main")
    grep -qx "100 50 49 25" <<<"$children" || fail "[$variant] no 49x25 button at (100, 50): $children"
    grep -qx "0 0 1280 1024" <<<"$children" || fail "[$variant] no viewer covering the window: $children"

    if [ $variant = glx ]; then
        # The button holds the keyboard focus.
        xdotool key space
    else
        xdotool mousemove --window "$main" 124 62 click 1
    fi
    if [ $variant = no-fonts ]; then wait_app 5; else wait_app 2; fi
    [ "$APP_CODE" = 0 ] || fail "[$variant] exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
    opengl_fault $variant || [ ! -s "$E2E_TMP/app.err" ] || fail "[$variant] stderr: $(cat "$E2E_TMP/app.err")"
    [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null || true; }
    stop_xvfb
done

echo "-- no display"
code=0
DISPLAY=":9999" "$app" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || code=$?
[ "$code" = 1 ] || fail "no display: exit code $code"
[ "$(wc -l <"$E2E_TMP/err")" = 1 ] || fail "no display: expected one line on stderr, got: $(cat "$E2E_TMP/err")"

echo "-- the X server goes away"
start_xvfb
start_app "$app"
wait_for 10 window_by_name "Tablets" || fail "no message box"
xdotool key Return
wait_for 5 sh -c "xwininfo -id $(window_by_name Form1) | grep -q IsViewable" || fail "main window not shown"
stop_xvfb
wait_app 5
[ "$APP_CODE" != 0 ] || fail "lost display: exit code 0"
grep -qi "x server\|display" "$E2E_TMP/app.err" || fail "lost display: no clear message: $(cat "$E2E_TMP/app.err")"

echo "e2e startup: all checks passed"
