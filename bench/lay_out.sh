# The run directory both benchmarks use, laid out by mkqwk ($mkqwk); sourced by
# bench/run and bench/conversion.

# A run directory for door id BENCH: the conferences given (0 to 3 when none are)
# mapped onto 10, 11 and on.
lay_out() {
  local dir=$1 dupes=$2
  shift 2
  local conferences=("$@") map="" i
  ((${#conferences[@]} > 0)) || conferences=(0 1 2 3)
  for ((i = 0; i < ${#conferences[@]}; i++)); do map+="${map:+,}${conferences[i]}=$((10 + i))"; done
  "$mkqwk" layout "$dir" --door BENCH --host-tag "Bench Host BBS 555-0100" \
    --host-sysop "BENCH SYSOP" --node-id NODE --node-sysop "BENCH USER" --node-tag "Bench Node" \
    --user "BENCH USER" --map "$map" --dupe-checking "$dupes" --windows 1
}

# The conferences a packet's CONTROL.DAT lists, one a line.
packet_conferences() {
  unzip -p "$1" CONTROL.DAT 2>/dev/null | tr -d '\r' |
    awk 'NR == 11 { n = $1 + 1 } NR > 11 && (NR - 12) % 2 == 0 && (NR - 12) / 2 < n { print $1 }'
}
