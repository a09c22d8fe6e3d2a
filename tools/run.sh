#!/usr/bin/env bash
# Installs, builds and starts Quorvel-Daza. Without a display the program
# starts on Qt's offscreen platform, and this script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display found; starting on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen)"
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/bin/Quorvel-Daza "$@"
