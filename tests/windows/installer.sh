#!/usr/bin/env bash
# The Windows installer: CPack makes it with NSIS; under Wine, in a prefix of the test's own, it silently
# installs tablets.exe with a Start-menu shortcut, and the uninstaller it installs removes all of it
# silently again.
# Usage: installer.sh BUILD_DIR CPACK WINE_RUN. Exits 77 (skipped) when makensis or Wine is missing.
set -euo pipefail
build=$1
cpack=$2
wine_run=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v makensis >/dev/null || { echo "skipped: makensis is missing (Debian package nsis)"; exit 77; }
[ -x /usr/lib/wine/wine64 ] || { echo "skipped: wine64 is missing"; exit 77; }

tmp=$(mktemp -d)
export TABLETS_WINEPREFIX=$build/wine-prefix-installer
export WINEPREFIX=$TABLETS_WINEPREFIX
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

(cd "$tmp" && "$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$tmp/cpack.log")"
installer=$(ls "$tmp"/out/Tablets-*.exe 2>/dev/null | head -n1)
[ -n "$installer" ] || fail "no installer made: $(cat "$tmp/cpack.log")"
echo "installer: $(basename "$installer"), $(stat -c %s "$installer") bytes"

drive_c=$WINEPREFIX/drive_c
dir=$drive_c/Tablets
rm -rf "$dir"
# Silent, into a folder of the test's choice; the installer returns when it is done.
"$wine_run" "$installer" /S '/D=C:\Tablets' || fail "the installer failed"
/usr/lib/wine/wineserver -w

[ -f "$dir/tablets.exe" ] || fail "tablets.exe not installed: $(find "$drive_c" -maxdepth 2 | head)"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller installed"
shortcut=$(find "$drive_c" -path '*Start Menu/Programs/Tablets/Tablets.lnk' | head -n1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut: $(find "$drive_c" -name '*.lnk')"
# The shortcut points at the installed program (the link stores the path, in 8-bit or 16-bit characters).
tr -d '\0' <"$shortcut" | grep -aqi 'Tablets\\tablets\.exe' || fail "the shortcut does not point at tablets.exe"
# The installed program is whole: a desktop program with its icon and only the system's DLLs.
bash "$(dirname "$0")/imports.sh" "$dir/tablets.exe" "$(dirname "$0")/../../packaging/icons/tablets.ico" \
    x86_64-w64-mingw32-objdump >/dev/null || fail "the installed program is not a whole tablets.exe"
# ... and it starts from where it was installed (the version line, without opening a window).
version=$("$wine_run" "$dir/tablets.exe" --version | tr -d '\r') || fail "the installed program did not start"
case $version in "tablets "[0-9]*) ;; *) fail "the installed program answered \"$version\"" ;; esac

# Silent uninstall: the uninstaller copies itself away and returns at once; wineserver -w waits for it.
"$wine_run" "$dir/Uninstall.exe" /S || fail "the uninstaller failed"
/usr/lib/wine/wineserver -w
[ ! -e "$dir" ] || fail "left behind after uninstalling: $(find "$dir")"
left=$(find "$drive_c" -path '*Start Menu/Programs/Tablets*' | head)
[ -z "$left" ] || fail "Start-menu entries left behind: $left"
echo "installer: installed and uninstalled cleanly"
