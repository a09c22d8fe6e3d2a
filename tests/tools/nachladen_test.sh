#!/usr/bin/env bash
# The libraries the program loads on their first use are no library the
# program module names: named, the loader maps them, and everything they
# bring, at every start.
#   nachladen_test.sh MODULE LIBRARY...
set -euo pipefail
modul=$1
shift
benannt=$(readelf -dW "$modul" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$benannt" ] || { echo "no libraries named by $modul: not a module?"; exit 1; }
fehler=0
for bibliothek in "$@"; do
  if grep -qx "$bibliothek" <<<"$benannt"; then
    echo "$modul names $bibliothek, which it loads on its first use"
    fehler=1
  fi
done
exit $fehler
