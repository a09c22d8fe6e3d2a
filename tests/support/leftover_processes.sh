#!/usr/bin/env bash
# The last test of a run: fails when a process started by the tests of the
# build folder $1 is still alive, names it and ends it, so no run leaves a
# listener behind on a port for the next. The test main marks the
# environment that every process a test starts inherits; the mark names the
# build folder, so runs of other builds on this machine are not counted.
set -u
mark="QUORVEL_TEST_BUILD=$1"

marked() {
  grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

# A process ended as its test ended may still be on its way out.
for _ in $(seq 100); do
  left=$(marked)
  [[ -z $left ]] && exit 0
  sleep 0.1
done
echo "processes left behind by the tests of $1:" >&2
for pid in $left; do
  echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
  kill -KILL "$pid" 2>/dev/null
done
exit 1
