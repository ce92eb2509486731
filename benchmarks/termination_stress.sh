#!/usr/bin/env bash
# Termination under load: starts the three programs many times in parallel, each on one shared
# embedded database from an application folder of its own, and sends each SIGTERM after a random
# delay of 0 to STRESS_MAX_DELAY_MS (default 2500), so that the signal meets every stage of the
# start-up: before the program's handler is in place, during the start-up's boxes (they are
# logged, not shown), while the database client loads and sets up its own handlers, and in the
# running program. Each program must then be gone within STRESS_WAIT_S (default 20) seconds.
#
#   benchmarks/termination_stress.sh [ROUNDS [PARALLEL]]     default 20 rounds of 12 programs
#
# With STRESS_DISPLAY=:N the programs run on that X display (e.g. `Xvfb :99`) instead of
# offscreen, as at a stand: Qt then starts threads of its own after the application object (its
# D-Bus connection).
#
# Prints one line per round and the counts at the end:
#   normal     ended with its own exit code (0, or 1 for a start-up the program refused)
#   refused    of those, logged "Verbindung zur Datenbank ... fehlgeschlagen": the database is
#              free throughout, so the refusal was false (the end came into the connect)
#   early      ended by the signal's default action: it came before the program's handler was
#              in place (nothing of the program ran yet that could be lost)
#   lost       still running STRESS_WAIT_S after the signal (the signal was lost or the closing
#              hangs); the process is then killed
#   abnormal   any other end (an abort, a crash)
# Exit 1 when a program was lost, ended abnormally or logged a refusal, or when none was started (ROUNDS or
# PARALLEL 0). Builds nothing: it runs the programs of
# build/release/bin (scripts/build.sh release) or of the folder in RERI_BIN; RERI_BIN=build/asan/bin
# runs the sanitizer build. Every process the script starts is ended by its id.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"
bin="$stand_bin"
rounds="${1:-20}"
parallel="${2:-12}"
max_delay="${STRESS_MAX_DELAY_MS:-2500}"
wait_s="${STRESS_WAIT_S:-20}"
display="${STRESS_DISPLAY:-}"
if [ -n "$display" ]; then
  platform=(QT_QPA_PLATFORM=xcb DISPLAY="$display")
else
  platform=(QT_QPA_PLATFORM=offscreen)
fi
case "$rounds$parallel$max_delay$wait_s" in
  ''|*[!0-9]*) echo "termination_stress: ROUNDS, PARALLEL, STRESS_MAX_DELAY_MS and STRESS_WAIT_S are whole numbers" >&2; exit 2 ;;
esac
for p in morvik lumora perivane; do
  [ -x "$bin/$p" ] || { echo "termination_stress: $bin/$p is missing; run scripts/build.sh release first" >&2; exit 2; }
done

tmp="$(mktemp -d)"
pids=()
cleanup() {
  stand_stop_pids "${pids[@]}"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stand_firebird_env "$tmp/setup" || exit 2
"$here/scripts/create-db.sh" "$tmp/reri.fdb" >/dev/null
programs=("morvik RERI22_1" "lumora" "perivane")

normal=0 refused=0 early=0 lost=0 abnormal=0
for round in $(seq "$rounds"); do
  pids=()
  for i in $(seq "$parallel"); do
    app="$tmp/r$round/p$i/soft/stand"
    mkdir -p "$app/Config" "$tmp/r$round/p$i/run"
    chmod 700 "$tmp/r$round/p$i/run"
    printf '[RERI_DB]\r\nserver name=%s\r\n[PROGRAMM]\r\nAutostart_Strang=0\r\n[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n' \
      "$tmp/reri.fdb" > "$app/Config/KELBRAND.INI"
    read -r -a cmd <<<"${programs[$(( (round + i) % 3 ))]}"
    (cd "$app" && exec env "${platform[@]}" RERI_RUNTIME_DIR="$tmp/r$round/p$i/run" \
       RERI_MESSAGE_LOG="$tmp/r$round/p$i/messages.log" "$bin/${cmd[0]}" "${cmd[@]:1}" >/dev/null 2>&1) &
    pids+=($!)
  done
  # Each gets its signal at its own moment.
  for p in "${pids[@]}"; do
    ms=$(( (RANDOM * 32768 + RANDOM) % (max_delay + 1) ))
    ( sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"; kill -TERM "$p" 2>/dev/null || true ) &
  done
  wait_until=$((SECONDS + wait_s + max_delay / 1000 + 2))
  r_normal=0 r_refused=0 r_early=0 r_lost=0 r_abnormal=0
  for i in $(seq "$parallel"); do
    p="${pids[$((i - 1))]}"
    while kill -0 "$p" 2>/dev/null && [ "$SECONDS" -lt "$wait_until" ]; do sleep 0.1; done
    if kill -0 "$p" 2>/dev/null; then
      r_lost=$((r_lost + 1))
      kill -KILL "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
      continue
    fi
    set +e; wait "$p"; code=$?; set -e
    case "$code" in
      0|1)
        r_normal=$((r_normal + 1))
        if grep -rqa "Verbindung zur Datenbank .* fehlgeschlagen" "$tmp/r$round/p$i/soft" 2>/dev/null; then
          r_refused=$((r_refused + 1))
          echo "  process $p: $(grep -rha "Verbindung zur Datenbank .* fehlgeschlagen" "$tmp/r$round/p$i/soft" | head -1 | tr -d '\r')"
        fi ;;
      143) r_early=$((r_early + 1)) ;;
      *) r_abnormal=$((r_abnormal + 1)); echo "  process $p ended with $code" ;;
    esac
  done
  wait 2>/dev/null || true
  pids=()
  echo "round $round: normal $r_normal (refused $r_refused), early $r_early, lost $r_lost, abnormal $r_abnormal"
  normal=$((normal + r_normal)) refused=$((refused + r_refused)) early=$((early + r_early)) lost=$((lost + r_lost))
  abnormal=$((abnormal + r_abnormal))
done
total=$((normal + early + lost + abnormal))
echo "programs $total: normal $normal (refused $refused), early $early, lost $lost, abnormal $abnormal"
if [ "$total" -eq 0 ]; then
  echo "termination_stress: no program was started: nothing was measured" >&2
  exit 1
fi
[ "$lost" -eq 0 ] && [ "$abnormal" -eq 0 ] && [ "$refused" -eq 0 ]
