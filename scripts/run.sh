#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the current display. Its build folder,
# build-run/, is its own: the test command never builds there, and this command never builds tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tablets_install_missing "${TABLETS_BUILD_PACKAGES[@]}"
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLETS_BUILD_TESTS=OFF \
    -DTABLETS_BUILD_BENCHMARKS=OFF -DTABLETS_SANITIZE= >/dev/null
cmake --build build-run --target tablets
exec ./build-run/app/tablets
