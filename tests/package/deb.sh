#!/usr/bin/env bash
# The Debian package: CPack builds it with computed dependencies plus the OpenGL ones the program opens
# by name and the fonts it draws with, it holds exactly what the install rules install, lintian finds no
# error and no warning in it, and the program unpacked from it answers --help and --version without a
# display and runs end to end once (start message, "exit", code 0) under an Xvfb of its own.
# Usage: deb.sh BUILD_DIR CPACK. Exits 77 (skipped) when a tool it needs is missing.
. "$(dirname "$0")/../e2e/lib.sh"
build=$1
cpack=$2

for tool in dpkg-shlibdeps:dpkg-dev file:file dpkg-deb:dpkg Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils \
    lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing (Debian package ${tool#*:})"; exit 77; }
done

echo "-- cpack"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$E2E_TMP/cpack.log")"
debs=("$E2E_TMP"/pkg/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: $(ls "$E2E_TMP/pkg")"
deb=${debs[0]}

echo "-- dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# libc6 and libx11-6 come only from dpkg-shlibdeps reading the program; the rest are declared.
for package in libc6 libx11-6 libxft2 libxrandr2 libxinerama1 libgl1 libglu1-mesa libgl1-mesa-dri fonts-dejavu-core; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

echo "-- contents"
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | LC_ALL=C sort)
expected="usr/bin/tablets
usr/share/applications/tablets.desktop
usr/share/doc/tablets/changelog.gz
usr/share/doc/tablets/copyright
usr/share/icons/hicolor/128x128/apps/tablets.png
usr/share/icons/hicolor/16x16/apps/tablets.png
usr/share/icons/hicolor/24x24/apps/tablets.png
usr/share/icons/hicolor/32x32/apps/tablets.png
usr/share/icons/hicolor/48x48/apps/tablets.png
usr/share/icons/hicolor/64x64/apps/tablets.png
usr/share/man/man6/tablets.6.gz"
[ "$contents" = "$expected" ] || fail "package contents differ:$(diff <(echo "$expected") <(echo "$contents") || true)"

echo "-- lintian"
# Every tag of severity error or warning fails; the rest (information, pedantic) is shown only.
lintian --fail-on error,warning --display-info "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$E2E_TMP/lintian.log")"
cat "$E2E_TMP/lintian.log"

echo "-- the unpacked program, end to end"
dpkg -x "$deb" "$E2E_TMP/root"
app=$E2E_TMP/root/usr/bin/tablets
[ -x "$app" ] || fail "no executable usr/bin/tablets in the package"
# The two informational arguments answer with one line each and never need a display.
for option in --help --version; do
    out=$(DISPLAY=:9999 "$app" $option 2>"$E2E_TMP/err") || fail "$option: exit code $?"
    [ "$(wc -l <<<"$out")" = 1 ] && [ -n "$out" ] || fail "$option: not one line: $out"
    [ -s "$E2E_TMP/err" ] && fail "$option: stderr: $(cat "$E2E_TMP/err")"
    echo "   $option: $out"
done
grep -qx "tablets 1.0.0" <<<"$(DISPLAY=:9999 "$app" --version)" || fail "--version does not name the version"
grep -q "^Usage: tablets" <<<"$(DISPLAY=:9999 "$app" --bogus --help)" || fail "--help after another argument"
start_xvfb
start_app "$app"
wait_for 10 window_by_name "Tablets" || fail "no start message; stderr: $(cat "$E2E_TMP/app.err")"
main=$(window_by_name "Form1")
xdotool key Return
wait_for 5 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "main window not shown after Return"
xdotool mousemove --window "$main" 124 62 click 1
wait_app 5
[ "$APP_CODE" = 0 ] || fail "exit code $APP_CODE; stderr: $(cat "$E2E_TMP/app.err")"
stop_xvfb

echo "deb: all checks passed"
