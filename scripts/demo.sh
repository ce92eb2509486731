#!/usr/bin/env bash
# The demo stand: builds the suite, sets up a fresh application folder demo/soft/stand inside
# the checkout with three test lines (RERI15, RERI16, RERI19), an embedded database holding a
# few released orders, one PLC stand-in per line on 127.0.0.1, one controller per line and the
# evaluation program.
# Line RERI15's PLC already holds a running order, so records arrive at once.
#
#   scripts/demo.sh           shows the programs (under a virtual display when there is
#                             none); Ctrl+C, or closing every controller window, ends it all
#   scripts/demo.sh --check   runs the stand for about 20 s without showing anything, then
#                             checks that measurement records reached the database and that
#                             the stand's settings are still in the settings file (exit 0/1);
#                             after installing and building, the check runs in a network
#                             namespace of its own with loopback only (scripts/lib/loopback.sh)
#
# Every process the script starts is ended by its id when the script ends.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
check_seconds=20

# RERI_DEMO_NETNS is set where the check runs again inside its namespace: it was built already.
if [ -z "${RERI_DEMO_NETNS:-}" ]; then
  "$here/scripts/install-deps.sh"
  "$here/scripts/build.sh" release
  if [ $check -eq 1 ]; then
    # shellcheck source=scripts/lib/loopback.sh
    . "$here/scripts/lib/loopback.sh"
    loopback_setup
    if [ ${#LOOPBACK[@]} -gt 0 ]; then
      RERI_DEMO_NETNS=1 exec "${LOOPBACK[@]}" "$0" --check
    fi
  fi
fi
bin="$here/build/release/bin"
for p in morvik lumora plcsim; do
  if [ ! -x "$bin/$p" ]; then
    echo "demo: $bin/$p was not built" >&2
    exit 1
  fi
done

# ---- The lines: display name, identifier (the settings section), PLC port, seed ----
names=("RERI 15" "RERI 16" "RERI 19")
ids=(RERI15 RERI16 RERI19)
ports=(21501 21502 21503)
seeds=(15 16 19)
running_line=0          # index of the line whose PLC holds a running order at start
running_records=5       # records that PLC holds already

demo="$here/demo"
soft="$demo/soft"
app="$soft/stand"
logs="$demo/logs"
db="$app/db/RERI_DEMO.FDB"
rm -rf "$demo"
mkdir -p "$app/Config" "$app/db" "$logs"
export RERI_RUNTIME_DIR="$demo/run"
mkdir -p "$RERI_RUNTIME_DIR"
chmod 700 "$RERI_RUNTIME_DIR"

# ---- Settings (Windows-1252, CR LF): every line points at its own stand-in on 127.0.0.1 ----
{
  printf '[PROGRAMM]\r\n'
  printf 'Erfassungsprogramm=%s\r\n' "$bin/morvik"
  printf 'Auswerteprogramm=%s\r\n' "$bin/lumora"
  printf 'AnzahlStraenge=%d\r\n' "${#ids[@]}"
  for i in "${!ids[@]}"; do
    printf 'Strang%d=%s\r\n' "$((i + 1))" "${names[$i]}"
  done
  for i in "${!ids[@]}"; do
    printf '[%s]\r\n' "${ids[$i]}"
    printf 'Aktiv=ja\r\n'
    printf 'IPAdresse=127.0.0.1\r\n'
    printf 'Port=%d\r\n' "${ports[$i]}"
    printf 'StatusFrequenz=2000\r\n'
    # The controller windows cascaded, so that each one's status and readings stay in sight.
    printf 'left=%d\r\n' "$((1 + 40 * i))"
    printf 'top=%d\r\n' "$((310 * i))"
  done
  printf '[RERI_DB]\r\n'
  printf 'server name=%s\r\n' "$db"
} > "$app/Config/KELBRAND.INI"

# ---- Embedded database: the engine set-up the programs make for themselves in Config ----
stand_firebird_env "$app" || exit 1

"$here/scripts/create-db.sh" "$db"

# SQL from stdin against the demo database; fails on the first failed statement.
sql() { stand_sql "$db" "$demo/demo.sql"; }

# One order of a line with the presets of a short demo run.
order_sql() {  # messnr strang status generatorkonfig
  local cols="" vals=""
  for n in 1 2 3 4 5 6 7 8 9; do
    cols+=", N0$n, P0$n, M0$n"
    vals+=", '$1-N0$n', 1, 1"
  done
  cat <<EOF
INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, TYP, DATUM, BEDIENER, STRANG, KOMMENTAR,
  U_AUFDRUCK, PROZ_AUFDRUCK, U_S, I_RM_MAX, I_RM_SUM_MAX, T_C,
  DAUER_1_STD, SPEICHERFREQ_1_MIN, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, RESTLAUFZEIT,
  STATUS, ANZAHLDATENSAETZE, KUEHLENBEIENDE, GENERATORKONFIG, WARTENBISTEMP,
  VORLAUFTEMP, NACHLAUFTEMP, NACHLAUFMESSEN$cols)
VALUES ('$1', 'B00', 'Econopack+', 'IHM 140x130', CURRENT_DATE, 'Demo', '$2', 'Demo-Auftrag',
  1200, 80, 960, 5, 45, 150,
  1, 1, 24, 5, 24,
  '$3', 0, 1, '$4', 1,
  150, 0, 0$vals);
EOF
}

gens=("Halbwelle 50 Hz" "Halbwelle 100 Hz" "Halbwelle 100 Hz geglättet" "aus")
{
  for i in "${!ids[@]}"; do
    id="${ids[$i]}"
    order_sql "${id}-01" "$id" "Freigegeben" "${gens[$(( i % 4 ))]}"
    order_sql "${id}-02" "$id" "Freigegeben" "${gens[$(( (i + 1) % 4 ))]}"
  done
  order_sql "${ids[$running_line]}-LAUF" "${ids[$running_line]}" "Versuch aktiv" "Halbwelle 50 Hz"
  echo "COMMIT;"
} | sql >/dev/null
running_key="$(echo "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = '${ids[$running_line]}-LAUF';" | sql | tr -dc '0-9')"
if [ -z "$running_key" ]; then
  echo "demo: the running order was not stored" >&2
  exit 1
fi

# ---- Processes: everything started is listed here and ended by its id ----
sims=()
ctrls=()
eval_pid=""
xvfb_pid=""
cleaned=0
cleanup() {
  [ $cleaned -eq 1 ] && return 0
  cleaned=1
  # The evaluation and the controllers first, so that none loses its PLC while it still runs.
  stand_stop_pids "$eval_pid"
  stand_stop_pids "${ctrls[@]}"
  stand_stop_pids "${sims[@]}"
  stand_stop_pids "$xvfb_pid"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

if [ $check -eq 1 ]; then
  export QT_QPA_PLATFORM=offscreen
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: a virtual one on the first free display number.
  Xvfb -displayfd 3 -screen 0 1600x1080x24 3>"$demo/xvfb.display" >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -s "$demo/xvfb.display" ] && break
    sleep 0.1
  done
  if [ ! -s "$demo/xvfb.display" ]; then
    echo "demo: Xvfb did not start (see $logs/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -dc '0-9' < "$demo/xvfb.display")"
  echo "No display found: the programs run on the virtual display $DISPLAY."
fi

for i in "${!ids[@]}"; do
  args=(--port "${ports[$i]}" --speed 60 --seed "${seeds[$i]}")
  if [ "$i" -eq "$running_line" ]; then
    args+=(--order "$running_key" --records "$running_records")
  fi
  "$bin/plcsim" "${args[@]}" >"$logs/plcsim-${ids[$i]}.log" 2>&1 &
  sims+=($!)
done
# Every stand-in must listen before its controller connects.
for i in "${!ids[@]}"; do
  for _ in $(seq 50); do
    grep -q "^listening" "$logs/plcsim-${ids[$i]}.log" 2>/dev/null && break
    kill -0 "${sims[$i]}" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "^listening" "$logs/plcsim-${ids[$i]}.log" 2>/dev/null; then
    echo "demo: PLC stand-in of ${ids[$i]} did not start on port ${ports[$i]}:" >&2
    cat "$logs/plcsim-${ids[$i]}.log" >&2
    exit 1
  fi
done

# One second apart, as the launcher starts them on the stand.
for i in "${!ids[@]}"; do
  [ "$i" -gt 0 ] && sleep 1
  (cd "$app" && exec "$bin/morvik" "${ids[$i]}") >"$logs/morvik-${ids[$i]}.log" 2>&1 &
  ctrls+=($!)
done

# The evaluation beside them: pick an order in "Mess-Nr." to see its records as they arrive.
(cd "$app" && exec "$bin/lumora") >"$logs/lumora.log" 2>&1 &
eval_pid=$!

alive() {  # prints the number of running controllers
  local p n=0
  for p in "${ctrls[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done
  echo $n
}

if [ $check -eq 0 ]; then
  echo "Demo stand running in $app"
  echo "  settings: $app/Config/KELBRAND.INI   logs: $logs"
  echo "  lines: ${ids[*]} (PLC stand-ins on 127.0.0.1:${ports[*]}); ${ids[$running_line]} runs order ${ids[$running_line]}-LAUF"
  echo "  the evaluation (lumora) shows an order picked in \"Mess-Nr.\""
  echo "Ctrl+C (or closing every controller window) ends the demo."
  while [ "$(alive)" -gt 0 ]; do sleep 1; done
  echo "All controllers closed."
  exit 0
fi

# ---- Check: the stand runs a while, then the records must be in the database ----
sleep "$check_seconds"
ok=1
running="$(alive)"
if [ "$running" -ne "${#ids[@]}" ]; then
  echo "demo check: only $running of ${#ids[@]} controllers still run" >&2
  ok=0
fi
if ! kill -0 "$eval_pid" 2>/dev/null; then
  echo "demo check: the evaluation program ended (see $logs/lumora.log)" >&2
  ok=0
fi
cleanup
# The programs save their copies of the settings file over one another: the settings the stand
# was set up with must all still be there.
settings="$(tr -d '\r' < "$app/Config/KELBRAND.INI")"
missing=()
grep -qxF "server name=$db" <<<"$settings" || missing+=("[RERI_DB] server name")
for i in "${!ids[@]}"; do
  section="$(awk -v s="[${ids[$i]}]" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' <<<"$settings")"
  grep -qxF "Port=${ports[$i]}" <<<"$section" || missing+=("[${ids[$i]}] Port")
  grep -qxF "IPAdresse=127.0.0.1" <<<"$section" || missing+=("[${ids[$i]}] IPAdresse")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo check: settings lost in $app/Config/KELBRAND.INI: ${missing[*]}" >&2
  ok=0
fi
count="$(echo "SELECT COUNT(*) FROM MESSDATEN;" | sql | tr -dc '0-9')"
count="${count:-0}"
echo "demo check: $count measurement records in MESSDATEN"
if [ "$count" -lt 1 ]; then
  echo "demo check: no records arrived (logs in $logs)" >&2
  ok=0
fi
if [ $ok -eq 1 ]; then
  echo "demo check: OK"
  exit 0
fi
echo "demo check: FAILED" >&2
exit 1
