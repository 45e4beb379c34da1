#!/usr/bin/env bash
# The program starts without the libraries it loads only when a run needs them:
# binding them at every start cost milliseconds of each small run. libarchive is
# loaded for the packets it reads, ncurses when there is a terminal to draw on.
# Usage: loaded_libraries_test.sh PROGRAM
set -uo pipefail
needed=$(readelf -d "$1" | grep NEEDED) || { echo "FAIL: readelf cannot read $1" >&2; exit 1; }
status=0
for library in libarchive libncursesw libtinfo; do
  if grep -q "\[$library\." <<<"$needed"; then
    echo "FAIL: $1 is linked with $library" >&2
    status=1
  fi
done
exit $status
