#!/usr/bin/env bash
# Installs, builds and starts Quorvel-Daza together with its own account
# service: the service runs on a loopback port with its data in the user's
# data folder (signing key made once), the program is built with that
# service's public key and address, and the service ends with the program.
# Without a display the program starts on Qt's offscreen platform, and this
# script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup-deps.sh
./tools/build-engines.sh
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target quorvel-konto

daten="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-konto"
mkdir -p "$daten"
chmod 700 "$daten"
schluessel=$(./build/bin/quorvel-konto public-key --data "$daten")

lauf=$(mktemp -d)
dienst=""
aufraeumen() {
  if [[ -n "$dienst" ]]; then
    kill "$dienst" 2>/dev/null || true
    wait "$dienst" 2>/dev/null || true
  fi
  rm -rf "$lauf"
}
trap aufraeumen EXIT
trap 'exit 130' INT TERM

# Starts the service on port $1 (0: a free one); true once it listens. The
# port comes from the port file our own child writes, so it is its port.
dienst_starten() {
  rm -f "$lauf/port"
  ./build/bin/quorvel-konto serve --data "$daten" --port "$1" --port-file "$lauf/port" \
    --confirm-at-once --exit-with-parent >/dev/null 2>>"$daten/dienst.log" &
  dienst=$!
  for _ in $(seq 300); do
    [[ -s "$lauf/port" ]] && return 0
    kill -0 "$dienst" 2>/dev/null || { wait "$dienst" 2>/dev/null || true; dienst=""; return 1; }
    sleep 0.1
  done
  return 1
}

# The last port again when it is free, so the build keeps its address.
letzter=$(cat "$daten/letzter-port" 2>/dev/null || echo 0)
if ! dienst_starten "$letzter"; then
  dienst_starten 0 || { echo "run: the account service did not start, see $daten/dienst.log" >&2; exit 1; }
fi
port=$(cat "$lauf/port")
echo "$port" >"$daten/letzter-port"
echo "run: account service on http://127.0.0.1:$port (data in $daten)"

cmake -S . -B build -DQUORVEL_KONTO_SCHLUESSEL_B64="$schluessel" \
  -DQUORVEL_AUTH_BASE="http://127.0.0.1:$port" >/dev/null
cmake --build build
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
