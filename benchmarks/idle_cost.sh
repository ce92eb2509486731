#!/usr/bin/env bash
# Idle cost of one controller: Morvik connected to a PLC stand-in that runs an order at real
# speed (no new record within the run), status every 5 s. After the link is up, Morvik's CPU
# time (utime + stime of /proc/PID/stat) is read over 60 s, then its resident memory.
#
#   benchmarks/idle_cost.sh          prints "cpu: X % of one core over 60 s" and "rss: N MB";
#                                    exit 1 when CPU >= 1 % or RSS >= 80 MB
#
# Builds nothing: it runs build/release/bin/{morvik,plcsim} (scripts/build.sh release), or the
# programs of the folder in RERI_BIN. Everything runs in a temporary folder on 127.0.0.1; every
# process the script starts is ended by its id.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"
bin="$(cd "${RERI_BIN:-$here/build/release/bin}" 2>/dev/null && pwd)" || bin="${RERI_BIN:-$here/build/release/bin}"
seconds="${IDLE_SECONDS:-60}"
cpu_limit=1
rss_limit=80
line=RERI21
records=3

stand_bench_setup RERI_IDLE.FDB IDLE-1

# ---- The stand-in on a free port; its port goes into the line's section before Morvik starts ----
stand_start_plcsim --speed 1 --seed 7 --order "$key" --records "$records" --verbose

{
  printf '[%s]\r\n' "$line"
  printf 'IPAdresse=127.0.0.1\r\n'
  printf 'Port=%s\r\n' "$port"
  printf 'StatusFrequenz=5000\r\n'
  printf '[RERI_DB]\r\n'
  printf 'server name=%s\r\n' "$db"
} > "$app/Config/KELBRAND.INI"

(cd "$app" && QT_QPA_PLATFORM=offscreen exec "$bin/morvik" "$line") >"$tmp/morvik.log" 2>&1 &
ctrl_pid=$!

# Connected: the stand-in has received the first status telegram.
for _ in $(seq 150); do
  grep -q '^<- Z;' "$tmp/plcsim.trace" && break
  kill -0 "$ctrl_pid" 2>/dev/null || fail "morvik ended early: $(cat "$tmp/morvik.log")"
  sleep 0.1
done
grep -q '^<- Z;' "$tmp/plcsim.trace" || fail "morvik did not poll the stand-in within 15 s"
sleep 2

ticks="$(getconf CLK_TCK)"
cpu_ticks() {  # utime + stime of a pid; the fields after the command name in ( )
  local s
  s="$(cat "/proc/$1/stat")"
  s="${s##*) }"
  awk '{ print $12 + $13 }' <<<"$s"
}
t0="$(date +%s.%N)"
c0="$(cpu_ticks "$ctrl_pid")"
sleep "$seconds"
c1="$(cpu_ticks "$ctrl_pid")"
t1="$(date +%s.%N)"
rss_kb="$(awk '/^VmRSS:/ { print $2 }' "/proc/$ctrl_pid/status")"
kill -0 "$ctrl_pid" 2>/dev/null || fail "morvik ended during the measurement"
polls="$(grep -c '^<- Z;' "$tmp/plcsim.trace" || true)"
fetched="$(grep -c '^<- D' "$tmp/plcsim.trace" || true)"

cpu="$(awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", c / hz / (b - a) * 100 }')"
rss="$(awk -v k="$rss_kb" 'BEGIN { printf "%.0f", k / 1024 }')"
echo "cpu: $cpu % of one core over $seconds s"
echo "rss: $rss MB"
echo "(link: $polls status polls, $fetched record fetches of $records stored records)"

rc=0
if awk -v c="$cpu" -v l="$cpu_limit" 'BEGIN { exit !(c >= l) }'; then
  echo "idle_cost: CPU above the limit of $cpu_limit %" >&2
  rc=1
fi
if [ "$rss" -ge "$rss_limit" ]; then
  echo "idle_cost: RSS above the limit of $rss_limit MB" >&2
  rc=1
fi
exit $rc
