# Shared pieces of the stand scripts (demo, create-db, benchmarks); source it, do not run it:
#   stand_firebird_env <appdir>     embedded Firebird set-up in <appdir>/Config, exports FIREBIRD
#                                   and removes FIREBIRD_LOCK (the engine's own lock folder)
#   stand_sql <db> <scratchfile>    runs the SQL on stdin against <db>, prints isql-fb's output
#   stand_stop_pids <pid...>        ends the given processes (empty ids are skipped)
#   $stand_bin                      the programs' folder: RERI_BIN, by default build/release/bin
# Messages start with $stand_name, by default the calling script's name without ".sh".
# shellcheck shell=bash

stand_name="${stand_name:-$(basename "$0" .sh)}"
stand_here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck disable=SC2034  # read by the scripts that source this file
stand_bin="$(cd "${RERI_BIN:-$stand_here/build/release/bin}" 2>/dev/null && pwd)" ||
  stand_bin="${RERI_BIN:-$stand_here/build/release/bin}"

# The engine set-up the programs make for themselves in Config: SuperClassic, so that several
# programs can open the same database file, no Loopback provider (a file name is never handed to
# a server running on this machine), and a real copy of the system's intl folder (WIN1252). The
# lock folder is the engine's built-in one, as in the programs: one for every process on the
# machine that opens the same database file.
# Returns 1 (with a message) when there is no intl folder or the set-up cannot be written.
stand_firebird_env() {  # appdir
  local d intl="" conf="$1/Config/firebird"
  for d in /usr/lib/*/firebird/3.0/intl /usr/lib/firebird/3.0/intl /opt/firebird/intl; do
    if [ -f "$d/fbintl.conf" ]; then intl="$d"; break; fi
  done
  if [ -z "$intl" ]; then
    echo "$stand_name: no Firebird intl folder found" >&2
    return 1
  fi
  mkdir -p "$conf/intl" || return 1
  printf 'ServerMode = SuperClassic\nProviders = Remote, Engine12\n' > "$conf/firebird.conf" || return 1
  cp -L "$intl"/* "$conf/intl/" || return 1
  export FIREBIRD="$conf"
  unset FIREBIRD_LOCK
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

# A one-line bench stand in a temporary folder: checks that the programs and tools are there,
# creates <tmp>/soft/stand with its runtime folder, the embedded database <db file name> and one
# running order <messnr> of line $line; ends the controller, then the stand-in, on exit (keeping
# the folder with its logs when keep=1). Sets: tmp, app, db, key, sim_pid, ctrl_pid, keep, and
# the functions fail and sql. Needs: bin, line.
stand_bench_setup() {  # dbfile messnr
  local p t
  fail() { keep=1; echo "$stand_name: $*" >&2; exit 2; }
  sql() { stand_sql "$db" "$tmp/q.sql"; }  # SQL on stdin; fails on a failed statement
  for p in morvik plcsim; do
    if [ ! -x "$bin/$p" ]; then
      echo "$stand_name: $bin/$p is missing; this script builds nothing: run scripts/build.sh release first" >&2
      exit 2
    fi
  done
  for t in isql-fb iconv; do
    command -v "$t" >/dev/null || { echo "$stand_name: $t is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
  tmp="$(mktemp -d)"
  app="$tmp/soft/stand"
  db="$app/db/$1"
  mkdir -p "$app/Config" "$app/db" "$tmp/run"
  chmod 700 "$tmp/run"
  export RERI_RUNTIME_DIR="$tmp/run"
  sim_pid=""
  ctrl_pid=""
  keep=0
  trap stand_bench_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  stand_firebird_env "$app" || { keep=1; exit 2; }
  "$stand_here/scripts/create-db.sh" "$db" >/dev/null
  sql >/dev/null <<SQL
INSERT INTO AUFTRAEGE (MESSNR, BAUNR, TYP, DATUM, BEDIENER, STRANG, U_S, I_RM_MAX, I_RM_SUM_MAX, T_C,
  DAUER_1_STD, SPEICHERFREQ_1_MIN, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, RESTLAUFZEIT,
  STATUS, ANZAHLDATENSAETZE)
VALUES ('$2', 'B00', 'Diode', CURRENT_DATE, 'Bench', '$line', 600, 0.5, 3, 150,
  168, 10, 1000, 60, 1000, 'Versuch aktiv', 0);
COMMIT;
SQL
  key="$(echo "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = '$2';" | sql | tr -dc '0-9')"
  [ -n "$key" ] || fail "the order was not stored"
}

# Starts the PLC stand-in of the bench stand on a free 127.0.0.1 port with the given options
# (output in $tmp/plcsim.out and .trace); sets sim_pid and port, or fails.
stand_start_plcsim() {  # plcsim options...
  "$bin/plcsim" --port 0 "$@" >"$tmp/plcsim.out" 2>"$tmp/plcsim.trace" &
  sim_pid=$!
  port=""
  for _ in $(seq 50); do
    port="$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/plcsim.out" 2>/dev/null)"
    [ -n "$port" ] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || fail "plcsim did not start: $(cat "$tmp/plcsim.out" "$tmp/plcsim.trace")"
}

# shellcheck disable=SC2317  # run by the EXIT trap
stand_bench_cleanup() {
  # The controller first, so that it does not lose its PLC while it still runs.
  stand_stop_pids "$ctrl_pid"; ctrl_pid=""
  stand_stop_pids "$sim_pid"; sim_pid=""
  if [ "$keep" -eq 1 ]; then
    echo "$stand_name: logs kept in $tmp" >&2
  else
    rm -rf "$tmp"
  fi
}
