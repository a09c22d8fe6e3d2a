#!/usr/bin/env bash
# Fetches the CLDR time-zone table (supplemental/windowsZones.json of the npm
# package cldr-core) into the dependency cache; the build turns it into the
# table of Windows zone names. A second run finds it in place.
set -euo pipefail

source "$(dirname "$0")/npm-paket.sh"

VERSION=48.2.0
ZIEL="${QUORVEL_DEPS_CACHE:-$HOME/.cache/quorvel-deps}/cldr-core-$VERSION"
[[ -f "$ZIEL/supplemental/windowsZones.json" ]] && exit 0
tmp="$(mktemp -d)"
npm_paket "cldr-core@$VERSION" "$tmp/p"
rm -rf "$ZIEL"
mkdir -p "$ZIEL/supplemental"
cp "$tmp/p/supplemental/windowsZones.json" "$ZIEL/supplemental/"
[[ -f "$tmp/p/LICENSE" ]] && cp "$tmp/p/LICENSE" "$ZIEL/"
rm -rf "$tmp"
