# The run directory both benchmarks use; sourced by bench/run and bench/conversion.

crlf_lines() {
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done
}

# A run directory for door id BENCH: conferences 0 to 3 mapped onto 10 to 13.
lay_out() {
  local dir=$1 dupes=$2
  mkdir -p "$dir/QWK" "$dir/REP" "$dir/WORK"
  crlf_lines "" "" "" 'QWK\' 'REP\' "Bench Node" "NODE" " 0 " "BENCH USER" "" "" 'WORK\' \
    >"$dir/TARNLINK.DAT"
  crlf_lines "Bench Host BBS 555-0100" "BENCH SYSOP              " "NODE" "BENCH USER" \
    "Bench Node" "BENCH USER" "This message was from" " 0 " " 0 " " 3 " \
    " 0 " "10" " 1 " "11" " 2 " "12" " 3 " "13" \
    " 999 " " 0 " " $dupes " " 0 " " 0 " " 0 " " 1 " " 0 " "0" "0" \
    "<Do not Modify  Use Setup Screens >  v3.4" >"$dir/BENCH.CFG"
}
