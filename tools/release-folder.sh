#!/usr/bin/env bash
# Makes the download service's release folder in one go: the redirect table
# from assets/model_pins.json (a pin that is still a placeholder is left
# out), the kill-switch notice and update feed signed with the release key,
# and the engine package this Linux build can offer (whisper-cpu.zip with
# the whisper-server that tools/build-engines.sh built). The release key is
# made once, 0600, in the data folder; its public half is the build setting
# QUORVEL_KILLSWITCH_PUBKEY_B64.
#   tools/release-folder.sh [FOLDER [DATA]]
# FOLDER defaults to DATA/release, DATA to the user's data
# folder/quorvel-downloads. Any number of services may serve FOLDER.
set -euo pipefail
cd "$(dirname "$0")/.."
daten="${2:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-downloads}"
ordner="${1:-$daten/release}"
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target quorvel-downloads >/dev/null
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

engines=()
bin="${QUORVEL_DEPS_CACHE:-$HOME/.cache/quorvel-deps}/whisper.cpp-1.9.1/bin"
if [[ -x "$bin/whisper-server" ]]; then
  pack=$(mktemp -d)
  trap 'rm -rf "$pack"' EXIT
  (cd "$bin" && /usr/bin/python3 -m zipfile -c "$pack/whisper-cpu.zip" whisper-server)
  engines+=(--engine "$pack/whisper-cpu.zip")
fi
./build/bin/quorvel-downloads release-folder --folder "$ordner" --data "$daten" \
  --pins assets/model_pins.json --qwen-pins assets/qwen_pins.json --version "$version" "${engines[@]}"
