#!/usr/bin/env bash
# The long fault run of the record road: Morvik against a PLC stand-in that drops, delays
# (beyond the link's timeout) and splits replies and closes the connection, also in the middle
# of a reply, with a fixed seed,
# for a number of minutes; the stand-in stores a record every 4 s (Morvik fetches at most one
# record per two cycle ticks, so it can catch up a backlog). Then Morvik is given time to
# catch up with the count the stand-in last reported, both are ended, and MESSDATEN is compared
# with the stand-in: every record from 1 on exactly once, without gaps, each with the time stamp
# and first temperature of the stand-in's reply for its number, and the order's progress equal
# to the last record.
#
#   benchmarks/fault_run.sh [MINUTES]     default 5; FAULT_SEED (default 4711) picks the run
#
# Builds nothing: it runs build/release/bin/{morvik,plcsim} (scripts/build.sh release), or the
# programs of the folder in RERI_BIN. Everything runs in a temporary folder on 127.0.0.1 (kept
# with its logs when the run fails); every process the script starts is ended by its id.
# Exit 0 when the database holds the stand-in's records, 1 when not, 2 when the set-up failed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"
bin="$stand_bin"
minutes="${1:-5}"
seed="${FAULT_SEED:-4711}"
line=RERI21
backlog=20            # records the stand-in holds already when Morvik connects
catch_up_seconds=120
case "$minutes" in
  ''|*[!0-9.]*) echo "usage: $0 [MINUTES]" >&2; exit 2 ;;
esac

stand_bench_setup RERI_FAULT.FDB FAULT-1

# ---- The stand-in: 150 simulated seconds per second, a record every 10 simulated minutes ----
stand_start_plcsim --speed 150 --seed "$seed" --order "$key" --records "$backlog" --verbose \
  --drop 0.03 --delay 0.03:700 --split 0.1:80 --close 0.006 --cut 0.01

# The line's section points at the stand-in before Morvik starts.
{
  printf '[%s]\r\n' "$line"
  printf 'IPAdresse=127.0.0.1\r\n'
  printf 'Port=%s\r\n' "$port"
  printf 'StatusFrequenz=800\r\n'
  printf 'Timeout=500\r\n'
  printf '[RERI_DB]\r\n'
  printf 'server name=%s\r\n' "$db"
} > "$app/Config/KELBRAND.INI"

(cd "$app" && QT_QPA_PLATFORM=offscreen exec "$bin/morvik" "$line") >"$tmp/morvik.log" 2>&1 &
ctrl_pid=$!

# The count of the stand-in's last status reply (field 8 after the letter).
reported() { sed -n 's/^-> Z//p' "$tmp/plcsim.trace" | tail -n 1 | cut -d, -f8 | tr -dc '0-9'; }
stored() { echo "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = $key;" | sql | tr -dc '0-9'; }

end=$(( $(date +%s) + $(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }') ))
echo "fault run: $minutes min, seed $seed, stand-in on 127.0.0.1:$port, logs in $tmp"
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$ctrl_pid" 2>/dev/null || { keep=1; echo "fault_run: morvik ended during the run" >&2; exit 1; }
  kill -0 "$sim_pid" 2>/dev/null || fail "plcsim ended during the run"
  sleep 5
done

# Catch-up: Morvik has stored every record of the count the stand-in last reported.
caught=""
limit=$(( $(date +%s) + catch_up_seconds ))
while [ "$(date +%s)" -lt "$limit" ]; do
  c="$(reported)"
  m="$(stored)"
  if [ -n "$c" ] && [ -n "$m" ] && [ "$m" -ge "$c" ]; then caught="$c"; break; fi
  sleep 1
done
morvik_alive=1
kill -0 "$ctrl_pid" 2>/dev/null || morvik_alive=0
stand_stop_pids "$ctrl_pid"; ctrl_pid=""
stand_stop_pids "$sim_pid"; sim_pid=""

# ---- The comparison ----
last_count="$(reported)"
telegrams="$(grep -c '^<- ' "$tmp/plcsim.trace" || true)"
replies="$(grep -c '^-> ' "$tmp/plcsim.trace" || true)"
# Number, time stamp and first temperature (tenths) of every record reply the stand-in sent.
sed -n 's/^-> D\([0-9][0-9]*\),\([0-9]\{14\}\),[^,]*,[^,]*,[^,]*,\(-\{0,1\}[0-9]*\),.*/\1 \2 \3/p' "$tmp/plcsim.trace" \
  | sort -n -u > "$tmp/sent.txt"
echo "SELECT SATZNR, ZEITPUNKT, T_01 FROM MESSDATEN WHERE AUFTRAGKEY = $key ORDER BY SATZNR;" | sql \
  | awk 'NF >= 4 { d = $2 $3; gsub(/[^0-9]/, "", d); print $1, substr(d, 1, 14), $4 }' > "$tmp/rows.txt"
progress="$(echo "SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = $key;" | sql | tr -dc '0-9')"
rows="$(wc -l < "$tmp/rows.txt")"

problems=0
problem() { echo "fault_run: $*" >&2; problems=$((problems + 1)); }
[ "$morvik_alive" -eq 1 ] || problem "morvik did not run to the end"
[ -n "$caught" ] || problem "morvik did not catch up with the stand-in's count ($(reported)) within $catch_up_seconds s"
# Each number once and without gaps: row i holds record i.
gap="$(awk '$1 != NR { print "row " NR " holds record " $1; exit }' "$tmp/rows.txt")"
[ -z "$gap" ] || problem "records out of order or missing: $gap"
if [ -n "$caught" ] && [ "$rows" -lt "$caught" ]; then problem "$rows rows, the stand-in reported $caught"; fi
[ "${progress:-0}" -eq "$rows" ] || problem "the order's progress is ${progress:-none}, the table holds $rows rows"
# Every row carries the values of the stand-in's reply for its number.
mismatch="$(awk 'NR == FNR { stamp[$1] = $2; temp[$1] = $3; next }
  !($1 in stamp) { print "record " $1 " was never sent"; exit }
  $2 != stamp[$1] || sprintf("%.1f", $3) != sprintf("%.1f", temp[$1] / 10) {
    print "record " $1 ": stored " $2 " " $3 ", sent " stamp[$1] " " temp[$1] / 10; exit }' \
  "$tmp/sent.txt" "$tmp/rows.txt")"
[ -z "$mismatch" ] || problem "$mismatch"

echo "stand-in: $last_count records stored (last status reply); $telegrams telegrams, $replies replies ($((telegrams - replies)) dropped or closed)"
echo "database: $rows rows, record 1 to $rows, order progress ${progress:-none}; caught up with ${caught:-?}"
if [ "$problems" -eq 0 ]; then
  echo "fault run: OK"
  exit 0
fi
keep=1
echo "fault run: FAILED" >&2
exit 1
