#!/usr/bin/env bash
# The sysop's guide lists every error number and text of the program's error
# table, each with what to do: a number added to the table must be added there.
# Usage: guide_errors_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
table=$source_dir/src/core/error_trap.cpp
guide=$source_dir/docs/guide.md

status=0
count=0
while IFS=$'\t' read -r number text; do
  count=$((count + 1))
  if ! grep -qF "| $number $text |" "$guide"; then
    echo "FAIL: docs/guide.md does not list error $number \"$text\"" >&2
    status=1
  fi
done < <(sed -n 's/^ *{\([0-9]*\), "\(.*\)"},$/\1\t\2/p' "$table")
if [[ $count -lt 20 ]]; then
  echo "FAIL: read only $count errors from $table" >&2
  status=1
fi
exit $status
