#!/usr/bin/env bash
# The addresses and keys that tools/run.sh sets reach the build through one
# generated source only: a new value leaves every compile command as it
# was, so it rebuilds that one object.
#   bau_einstellungen_test.sh SOURCE_DIR
set -euo pipefail
quelle=$1
lauf=$(mktemp -d)
trap 'rm -rf "$lauf"' EXIT
konfigurieren() {
  cmake -S "$quelle" -B "$lauf/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF \
    -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_AUTH_BASE="http://127.0.0.1:$1" -DQUORVEL_RELEASES_URL="http://127.0.0.1:$2" \
    -DQUORVEL_KONTO_SCHLUESSEL_B64="$3" -DQUORVEL_KILLSWITCH_PUBKEY_B64="$3" >"$lauf/configure.log" 2>&1 ||
    { cat "$lauf/configure.log"; exit 1; }
}
konfigurieren 1111 1112 "AAAA"
cp "$lauf/build/compile_commands.json" "$lauf/vorher.json"
konfigurieren 2221 2222 "BBBB"
if ! cmp -s "$lauf/vorher.json" "$lauf/build/compile_commands.json"; then
  echo "a setting changed compile commands:"
  diff "$lauf/vorher.json" "$lauf/build/compile_commands.json" | head
  exit 1
fi
erzeugt="$lauf/build/src/core/bau_einstellungen.cpp"
for wert in 'http://127.0.0.1:2221' 'http://127.0.0.1:2222' 'BBBB'; do
  grep -qF "\"$wert\"" "$erzeugt" || { echo "$wert is not in the generated settings"; exit 1; }
done
