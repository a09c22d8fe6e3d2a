#!/usr/bin/env bash
# Installs, builds and starts Quorvel-Daza together with its own account
# service and its own download service: each runs on a loopback port with
# its data in the user's data folder (signing keys made once), the program
# is built with their public keys and addresses, and both end with the
# program. The download service serves the release folder that
# tools/release-folder.sh makes; public model files are fetched from the
# model hub through its redirects. Only what is started is built. Without a
# display the program starts on Qt's offscreen platform, and this script
# says so.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup-deps.sh
./tools/build-engines.sh
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target quorvel-konto quorvel-downloads

daten="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-konto"
mkdir -p "$daten"
chmod 700 "$daten"
schluessel=$(./build/bin/quorvel-konto public-key --data "$daten")

ddaten="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-downloads"
mkdir -p "$ddaten"
chmod 700 "$ddaten"
./tools/release-folder.sh "$ddaten/release" "$ddaten" >"$ddaten/release-folder.log"
echo "run: release folder $ddaten/release: $(grep -c '^redirect:' "$ddaten/release-folder.log" || true) model" \
  "files redirected to the model hub, $(grep -c '^not offered' "$ddaten/release-folder.log" || true) pins not" \
  "real yet (see $ddaten/release-folder.log)"
freigabe_schluessel=$(./build/bin/quorvel-downloads public-key --data "$ddaten")

lauf=$(mktemp -d)
dienste=()
aufraeumen() {
  for pid in "${dienste[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$lauf"
}
trap aufraeumen EXIT
trap 'exit 130' INT TERM

# Starts a service as `$3...` with the port $2 (0: a free one) and its port
# file $lauf/$1; true once it listens. The port comes from the port file our
# own child writes, so it is its port.
dienst_starten() {
  local name=$1 port=$2 pid
  shift 2
  rm -f "$lauf/$name"
  "$@" --port "$port" --port-file "$lauf/$name" --exit-with-parent >/dev/null &
  pid=$!
  for _ in $(seq 300); do
    if [[ -s "$lauf/$name" ]]; then
      dienste+=("$pid")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 1; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  return 1
}

# The last port again when it is free, so the build keeps its address.
# $1: the port file's name, $2: the data folder, $3: what to call it, then
# the service's command.
dienst_mit_port() {
  local name=$1 ordner=$2 wer=$3 letzter
  shift 3
  letzter=$(cat "$ordner/letzter-port" 2>/dev/null || echo 0)
  if ! dienst_starten "$name" "$letzter" "$@" 2>>"$ordner/dienst.log"; then
    dienst_starten "$name" 0 "$@" 2>>"$ordner/dienst.log" ||
      { echo "run: the $wer did not start, see $ordner/dienst.log" >&2; exit 1; }
  fi
  cat "$lauf/$name" >"$ordner/letzter-port"
}

dienst_mit_port konto "$daten" "account service" ./build/bin/quorvel-konto serve --data "$daten" --confirm-at-once
port=$(cat "$lauf/konto")
echo "run: account service on http://127.0.0.1:$port (data in $daten)"
dienst_mit_port downloads "$ddaten" "download service" \
  ./build/bin/quorvel-downloads serve --folder "$ddaten/release"
dport=$(cat "$lauf/downloads")
echo "run: download service on http://127.0.0.1:$dport (release folder $ddaten/release)"

# The addresses and keys land in one generated source of the branding
# module: a new port rebuilds that object, and only the program, its module
# and the update program are linked again.
cmake -S . -B build -DQUORVEL_KONTO_SCHLUESSEL_B64="$schluessel" \
  -DQUORVEL_AUTH_BASE="http://127.0.0.1:$port" -DQUORVEL_RELEASES_URL="http://127.0.0.1:$dport" \
  -DQUORVEL_KILLSWITCH_PUBKEY_B64="$freigabe_schluessel" >/dev/null
cmake --build build --target Quorvel-Daza quorvel_programm quorvel-update
# The desktop's launcher, the autostart entry, notices and progress name the
# program by its desktop entry.
./tools/desktop-entry.sh "$(pwd)/build/bin/Quorvel-Daza"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display found; starting on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen)"
  export QT_QPA_PLATFORM=offscreen
elif [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" &&
        ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]]; then
  # The program checks any display itself; a local one without its socket
  # is known here already.
  echo "run: the X display \"$DISPLAY\" (DISPLAY) does not answer, no X server runs there; starting on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen)"
  export QT_QPA_PLATFORM=offscreen
fi
status=0
./build/bin/Quorvel-Daza "$@" || status=$?
exit "$status"
