#!/usr/bin/env bash
# One dependency cache for the scripts and the build: a configure with
# QUORVEL_DEPS_CACHE pointing elsewhere takes every dependency from there and
# names the usual cache nowhere.
#   deps_cache_test.sh SOURCE_DIR CURRENT_CACHE
set -euo pipefail
quelle=$1 bisher=$2
lauf=$(mktemp -d)
trap 'rm -rf "$lauf"' EXIT
mkdir "$lauf/cache"
for eintrag in "$bisher"/*; do ln -s "$eintrag" "$lauf/cache/"; done
QUORVEL_DEPS_CACHE="$lauf/cache" cmake -S "$quelle" -B "$lauf/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >"$lauf/configure.log" 2>&1 ||
  { cat "$lauf/configure.log"; exit 1; }
if grep -q "$bisher" "$lauf/build/build.ninja" "$lauf/build/CMakeCache.txt"; then
  echo "the build still names $bisher:"
  grep -o "[^ ]*$bisher[^ ]*" "$lauf/build/build.ninja" "$lauf/build/CMakeCache.txt" | sort -u | head
  exit 1
fi
grep -q "$lauf/cache/whisper.cpp-1.9.1/lib/libwhisper.a" "$lauf/build/build.ninja" ||
  { echo "libwhisper is not taken from the cache given"; exit 1; }
