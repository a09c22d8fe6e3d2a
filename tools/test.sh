#!/usr/bin/env bash
# Installs, builds and runs every test. Fails when a test fails or when no
# test ran at all.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)" "$@"
