#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under an Xvfb of its own: the suite
# built with g++ in the optimised Release configuration (-O3), the suite again with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (the fuzzers too, for a fixed number of runs), and the
# timing tests under ThreadSanitizer; then the Windows program, 32-bit (compiled and linked: this kernel
# cannot run 32-bit programs) and 64-bit with its suites and end-to-end run under Wine; then the page, the
# program built for the web.
#
# Its build folders (build-test*/) are its own, and every option that decides what is built is given on
# each run, so whatever an earlier run (or the run command, in build-run/) left behind, the current tests
# are built and run; ctest fails when it finds no test at all.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tablets_install_missing "${TABLETS_BUILD_PACKAGES[@]}" "${TABLETS_TEST_PACKAGES[@]}" "${TABLETS_WINDOWS_PACKAGES[@]}" \
    "${TABLETS_WEB_PACKAGES[@]}"

# Every core by default; CMAKE_BUILD_PARALLEL_LEVEL=N builds with N jobs instead.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
root=$(pwd)
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp"
# One display for the whole run; the end-to-end tests start servers of their own as well.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
ctest=(ctest --output-on-failure --no-tests=error -j 1)

# Compilations go through ccache: it answers only for identical preprocessed sources and flags, so the
# current sources are always what is built, but a second run (or another clone: paths are taken relative
# to the checkout) rebuilds only what changed.
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$root"

# configure FOLDER C_COMPILER CXX_COMPILER BUILD_TYPE SANITIZERS FUZZERS(ON/OFF)
configure() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" -DCMAKE_BUILD_TYPE="$4" \
        -DTABLETS_SANITIZE="$5" -DTABLETS_BUILD_FUZZERS="$6" -DTABLETS_BUILD_TESTS=ON \
        -DTABLETS_BUILD_BENCHMARKS=ON "${launcher[@]}" >/dev/null
}

echo "== g++ Release build and tests"
configure build-test gcc g++ Release "" OFF
cmake --build build-test -j "$jobs"
"${xvfb[@]}" "${ctest[@]}" --test-dir build-test

echo "== clang build under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzzers"
configure build-test-asan clang clang++ Debug address,undefined ON
cmake --build build-test-asan -j "$jobs"
"${xvfb[@]}" "${ctest[@]}" --test-dir build-test-asan -LE no-sanitizer

echo "== clang build of the timing tests under ThreadSanitizer"
configure build-test-tsan clang clang++ Debug thread OFF
cmake --build build-test-tsan -j "$jobs" --target timing_suites
"${xvfb[@]}" "${ctest[@]}" --test-dir build-test-tsan -L timing

# configure_windows FOLDER ARCH(i686/x86_64) TESTS(ON/OFF): a cross build with the MinGW-w64 compilers.
configure_windows() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-w64-$2.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTABLETS_BUILD_TESTS="$3" "${launcher[@]}" >/dev/null
}

echo "== Windows: the 32-bit program, and the 64-bit program with its suites under Wine"
windows_start=$SECONDS
configure_windows build-test-win32 i686 OFF
cmake --build build-test-win32 -j "$jobs" --target tablets
bash tests/windows/imports.sh build-test-win32/app/tablets.exe packaging/icons/tablets.ico i686-w64-mingw32-objdump
(cd build-test-win32 && cpack >/dev/null) # its installer is made too (run only where 32-bit programs run)
configure_windows build-test-win64 x86_64 ON
cmake --build build-test-win64 -j "$jobs"
# Wine's programs run on this Xvfb; its prefix is the build folder's own (made on the first run).
"${xvfb[@]}" "${ctest[@]}" --test-dir build-test-win64
echo "== Windows stage: $((SECONDS - windows_start)) s"

echo "== Web: the page"
web_start=$SECONDS
# The page built with emscripten (cmake/toolchains/emscripten.cmake), its compilations through ccache as
# the others'; its tests compare its picture with the g++ build's program.
cmake -S . -B build-test-web -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTABLETS_BUILD_TESTS=ON -DTABLETS_DESKTOP_PROGRAM="$root/build-test/app/tablets" \
    "${launcher[@]}" >/dev/null
cmake --build build-test-web -j "$jobs" --target tablets
# Its tests in headless Chromium (tests/web/): they serve the page, and the scene's comparison runs the
# desktop program on an X server of its own.
"${ctest[@]}" --test-dir build-test-web
echo "== Web stage: $((SECONDS - web_start)) s"
