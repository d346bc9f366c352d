#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tablets_install_missing "${TABLETS_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DTABLETS_BUILD_TESTS=OFF -DTABLETS_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build --target tablets
exec ./build/app/tablets
