#!/bin/sh
# From OK to the full scene on screen, end to end, at 1024x768 and 1920x1080: the program runs on an Xvfb of
# that size; once its start message has been up for a while (the user reads it), ok_to_scene presses OK
# through XTest and grabs the screen about every millisecond until the full scene is there. Prints per size
# the median of the runs, the distinct pictures seen before the scene in the last run, and the figure in
# steady frames (tablets_bench's median frame at the same size).
#
#   bench/ok_to_scene.sh [ROUNDS]          (default 3)
#
# TABLETS, TABLETS_BENCH: the program and the benchmark; default build/app/tablets and
# build/bench/tablets_bench, built there if missing. Needs g++, Xvfb and libxtst-dev.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
program=${TABLETS:-$repo/build/app/tablets}
bench=${TABLETS_BENCH:-$repo/build/bench/tablets_bench}
[ -x "$program" ] || cmake --build "$repo/build" -j2 --target tablets >&2
[ -x "$bench" ] || cmake --build "$repo/build" -j2 --target tablets_bench >&2

work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/ok_to_scene" "$repo/bench/OkToScene.cpp" -lXtst -lXext -lX11

median() {
    sort -n | awk '{ v[n++] = $1 } END { if (n == 0) { print "-"; exit }
        printf "%.1f\n", n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2 }'
}

echo "rounds=$rounds (medians; a steady frame is tablets_bench's frame_median_ms at the same size)"
for size in 1024x768 1920x1080; do
    rm -f "$work/display"
    Xvfb -displayfd 7 -screen 0 "${size}x24" -noreset -nolisten tcp 7>"$work/display" 2>/dev/null &
    xvfb=$!
    while [ ! -s "$work/display" ]; do sleep 0.05; done
    export DISPLAY=":$(head -n1 "$work/display")"
    r=1
    while [ "$r" -le "$rounds" ]; do
        timeout 60 "$work/ok_to_scene" "$program" >"$work/ok.$size.$r" || true
        r=$((r + 1))
    done
    timeout 300 "$bench" --size "$size" --frames 100 --picks 0 >"$work/bench.$size"
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=""

    ok=$(cat "$work"/ok."$size".* | sed -n 's/^ok_to_scene_ms=//p' | grep -v '^-' | median)
    frame=$(sed -n 's/^frame_median_ms=//p' "$work/bench.$size")
    echo
    echo "$size"
    echo "ok_to_scene_ms=$ok"
    echo "frame_median_ms=$frame"
    echo "ok_to_scene_frames=$(awk -v o="$ok" -v f="$frame" 'BEGIN { if (o == "-" || f + 0 == 0) print "-"; else printf "%.2f", o / f }')"
    echo "runs_ms=$(cat "$work"/ok."$size".* | sed -n 's/^ok_to_scene_ms=//p' | tr '\n' ' ' | sed 's/ $//')"
    # The last run's pictures from the press to the scene: "ms,differing samples" each (0: the scene).
    echo "last_run_pictures=$(sed -n 's/^picture_[0-9]*=//p' "$work/ok.$size.$rounds" |
        awk -F, '{ printf "%s%s", (NR > 1 ? " " : ""), $0; if ($2 == 0) exit }')"
done
