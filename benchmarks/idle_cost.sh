#!/usr/bin/env bash
# Idle cost of one controller: Morvik connected to a PLC stand-in that runs an order at real
# speed (no new record within the run), status every 5 s. After the link is up, Morvik's CPU
# time (utime + stime of /proc/PID/stat) is read over 60 s, then its resident memory.
#
#   benchmarks/idle_cost.sh          prints "cpu: X % of one core over 60 s" and "rss: N MB";
#                                    exit 1 when CPU >= 1 % or RSS >= 80 MB, or when no status
#                                    poll reached the stand-in within the window (nothing measured)
#   benchmarks/idle_cost.sh --long   the same controller over weeks in small: status every 2 s
#                                    for IDLE_MINUTES (default 120), its resident size printed
#                                    every IDLE_STEP_MINUTES (default 10); then the CPU share of
#                                    the whole run. Exit 1 when CPU >= 1 %, RSS >= 80 MB at any
#                                    sample, or RSS grew by 2 MB or more over the second half
#                                    (the size has not levelled off).
#   --armed (with or without --long) the PLC holds no order, and a start of the stand's order is
#                                    armed IDLE_ARMED_DAYS (default 6) days ahead before the
#                                    measurement, so the date and time edits blink at every
#                                    start-stop tick (every 10 s) throughout: the controller is
#                                    bench_armed_start, Morvik's window with the operator's
#                                    clicks that arm the start.
#   IDLE_DISPLAY=:N ...              the controller on that X display instead of offscreen.
#   IDLE_BLINKS=N ... --armed        the blinking in fast motion: once armed, the controller
#                                    drives N start-stop ticks at once, its two edits painted
#                                    after each, and prints its resident size before, every
#                                    N/10 ticks and after (no CPU figure, no limits).
#
# Builds nothing: it runs build/release/bin/{morvik,plcsim,bench_armed_start} (scripts/build.sh
# release), or the programs of the folder in RERI_BIN. Everything runs in a temporary folder on 127.0.0.1; every
# process the script starts is ended by its id.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"
bin="$stand_bin"
seconds="${IDLE_SECONDS:-60}"
long=0
armed=0
status_ms=5000
for a in "$@"; do
  case "$a" in
    --long) long=1 ;;
    --armed) armed=1 ;;
    *) echo "usage: $0 [--long] [--armed]" >&2; exit 2 ;;
  esac
done
if [ "$long" -eq 1 ]; then
  status_ms=2000
  minutes="${IDLE_MINUTES:-120}"
  step="${IDLE_STEP_MINUTES:-10}"
  case "$minutes$step" in
    ''|*[!0-9]*) echo "idle_cost: IDLE_MINUTES and IDLE_STEP_MINUTES are whole minutes" >&2; exit 2 ;;
  esac
  if [ "$step" -eq 0 ] || [ "$minutes" -lt "$step" ]; then
    echo "idle_cost: 0 < IDLE_STEP_MINUTES <= IDLE_MINUTES" >&2
    exit 2
  fi
  seconds=$((minutes * 60))
fi
armed_days="${IDLE_ARMED_DAYS:-6}"
case "$armed_days" in
  [1-7]) ;;  # a start is taken within the coming seven days
  *) echo "idle_cost: IDLE_ARMED_DAYS is a whole number of days from 1 to 7" >&2; exit 2 ;;
esac
blinks="${IDLE_BLINKS:-}"
case "$blinks" in
  '') ;;
  *[!0-9]*|0) echo "idle_cost: IDLE_BLINKS is a number of ticks above 0" >&2; exit 2 ;;
  *)
    if [ "$armed" -eq 0 ] || [ "$long" -eq 1 ]; then
      echo "idle_cost: IDLE_BLINKS goes with --armed alone" >&2
      exit 2
    fi ;;
esac
if [ "$armed" -eq 1 ] && [ ! -x "$bin/bench_armed_start" ]; then
  echo "idle_cost: $bin/bench_armed_start is missing; this script builds nothing: run scripts/build.sh release first" >&2
  exit 2
fi
growth_limit_kb=2048
cpu_limit=1
rss_limit=80
line=RERI21
records=3

order=IDLE-1
stand_bench_setup RERI_IDLE.FDB "$order"

# ---- The stand-in on a free port; its port goes into the line's section before Morvik starts ----
# Armed: the PLC holds no order, so the stand's order can be started.
if [ "$armed" -eq 1 ]; then
  stand_start_plcsim --speed 1 --seed 7 --verbose
else
  stand_start_plcsim --speed 1 --seed 7 --order "$key" --records "$records" --verbose
fi

{
  printf '[%s]\r\n' "$line"
  printf 'IPAdresse=127.0.0.1\r\n'
  printf 'Port=%s\r\n' "$port"
  printf 'StatusFrequenz=%s\r\n' "$status_ms"
  printf '[RERI_DB]\r\n'
  printf 'server name=%s\r\n' "$db"
} > "$app/Config/KELBRAND.INI"

# Offscreen, or on the X display in IDLE_DISPLAY (a running X server, e.g. Xvfb :99).
qpa=offscreen
if [ -n "${IDLE_DISPLAY:-}" ]; then
  qpa=xcb
  export DISPLAY="$IDLE_DISPLAY"
