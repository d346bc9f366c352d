#!/usr/bin/env bash
# Runs Windows test programs under Wine on a desktop of DPI dots per inch: a Wine prefix of the test's own
# whose desktop says so (LogPixels, as the display settings set it), made on the first run. The programs
# learn what to expect from TABLETS_TEST_DPI. Exits 77 (skipped) when Wine is missing or every test of
# every program was skipped.
# Usage: dpi.sh DPI PREFIX WINE_RUN PROGRAM GTEST_FILTER [PROGRAM GTEST_FILTER ...]
set -uo pipefail
dpi=$1
export TABLETS_WINEPREFIX=$2
wine_run=$3
shift 3
[ -x /usr/lib/wine/wine64 ] || { echo "skipped: wine64 is missing"; exit 77; }
export TABLETS_TEST_DPI=$dpi
for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    "$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null ||
        { echo "FAIL: cannot set LogPixels in $key" >&2; exit 1; }
done
ran=0
status=0
while [ $# -ge 2 ]; do
    "$wine_run" "$1" --gtest_filter="$2"
    code=$?
    case $code in
    0) ran=1 ;;
    77) ;;
    *) echo "FAIL: $(basename "$1") at $dpi dpi: exit code $code" >&2; status=1 ;;
    esac
    shift 2
done
[ $status = 0 ] && [ $ran = 0 ] && exit 77
exit $status
