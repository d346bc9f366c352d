#!/usr/bin/env bash
# The Windows program runs on a fresh Windows as it is: a desktop (GUI-subsystem) program with its icon
# resource and its manifest, importing only the system's own DLLs, so no C++ runtime, libgcc or threads DLL
# has to travel with it.
# Usage: imports.sh PATH_TO_TABLETS_EXE ICON_FILE [OBJDUMP]
set -euo pipefail
exe=$1
icon=$2
objdump=${3:-x86_64-w64-mingw32-objdump}
command -v "$objdump" >/dev/null || { echo "imports.sh: $objdump is missing" >&2; exit 77; }

headers=$("$objdump" -p "$exe")
# The DLLs the system itself carries; anything else (libstdc++-6.dll, libgcc_s_*.dll,
# libwinpthread-1.dll, a zlib or GL loader of our own) would have to be shipped beside the program.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll glu32.dll kernel32.dll msvcrt.dll ole32.dll "
system_dlls+="oleaut32.dll opengl32.dll shell32.dll user32.dll windowscodecs.dll winmm.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | tr -d '\r')
[ -n "$imports" ] || { echo "FAIL: no import table read from $exe" >&2; exit 1; }
status=0
for dll in $imports; do
    case "$system_dlls" in
    *" $dll "*) ;;
    *) echo "FAIL: imports $dll, which is not one of the system's DLLs" >&2; status=1 ;;
    esac
done
# The ones the program cannot do without, so an empty or cut import table does not pass.
for dll in kernel32.dll user32.dll gdi32.dll; do
    grep -qx "$dll" <<<"$imports" || { echo "FAIL: does not import $dll" >&2; status=1; }
done
# OpenGL and GLU are loaded by name at run time (a missing driver gets a message, not a loader error).
for dll in opengl32.dll glu32.dll; do
    if grep -qx "$dll" <<<"$imports"; then echo "FAIL: imports $dll at load time" >&2; status=1; fi
done
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers" ||
    { echo "FAIL: not a GUI-subsystem program: $(grep '^Subsystem' <<<"$headers")" >&2; status=1; }
"$objdump" -h "$exe" | grep -q ' \.rsrc ' || { echo "FAIL: no resource section (the icon)" >&2; status=1; }
# The manifest travels as text in the resources: aware of each monitor's resolution, for the systems named.
for setting in '>PerMonitorV2' 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' '>UTF-8<'; do
    grep -qF "$setting" "$exe" || { echo "FAIL: the program's manifest lacks $setting" >&2; status=1; }
done
# The icon's first picture, as the resource compiler stores it (the bytes the .ico's directory points at).
hex() { od -An -tx1 -v "$@" | tr -d ' \n'; }
read -r size offset < <(od -An -tu4 -j14 -N8 "$icon")
picture=$(hex -j"$offset" -N"$((size < 256 ? size : 256))" "$icon")
[ ${#picture} -ge 64 ] && hex "$exe" | grep -q "$picture" ||
    { echo "FAIL: the program does not carry the icon $icon" >&2; status=1; }
[ $status = 0 ] && echo "imports: $(tr '\n' ' ' <<<"$imports")"
exit $status
