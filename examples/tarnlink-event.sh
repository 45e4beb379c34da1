#!/bin/sh
# tarnlink-event.sh: the nightly mail exchange of one or more TARNLINK pairs, for
# a BBS event, cron or a systemd timer. Run it after the host's QWK packet has
# been fetched into the QWK path and the node's BBS has made its packet for the
# host, and before the BBS imports its REP packet and uploads the host's.
#
# Copy it, and set (here or in the environment):
#   TARNLINK        the program                      (default: tarnlink on PATH)
#   TARNLINK_DIR    the run directory with TARNLINK.DAT    (default: the current one)
#   TARNLINK_PAIRS  the door ids to convert, blank-separated      (default: HOST)
#
# For each pair it runs "tarnlink DOOR I" (the host's packet into the node's REP
# packet) and then "tarnlink DOOR O" (the node's packet into DOOR.REP for the
# host). The REP packets stay in the REP path, where the BBS takes them.
#
# Exit status: 0 when every run finished or had nothing to convert; 75 when
# another run held the lock (run it again later); 1 when a run failed, or found
# its packet damaged (65: the messages before the damage were converted; keep the
# packet and fetch it again).

# No pattern in a name or a summary line is ever expanded.
set -f

TARNLINK=${TARNLINK:-tarnlink}
TARNLINK_DIR=${TARNLINK_DIR:-.}
TARNLINK_PAIRS=${TARNLINK_PAIRS:-HOST}

say() {
  printf '%s tarnlink-event: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"
}

# The summary line the last run appended to TARNLINK.LOG: it names the REP
# packet made and, after each "kept", a file the run renamed aside.
report_summary() {
  summary=$(grep -a '^TARNLINK summary:' TARNLINK.LOG 2>/dev/null | tail -n 1 | tr -d '\r')
  [ -n "$summary" ] || return 0
  say "$summary"
  next_is_kept=no
  for word in $summary; do
    if [ "$next_is_kept" = yes ]; then
      report_kept "$word"
      next_is_kept=no
    elif [ "$word" = kept ]; then
      next_is_kept=yes
    fi
  done
}

# A REP packet still there from an earlier run was not taken by the BBS (or
# the host); its mail is in no other packet.
report_kept() {
  case $1 in
    *.REP.*)
      packet=${1%.*}
      say "NOT TAKEN: $packet was still there from an earlier run and is now $1."
      say "  Import it by hand, or rename it back to $packet once the new one has been taken."
      ;;
    *)
      say "set aside: $1"
      ;;
  esac
}

# A program named by a relative path is found from where the script started,
# not from the run directory.
case $TARNLINK in
  /*) ;;
  */*) TARNLINK=$(pwd)/$TARNLINK ;;
esac

if ! cd "$TARNLINK_DIR"; then
  say "cannot enter the run directory $TARNLINK_DIR"
  exit 1
fi
if ! command -v "$TARNLINK" >/dev/null 2>&1; then
  say "cannot find the program $TARNLINK (set TARNLINK to its path)"
  exit 1
fi
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

status=0
for door in $TARNLINK_PAIRS; do
  for direction in I O; do
    "$TARNLINK" "$door" "$direction" </dev/null >"$out" 2>&1
    result=$?
    case $result in
      0)
        say "$door $direction: finished"
        report_summary
        ;;
      3)
        say "$door $direction: no packet to convert, nothing done"
        ;;
      65)
        say "$door $direction: DAMAGED packet: the messages before the damage were converted;"
        say "  keep the packet for a look, and fetch it again. What it said:"
        grep -a -A 3 'is damaged at message' "$out" | sed 's/^/    /'
        report_summary
        status=1
        ;;
      75)
        say "$door $direction: another TARNLINK run holds the lock; try again later"
        exit 75
        ;;
      *)
        say "$door $direction: FAILED with status $result; what it said:"
        tail -n 20 "$out" | sed 's/^/    /'
        status=1
        ;;
    esac
  done
done
exit $status
