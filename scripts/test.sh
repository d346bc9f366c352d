#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under an Xvfb of its own: the suite
# with g++, the suite again with clang under AddressSanitizer and UndefinedBehaviorSanitizer (the fuzzers
# too, for a fixed number of runs), and the timing tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tablets_install_missing "${TABLETS_BUILD_PACKAGES[@]}" "${TABLETS_TEST_PACKAGES[@]}"

jobs=$(nproc)
root=$(pwd)
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp"
# One display for the whole run; the end-to-end tests start servers of their own as well.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

echo "== g++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build build -j "$jobs"
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j 1

echo "== clang build under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzzers"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=Debug -DTABLETS_SANITIZE=address,undefined -DTABLETS_BUILD_FUZZERS=ON >/dev/null
cmake --build build-asan -j "$jobs"
"${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j 1 -LE no-sanitizer

echo "== clang build of the timing tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=Debug -DTABLETS_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target timing_suites
"${xvfb[@]}" ctest --test-dir build-tsan --output-on-failure -j 1 -L timing --no-tests=ignore
