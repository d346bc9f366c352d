#!/usr/bin/env bash
# The Windows installer: CPack makes it with NSIS; under Wine, in a prefix of the test's own, it silently
# installs tablets.exe with a Start-menu shortcut and its entry in Windows' list of programs (NoModify,
# NoRepair and EstimatedSize as numbers), and the uninstaller it installs removes all of it silently again,
# registry keys included. An optimised build's program is stripped in the build folder already.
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

# The build folder's program of an optimised build carries no symbol table.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case $build_type in Release | MinSizeRel)
    program=$build/app/tablets.exe
    x86_64-w64-mingw32-objdump -t "$program" | grep -q 'no symbols' ||
        fail "the $build_type program in the build folder is not stripped ($(stat -c %s "$program") bytes)"
    ;;
esac

# reg_keys: the registry keys of the prefix (machine and user) that name the program or its vendor, one a
# line. Wine writes the registry to its files when the server ends (wineserver -w).
reg_keys() {
    cat "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | grep -a '^\[' | grep -ai 'tablets' || true
}
# reg_value KEY NAME: the line of NAME ("name"=type:value) in the key whose name ends with KEY, written as
# in the registry files (backslashes doubled).
reg_value() {
    KEY=$1 NAME="\"$2\"=" awk '
        /^\[/ {
            key = substr($0, 2, index($0, "]") - 2)
            inside = length(key) >= length(ENVIRON["KEY"]) &&
                     substr(key, length(key) - length(ENVIRON["KEY"]) + 1) == ENVIRON["KEY"]
            next
        }
        inside && index($0, ENVIRON["NAME"]) == 1 {print; exit}' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
}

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
# Its entry in the list of programs, with the numbers Windows reads as numbers.
uninstall_key='\\Uninstall\\Tablets'
[ "$(reg_value "$uninstall_key" DisplayName)" = '"DisplayName"="Tablets"' ] ||
    fail "no entry in the list of programs: $(reg_keys)"
for name in NoModify NoRepair; do
    value=$(reg_value "$uninstall_key" $name)
    [ "$value" = "\"$name\"=dword:00000001" ] || fail "$name is \"${value#*=}\", not the number 1"
done
size=$(reg_value "$uninstall_key" EstimatedSize)
case $size in '"EstimatedSize"=dword:'*) ;; *) fail "EstimatedSize is \"${size#*=}\", not a number" ;; esac
size_kib=$((16#${size#*dword:}))
installed_kib=$(du -sk --apparent-size "$dir" | cut -f1)
[ "$size_kib" -ge $((installed_kib * 9 / 10)) ] && [ "$size_kib" -le $((installed_kib * 11 / 10 + 8)) ] ||
    fail "EstimatedSize is $size_kib KiB, the folder holds $installed_kib KiB"
# ... and it starts from where it was installed (the version line, without opening a window).
version=$("$wine_run" "$dir/tablets.exe" --version | tr -d '\r') || fail "the installed program did not start"
case $version in "tablets "[0-9]*) ;; *) fail "the installed program answered \"$version\"" ;; esac

# Silent uninstall: the uninstaller copies itself away and returns at once; wineserver -w waits for it.
"$wine_run" "$dir/Uninstall.exe" /S || fail "the uninstaller failed"
/usr/lib/wine/wineserver -w
[ ! -e "$dir" ] || fail "left behind after uninstalling: $(find "$dir")"
left=$(find "$drive_c" -path '*Start Menu/Programs/Tablets*' | head)
[ -z "$left" ] || fail "Start-menu entries left behind: $left"
left=$(reg_keys)
[ -z "$left" ] || fail "registry keys left behind: $left"
echo "installer: installed and uninstalled cleanly"
