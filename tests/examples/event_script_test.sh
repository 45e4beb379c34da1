#!/usr/bin/env bash
# Runs examples/tarnlink-event.sh as a sysop's cron job would, against a demo run
# directory with a host packet and a node packet, and checks what it leaves:
# both REP packets where the BBS takes them, a packet the BBS did not take
# reported and kept, nothing to do when the packets are gone, the lock of a run
# that is still active respected, and a damaged packet said and kept.
# Usage: event_script_test.sh SOURCE_DIR TARNLINK MKQWK
set -uo pipefail
source_dir=$1
tarnlink=$2
mkqwk=$3
script=$source_dir/examples/tarnlink-event.sh

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
demo=$temp/link
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the script like cron: no terminal, a plain sh, the program named by TARNLINK.
run_event() {
  TARNLINK=$tarnlink TARNLINK_DIR=$demo TARNLINK_PAIRS=DEMO sh "$script" </dev/null >"$temp/said" 2>&1
  status=$?
  sed 's/^/  | /' "$temp/said"
}

# A REP packet is a ZIP archive holding the reply message file.
expect_rep() {
  local rep=$1 member=$2
  if [[ ! -f "$rep" ]]; then
    fail "no REP packet $rep"
  elif ! unzip -Z1 "$rep" | grep -qx "$member"; then
    fail "$rep does not hold $member"
  fi
}

"$source_dir/scripts/lay-out-demo" "$demo" "$mkqwk" >/dev/null || exit 1

echo "== both directions of the pair DEMO"
run_event
[[ $status -eq 0 ]] || fail "first exchange ended with status $status"
expect_rep "$demo/REP/MYBBS.REP" MYBBS.MSG
expect_rep "$demo/REP/DEMO.REP" DEMO.MSG
grep -q 'DEMO I: finished' "$temp/said" || fail "the input run is not reported finished"
grep -q 'DEMO O: finished' "$temp/said" || fail "the output run is not reported finished"

echo "== the program named by a path relative to where the script is started"
(cd "$(dirname "$tarnlink")" &&
  TARNLINK=./$(basename "$tarnlink") TARNLINK_DIR=$demo TARNLINK_PAIRS=DEMO sh "$script" \
    </dev/null >"$temp/said" 2>&1)
status=$?
sed 's/^/  | /' "$temp/said"
[[ $status -eq 0 ]] || fail "a relative TARNLINK ended with status $status"
grep -q 'DEMO I: finished' "$temp/said" || fail "a relative TARNLINK was not run"

echo "== a new host packet while the BBS has not taken MYBBS.REP"
first_rep=$(cksum <"$demo/REP/MYBBS.REP")
"$mkqwk" generate "$demo/QWK/DEMO.QWK" --messages 5 --seed 11 --conferences 0,1,2 >/dev/null
run_event
[[ $status -eq 0 ]] || fail "second exchange ended with status $status"
expect_rep "$demo/REP/MYBBS.REP" MYBBS.MSG
kept=$(find "$demo/REP" -name 'MYBBS.REP.[0-9]*' | head -n 1)
if [[ -z "$kept" ]]; then
  fail "the untaken MYBBS.REP was not set aside"
else
  [[ "$(cksum <"$kept")" == "$first_rep" ]] || fail "$kept is not the untaken packet"
  grep -q "NOT TAKEN: .*MYBBS.REP .*$(basename "$kept")" "$temp/said" ||
    fail "the untaken packet is not reported"
fi
expect_rep "$demo/REP/DEMO.REP" DEMO.MSG

echo "== nothing to convert"
rm "$demo/QWK/DEMO.QWK" "$demo/QWK/MYBBS.QWK"
before=$(cd "$demo" && find . -type f -exec cksum {} + | sort)
run_event
[[ $status -eq 0 ]] || fail "an exchange without packets ended with status $status"
[[ $(grep -c 'no packet to convert' "$temp/said") -eq 2 ]] || fail "missing packets not reported"
after=$(cd "$demo" && find . -type f -exec cksum {} + | sort)
[[ "$before" == "$after" ]] || fail "an exchange without packets changed files"

echo "== another run holds the lock"
"$source_dir/scripts/lay-out-demo" "$demo" "$mkqwk" >/dev/null || exit 1
flock "$demo/TARNLINK.LCK" sh -c "TARNLINK=$tarnlink TARNLINK_DIR=$demo TARNLINK_PAIRS=DEMO sh $script" \
  </dev/null >"$temp/said" 2>&1
status=$?
sed 's/^/  | /' "$temp/said"
[[ $status -eq 75 ]] || fail "a locked exchange ended with status $status, not 75"
grep -q 'holds the lock' "$temp/said" || fail "the lock is not reported"
[[ ! -e "$demo/REP/MYBBS.REP" ]] || fail "a locked run made a REP packet"

echo "== a run that fails"
"$source_dir/scripts/lay-out-demo" "$demo" "$mkqwk" >/dev/null || exit 1
printf 'not a zip archive' >"$demo/QWK/DEMO.QWK"
run_event
[[ $status -eq 1 ]] || fail "an exchange with a broken packet ended with status $status, not 1"
grep -q 'DEMO I: FAILED with status 1' "$temp/said" || fail "the failure is not reported"
expect_rep "$demo/REP/DEMO.REP" DEMO.MSG

echo "== a damaged packet"
"$source_dir/scripts/lay-out-demo" "$demo" "$mkqwk" >/dev/null || exit 1
# The second message's block count is made "ZZ9".
python3 - "$demo/QWK/DEMO.QWK" <<'PY' || exit 1
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    members = {i.filename: z.read(i) for i in z.infolist()}
name = next(n for n in members if n.upper() == "MESSAGES.DAT")
data = bytearray(members[name])
second = 128 + 128 * int(data[128 + 116:128 + 122])
data[second + 116:second + 122] = b"ZZ9   "
members[name] = bytes(data)
with zipfile.ZipFile(path, "w") as z:
    for n, b in members.items():
        z.writestr(n, b)
PY
packet=$(cksum <"$demo/QWK/DEMO.QWK")
run_event
[[ $status -eq 1 ]] || fail "an exchange with a damaged packet ended with status $status, not 1"
grep -q 'DEMO I: DAMAGED packet' "$temp/said" || fail "the damage is not reported"
grep -q 'is damaged at message 2, byte ' "$temp/said" || fail "where the damage is is not said"
grep -q 'damaged at message 2 byte ' "$temp/said" || fail "the summary line is not reported"
[[ "$(cksum <"$demo/QWK/DEMO.QWK")" == "$packet" ]] || fail "the damaged packet was changed"
expect_rep "$demo/REP/MYBBS.REP" MYBBS.MSG

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
