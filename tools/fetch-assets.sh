#!/usr/bin/env bash
# Fetches the icon drawings and the Geologica and Geist font files from the
# npm registry into assets/icons and assets/fonts. Neither folder is
# committed; a second run finds them in place. The licence texts of each set
# lie in assets/licenses.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/npm-paket.sh"

fetch() {  # name@version, target folder, file that proves it is complete, where and which files to keep
  local spec="$1" ziel="$ROOT/assets/$2" proof="$3" wo="$4" muster="$5"
  [[ -f "$ziel/$proof" ]] && return 0
  local tmp
  tmp="$(mktemp -d)"
  npm_paket "$spec" "$tmp/p"
  # Several sets share a folder: only this set's files are replaced.
  mkdir -p "$ziel"
  find "$tmp/p/$wo" -name "$muster" -exec cp {} "$ziel"/ \;
  rm -rf "$tmp"
  [[ -f "$ziel/$proof" ]] || { echo "fetch-assets: $spec lacks $proof" >&2; return 1; }
}

fetch lucide-static@1.62.0 icons triangle-alert.svg icons '*.svg'
fetch @expo-google-fonts/geologica@0.4.2 fonts Geologica_500Medium.ttf . '*.ttf'
# The sign-in result page and the update display use these two weights and more.
fetch geist@1.7.2 fonts Geist-SemiBold.ttf dist/fonts/geist-sans 'Geist-*.ttf'
