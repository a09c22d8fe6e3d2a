#!/usr/bin/env bash
# Installs the dependencies, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup-deps.sh
./tools/build-engines.sh
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build
