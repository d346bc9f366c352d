#!/bin/sh
# Runs a 64-bit Windows program under Wine for ctest: the 64-bit loader itself (the `wine` wrapper would
# pick the 32-bit one when it is installed), Wine's own messages off, and a Wine prefix of the build
# folder's own, made on the first start (about 20 s), so builds and users never share one.
# TABLETS_WINEPREFIX overrides the prefix; the default is wine-prefix/ in the current build folder.
set -e
program=$1
shift
if [ -z "$TABLETS_WINEPREFIX" ]; then
    dir=$(cd "$(dirname "$program")" && pwd)
    # The build folder is the nearest ancestor holding CMakeCache.txt.
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ "$dir" = / ] && dir=$(cd "$(dirname "$program")" && pwd)
    TABLETS_WINEPREFIX=$dir/wine-prefix
fi
export WINEPREFIX="$TABLETS_WINEPREFIX"
export WINEDEBUG=-all
# No desktop integration: the prefix made here adds no menu entries or file associations to the user's.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Suites started in parallel would each begin making a missing prefix: the first makes it, the others wait.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1'
fi
exec /usr/lib/wine/wine64 "$program" "$@"
