# The run directory both benchmarks use; sourced by bench/run and bench/conversion.

crlf_lines() {
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done
}

# A run directory for door id BENCH: the conferences given (0 to 3 when none are)
# mapped onto 10, 11 and on.
lay_out() {
  local dir=$1 dupes=$2
  shift 2
  local conferences=("$@") map=() i
  ((${#conferences[@]} > 0)) || conferences=(0 1 2 3)
  for ((i = 0; i < ${#conferences[@]}; i++)); do map+=(" ${conferences[i]} " "$((10 + i))"); done
  mkdir -p "$dir/QWK" "$dir/REP" "$dir/WORK"
  crlf_lines "" "" "" 'QWK\' 'REP\' "Bench Node" "NODE" " 0 " "BENCH USER" "" "" 'WORK\' \
    >"$dir/TARNLINK.DAT"
  crlf_lines "Bench Host BBS 555-0100" "BENCH SYSOP              " "NODE" "BENCH USER" \
    "Bench Node" "BENCH USER" "This message was from" " 0 " " 0 " " $((${#conferences[@]} - 1)) " \
    "${map[@]}" " 999 " " 0 " " $dupes " " 0 " " 0 " " 0 " " 1 " " 0 " "0" "0" \
    "<Do not Modify  Use Setup Screens >  v3.4" >"$dir/BENCH.CFG"
}

# The conferences a packet's CONTROL.DAT lists, one a line.
packet_conferences() {
  unzip -p "$1" CONTROL.DAT 2>/dev/null | tr -d '\r' |
    awk 'NR == 11 { n = $1 + 1 } NR > 11 && (NR - 12) % 2 == 0 && (NR - 12) / 2 < n { print $1 }'
}
