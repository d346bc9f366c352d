#!/bin/sh
# Runs the raw-GL floor, the scene-graph peer and the scene benchmark (tablets_bench) alternately under one
# Xvfb, at 1024x768 and 1920x1080, and prints for each figure the median of each program's runs and the
# ratios engine/floor and engine/peer; the benchmark runs once more drawing through the shader pipeline on
# a core-profile context (column "shaders", s/e = shaders / engine on the driver's fixed function). Single times on a shared machine are noise; the ratios of one run
# are what to compare. Everything comes from the checkout: the floor and the peer are built from
# bench/peers/ into a temporary folder.
#
#   bench/compare.sh [ROUNDS]      (default 3 rounds: floor, peer, engine, shaders, three times)
#
# TABLETS_BENCH: the benchmark executable; default build/bench/tablets_bench, built there if missing.
# FRAMES, PICKS: passed on (300, 200). Without libopenscenegraph-dev the peer's column shows "-".
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
frames=${FRAMES:-300}
picks=${PICKS:-200}

if [ "${COMPARE_INNER:-}" != 1 ]; then
    peers=$repo/bench/peers
    bench=${TABLETS_BENCH:-$repo/build/bench/tablets_bench}
    if [ ! -x "$bench" ]; then
        cmake --build "$repo/build" -j2 --target tablets_bench >&2
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    g++ -O2 -std=c++17 -o "$work/launch" "$peers/launch.cpp"
    g++ -O2 -std=c++17 -o "$work/floor_tablets" "$peers/floor_tablets.cpp" -lGLU -lGL -lX11
    if ! g++ -O2 -std=c++17 -o "$work/osg_tablets" "$peers/osg_tablets.cpp" -losgViewer -losgUtil -losgGA \
        -losgDB -losg -lOpenThreads -lGL 2>"$work/peer.log"; then
        echo "compare.sh: the scene-graph peer does not build (apt install libopenscenegraph-dev):" >&2
        head -n3 "$work/peer.log" >&2
    fi
    COMPARE_INNER=1 COMPARE_WORK=$work TABLETS_BENCH=$bench \
        xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$rounds"
    exit $?
fi

work=$COMPARE_WORK
for size in 1024x768 1920x1080; do
    r=1
    while [ "$r" -le "$rounds" ]; do
        timeout 600 "$work/launch" "$work/floor_tablets" --size "$size" --frames "$frames" --picks "$picks" \
            >"$work/floor.$size.$r"
        if [ -x "$work/osg_tablets" ]; then
            timeout 600 "$work/launch" "$work/osg_tablets" --size "$size" --frames "$frames" --picks "$picks" \
                >"$work/peer.$size.$r" 2>/dev/null || true
        fi
        timeout 600 "$work/launch" "$TABLETS_BENCH" --size "$size" --frames "$frames" --picks "$picks" \
            >"$work/engine.$size.$r"
        timeout 600 "$work/launch" "$TABLETS_BENCH" --size "$size" --frames "$frames" --picks "$picks" \
            --pipeline shaders >"$work/shaders.$size.$r" || true
        r=$((r + 1))
    done
done

# Median over the runs of one program of one key ("-" when the program does not print it).
median() {
    cat "$work"/"$1"."$2".* 2>/dev/null | awk -F= -v key="$3" '$1 == key { v[n++] = $2 + 0 }
        END {
            if (n == 0) { print "-"; exit }
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            m = n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2
            printf "%.3f\n", m
        }'
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}
hits() {
    sed -n 's/^pick_\(.*\)_hit=/\1=/p' "$work/$1.$2.$rounds" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'
}

echo "rounds=$rounds frames=$frames picks=$picks (medians of each program's runs; e/f = engine / floor," \
    "e/p = engine / peer, s/e = the engine on shaders / on the driver's fixed function)"
for size in 1024x768 1920x1080; do
    echo
    printf '%-28s %11s %11s %11s %6s %6s %11s %6s\n' "$size" floor peer engine e/f e/p shaders s/e
    for key in startup_ms frame_median_ms frame_p90_ms frame_cpu_main_thread_ms frame_cpu_process_ms \
        frame_pixels sphere_frame_median_ms sphere_frame_cpu_main_thread_ms sphere_frame_cpu_process_ms \
        sphere_frame_pixels sphere_frame_cpu_share \
        pick_tablet_median_us pick_sphere_median_us pick_sky_median_us pick_first_us pick_after_frame_median_us pick_after_pause_us maxrss_kb \
        maxrss_before_picks_kb gl_calls_per_frame texture_uploads_per_frame heap_allocations_per_frame \
        gl_calls_per_pick; do
        f=$(median floor "$size" "$key")
        p=$(median peer "$size" "$key")
        e=$(median engine "$size" "$key")
        s=$(median shaders "$size" "$key")
        printf '%-28s %11s %11s %11s %6s %6s %11s %6s\n' "$key" "$f" "$p" "$e" "$(ratio "$e" "$f")" \
            "$(ratio "$e" "$p")" "$s" "$(ratio "$s" "$e")"
    done
    echo "hits: floor  $(hits floor "$size")"
    echo "      peer   $(hits peer "$size")"
    echo "      engine $(hits engine "$size")"
    echo "      shaders $(hits shaders "$size")"
done
