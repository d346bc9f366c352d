#!/bin/sh
# Runs the scene benchmark (tablets_bench) and the raw-GL floor program alternately under one Xvfb, at
# 1024x768 and 1920x1080, and prints for each figure the median of each program's runs and the ratio
# engine/floor. Single times on a shared machine are noise; the ratios of one run are what to compare.
#
#   bench/compare.sh [ROUNDS]      (default 3 rounds: floor, engine, floor, engine, floor, engine)
#
# FLOOR_DIR: the floor's sources (floor_tablets.cpp, scene_common.h, launch.cpp); default ../shared/peers
#            beside the main checkout. TABLETS_BENCH: the benchmark executable; default
#            build/bench/tablets_bench, built there if missing. FRAMES, PICKS: passed on (300, 200).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
frames=${FRAMES:-300}
picks=${PICKS:-200}

if [ "${COMPARE_INNER:-}" != 1 ]; then
    if [ -z "${FLOOR_DIR:-}" ]; then
        main=$(git -C "$repo" worktree list --porcelain 2>/dev/null | sed -n '1s/^worktree //p')
        for d in "$repo/../shared/peers" "${main:-$repo}/../shared/peers"; do
            if [ -f "$d/floor_tablets.cpp" ]; then FLOOR_DIR=$(cd "$d" && pwd); break; fi
        done
    fi
    if [ -z "${FLOOR_DIR:-}" ] || [ ! -f "$FLOOR_DIR/floor_tablets.cpp" ]; then
        echo "compare.sh: the floor's sources are not found; set FLOOR_DIR" >&2
        exit 2
    fi
    bench=${TABLETS_BENCH:-$repo/build/bench/tablets_bench}
    if [ ! -x "$bench" ]; then
        cmake --build "$repo/build" -j2 --target tablets_bench >&2
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    g++ -O2 -std=c++17 -o "$work/launch" "$FLOOR_DIR/launch.cpp"
    g++ -O2 -std=c++17 -o "$work/floor_tablets" "$FLOOR_DIR/floor_tablets.cpp" -lGLU -lGL -lX11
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
        timeout 600 "$work/launch" "$TABLETS_BENCH" --size "$size" --frames "$frames" --picks "$picks" \
            >"$work/engine.$size.$r"
        r=$((r + 1))
    done
done

# Median over the runs of one program of one key ("-" when the program does not print it).
median() {
    cat "$work"/"$1"."$2".* | awk -F= -v key="$3" '$1 == key { v[n++] = $2 + 0 }
        END {
            if (n == 0) { print "-"; exit }
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            m = n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2
            printf "%.3f\n", m
        }'
}

echo "rounds=$rounds frames=$frames picks=$picks (medians of each program's runs; ratio = engine / floor)"
for size in 1024x768 1920x1080; do
    echo
    printf '%-28s %12s %12s %8s\n' "$size" floor engine ratio
    for key in startup_ms frame_median_ms frame_p90_ms frame_cpu_main_thread_ms frame_cpu_process_ms \
        pick_tablet_median_us pick_sphere_median_us pick_sky_median_us pick_first_us maxrss_kb \
        maxrss_before_picks_kb gl_calls_per_frame texture_uploads_per_frame heap_allocations_per_frame \
        gl_calls_per_pick; do
        f=$(median floor "$size" "$key")
        e=$(median engine "$size" "$key")
        ratio=$(awk -v f="$f" -v e="$e" 'BEGIN { if (f == "-" || e == "-" || f + 0 == 0) print "-"; else printf "%.2f", e / f }')
        printf '%-28s %12s %12s %8s\n' "$key" "$f" "$e" "$ratio"
    done
    echo "hits: floor $(sed -n 's/^pick_\(.*\)_hit=/\1=/p' "$work/floor.$size.$rounds" | tr '\n' ' ' | sed 's/ $//')"
    echo "      engine $(sed -n 's/^pick_\(.*\)_hit=/\1=/p' "$work/engine.$size.$rounds" | tr '\n' ' ' | sed 's/ $//')"
done
