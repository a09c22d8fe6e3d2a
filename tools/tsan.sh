#!/usr/bin/env bash
# The microphone page's listening worker and its tests under the thread
# sanitizer, in a build folder of their own (build-tsan/). Needs what
# tools/build.sh installs. Exits non-zero on a failed test or a report.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build-tsan/build.ninja ]]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
cmake --build build-tsan --target audio_tests
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}"
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/audio_tests \
  --gtest_filter='Lauscher*:MikroTonServer*:MikroProbe*:MikroMessung*'
