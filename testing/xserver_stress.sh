#!/usr/bin/env bash
# Runs the tests that start a private X server (and the programs on it) again and again, several at once,
# while X servers of other programs start and end beside them on the lowest free displays (as
# Xvfb -displayfd picks them), one of them in a network namespace of its own, and counts the
# failed runs.
# Usage: testing/xserver_stress.sh [BUILD_DIR] [ROUNDS] [AT_ONCE]   (default build/release 50 8)
# Run it inside the loopback-only namespace. Each failed run's output stays in the work folder.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/release}" && pwd)"
rounds="${2:-50}"
at_once="${3:-8}"
work="$(mktemp -d)"
export QT_QPA_PLATFORM=offscreen

# Every test that starts an X server of its own (testing/xserver.h), by binary.
runs=(
  "morvik/morvik_tests:MorvikOnXTest.*"
  "lumora/lumora_tests:LumoraOnXTest.*"
  "perivane/perivane_tests:PerivaneOnXTest.*"
  "library/zklib_tests:XServerTest.*:ProgramStartTest.TerminationSignalDuringAStartUpBoxEndsEachProgram"
)

netns=no
unshare --net true 2>/dev/null && netns=yes

# Other X servers, started and ended beside the tests on the displays everybody else meets at.
others() {
  local pids=() i fd
  while [ ! -e "$work/stop" ]; do
    for i in 1 2 3; do
      exec {fd}>"$work/other.display"
      # One of them in a network namespace of its own, where the tests' abstract sockets are not
      # seen (where no namespace can be made, beside them as the others).
      if [ "$i" -eq 2 ] && [ "$netns" = yes ]; then
        unshare --net Xvfb -displayfd "$fd" -nolisten tcp -screen 0 640x480x24 2>/dev/null &
      else
        Xvfb -displayfd "$fd" -nolisten tcp -screen 0 640x480x24 2>/dev/null &
      fi
      pids+=($!)
      exec {fd}>&-
    done
    sleep 0.$((RANDOM % 5 + 1))
    for i in "${pids[@]}"; do kill "$i" 2>/dev/null; done
    for i in "${pids[@]}"; do wait "$i" 2>/dev/null; done
    pids=()
  done
}
others &
others_pid=$!

failed=0
noted=0
total=0
jobs_running=0
declare -A pid_log
# Waits for one run to end and counts it; a passed run's output goes.
one_ended() {
  local done_pid status
  wait -n -p done_pid
  status=$?
  jobs_running=$((jobs_running - 1))
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "FAILED: ${pid_log[$done_pid]}"
  elif grep -q '^\[  SKIPPED \]' "${pid_log[$done_pid]}"; then
    # This machine runs X servers: a test that skipped did not test what it is for.
    failed=$((failed + 1))
    echo "SKIPPED (counted as failed): ${pid_log[$done_pid]}"
  elif grep -q '^\[   NOTE   \]' "${pid_log[$done_pid]}"; then
    noted=$((noted + 1))
    echo "noted: $(grep -A3 '^\[   NOTE   \]' "${pid_log[$done_pid]}" | tr '\n' ' ')"
    rm -f "${pid_log[$done_pid]}"
  else
    rm -f "${pid_log[$done_pid]}"
  fi
}
for ((r = 1; r <= rounds; r++)); do
  for spec in "${runs[@]}"; do
    bin="$build/${spec%%:*}"
    filter="${spec#*:}"
    log="$work/run-$r-$(basename "$bin").log"
    (cd "$(dirname "$bin")" && exec "$bin" --gtest_filter="$filter" >"$log" 2>&1) &
    pid_log[$!]="$log"
    total=$((total + 1))
    jobs_running=$((jobs_running + 1))
    [ "$jobs_running" -ge "$at_once" ] && one_ended
  done
done
while [ "$jobs_running" -gt 0 ]; do one_ended; done
touch "$work/stop"
wait "$others_pid"
if [ "$failed" -eq 0 ]; then
  rm -rf "$work"
  echo "xserver stress: $total runs of the X tests, $rounds rounds, $at_once at once, beside other X servers: 0 failed ($noted passed with a note)"
else
  echo "xserver stress: $total runs of the X tests, $rounds rounds, $at_once at once, beside other X servers: $failed failed or skipped (their output in $work), $noted passed with a note"
  exit 1
fi
