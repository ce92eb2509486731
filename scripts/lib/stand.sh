# Shared pieces of the stand scripts (demo, create-db, benchmarks); source it, do not run it:
#   stand_firebird_env <appdir>     embedded Firebird set-up in <appdir>/Config, exports FIREBIRD
#                                   and FIREBIRD_LOCK
#   stand_sql <db> <scratchfile>    runs the SQL on stdin against <db>, prints isql-fb's output
#   stand_stop_pids <pid...>        ends the given processes (empty ids are skipped)
# Messages start with $stand_name, by default the calling script's name without ".sh".
# shellcheck shell=bash

stand_name="${stand_name:-$(basename "$0" .sh)}"

# The engine set-up the programs make for themselves in Config: SuperClassic, so that several
# programs can open the same database file, and a real copy of the system's intl folder (WIN1252).
# Returns 1 (with a message) when there is no intl folder or the set-up cannot be written.
stand_firebird_env() {  # appdir
  local d intl="" conf="$1/Config/firebird" lock="$1/Config/firebird-lock"
  for d in /usr/lib/*/firebird/3.0/intl /usr/lib/firebird/3.0/intl /opt/firebird/intl; do
    if [ -f "$d/fbintl.conf" ]; then intl="$d"; break; fi
  done
  if [ -z "$intl" ]; then
    echo "$stand_name: no Firebird intl folder found" >&2
    return 1
  fi
  mkdir -p "$conf/intl" "$lock" || return 1
  printf 'ServerMode = SuperClassic\n' > "$conf/firebird.conf" || return 1
  cp -L "$intl"/* "$conf/intl/" || return 1
  export FIREBIRD="$conf" FIREBIRD_LOCK="$lock"
}

# Runs SQL from stdin (UTF-8, as the scripts) against the database in its character set WIN1252,
# with isql-fb in embedded mode; prints the output without column headings and fails on the first
# failed statement. The SQL goes in as a file: isql-fb drops the 8-bit characters of its standard
# input.
stand_sql() {  # db scratchfile
  local out
  { echo "SET HEADING OFF;"; cat; } | iconv -f UTF-8 -t WINDOWS-1252 > "$2" || return 1
  out="$(isql-fb -q -b -ch WIN1252 -user SYSDBA -i "$2" "$1" 2>&1)" || {
    echo "$out" >&2
    return 1
  }
  if grep -q "Statement failed" <<<"$out"; then
    echo "$out" >&2
    return 1
  fi
  printf '%s\n' "$out"
}

# SIGTERM to all, up to 5 s for them to end, then SIGKILL to those left; waits for each.
stand_stop_pids() {  # pids...
  local p n=0 left pids=()
  for p in "$@"; do if [ -n "$p" ]; then pids+=("$p"); fi; done
  [ ${#pids[@]} -gt 0 ] || return 0
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  while [ $n -lt 50 ]; do
    left=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    [ $left -eq 0 ] && break
    sleep 0.1
    n=$((n + 1))
  done
  for p in "${pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then
      echo "$stand_name: process $p did not end within 5 s of SIGTERM: killed" >&2
      kill -KILL "$p" 2>/dev/null || true
    fi
    wait "$p" 2>/dev/null || true
  done
  return 0
}