fi
if [ -n "$blinks" ]; then
  rc=0
  (cd "$app" && QT_QPA_PLATFORM="$qpa" exec "$bin/bench_armed_start" "$line" --order "$order" --days "$armed_days" \
    --blinks "$blinks") || rc=$?
  exit $rc
elif [ "$armed" -eq 1 ]; then
  (cd "$app" && QT_QPA_PLATFORM="$qpa" exec "$bin/bench_armed_start" "$line" --order "$order" --days "$armed_days") \
    >"$tmp/morvik.log" 2>&1 &
else
  (cd "$app" && QT_QPA_PLATFORM="$qpa" exec "$bin/morvik" "$line") >"$tmp/morvik.log" 2>&1 &
fi
ctrl_pid=$!

# Waits up to the given seconds for a line of the file that matches the pattern, while the
# controller runs.
await_line() {  # pattern file seconds what
  for _ in $(seq $(($3 * 10))); do
    grep -q "$1" "$2" && return 0
    kill -0 "$ctrl_pid" 2>/dev/null || fail "morvik ended before $4: $(cat "$tmp/morvik.log")"
    sleep 0.1
  done
  grep -q "$1" "$2" || fail "no $4 within $3 s"
}
# Connected: the stand-in has received the first status telegram.
await_line '^<- Z;' "$tmp/plcsim.trace" 15 "status poll of the stand-in"
if [ "$armed" -eq 1 ]; then
  await_line '^armed: ' "$tmp/morvik.log" 40 "armed start"
  echo "$(grep -m1 '^armed: ' "$tmp/morvik.log") ($armed_days days ahead)"
fi
sleep 2

ticks="$(getconf CLK_TCK)"
cpu_ticks() {  # utime + stime of a pid; the fields after the command name in ( )
  local s
  s="$(cat "/proc/$1/stat")"
  s="${s##*) }"
  awk '{ print $12 + $13 }' <<<"$s"
}
rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
status_polls() { grep -c '^<- Z;' "$tmp/plcsim.trace" || true; }
t0="$(date +%s.%N)"
c0="$(cpu_ticks "$ctrl_pid")"
p0="$(status_polls)"
rc=0
if [ "$long" -eq 1 ]; then
  # A sample every step: minutes since the start of the measurement, resident size.
  echo "rss at 0 min: $(awk -v k="$(rss_of "$ctrl_pid")" 'BEGIN { printf "%.1f", k / 1024 }') MB"
  samples=()
  for ((m = step; m <= minutes; m += step)); do
    sleep $((step * 60))
    kill -0 "$ctrl_pid" 2>/dev/null || fail "morvik ended during the measurement"
    k="$(rss_of "$ctrl_pid")"
    samples+=("$m $k")
    echo "rss at $m min: $(awk -v k="$k" 'BEGIN { printf "%.1f", k / 1024 }') MB"
  done
  # Level: the size at the end against the sample nearest to half the run.
  half=$(( (${#samples[@]} - 1) / 2 ))
  read -r half_m half_kb <<<"${samples[$half]}"
  read -r _ end_kb <<<"${samples[-1]}"
  grown=$((end_kb - half_kb))
  echo "growth from $half_m to $minutes min: $grown kB"
  if [ ${#samples[@]} -ge 2 ] && [ "$grown" -ge "$growth_limit_kb" ]; then
    echo "idle_cost: the resident size grew by $grown kB over the second half (limit $growth_limit_kb kB)" >&2
    rc=1
  fi
  for s in "${samples[@]}"; do
    read -r m k <<<"$s"
    if [ "$k" -ge $((rss_limit * 1024)) ]; then
      echo "idle_cost: RSS above the limit of $rss_limit MB at $m min" >&2
      rc=1
    fi
  done
else
  sleep "$seconds"
fi
c1="$(cpu_ticks "$ctrl_pid")"
t1="$(date +%s.%N)"
rss_kb="$(rss_of "$ctrl_pid")"
kill -0 "$ctrl_pid" 2>/dev/null || fail "morvik ended during the measurement"
polls="$(status_polls)"
fetched="$(grep -c '^<- D' "$tmp/plcsim.trace" || true)"

cpu="$(awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", c / hz / (b - a) * 100 }')"
rss="$(awk -v k="$rss_kb" 'BEGIN { printf "%.0f", k / 1024 }')"
echo "cpu: $cpu % of one core over $seconds s"
echo "rss: $rss MB"
if [ "$armed" -eq 1 ]; then
  echo "(link: $polls status polls, $((polls - p0)) of them in the window; start armed throughout)"
else
  echo "(link: $polls status polls, $((polls - p0)) of them in the window, $fetched record fetches of $records stored records)"
fi

# A controller that polled nothing in the window measured no idle cost of a working line.
if [ "$((polls - p0))" -eq 0 ]; then
  echo "idle_cost: no status poll reached the stand-in during the $seconds s: nothing was measured" >&2
  rc=1
fi
if awk -v c="$cpu" -v l="$cpu_limit" 'BEGIN { exit !(c >= l) }'; then
  echo "idle_cost: CPU above the limit of $cpu_limit %" >&2
  rc=1
fi
if [ "$rss" -ge "$rss_limit" ]; then
  echo "idle_cost: RSS above the limit of $rss_limit MB" >&2
  rc=1
fi
exit $rc
