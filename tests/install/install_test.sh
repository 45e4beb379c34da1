#!/usr/bin/env bash
# Installs the build into a fresh prefix, as "cmake --install build --prefix P"
# does for a sysop, and checks what lands there: the program, which answers
# --version, and its manual page.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
status=0
for file in bin/tarnlink share/man/man1/tarnlink.1; do
  [[ -f "$prefix/$file" ]] || { echo "FAIL: $file is not installed" >&2; status=1; }
done
version=$("$prefix/bin/tarnlink" --version) || { echo "FAIL: --version failed" >&2; status=1; }
[[ "$version" =~ ^tarnlink\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "FAIL: --version printed '$version'" >&2; status=1; }
exit $status
