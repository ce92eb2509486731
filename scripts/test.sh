#!/usr/bin/env bash
# Installs what the suite needs, builds it twice (release, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all tests of both builds, the demo's own checks and a
# short fuzzing run. The tests run in a network namespace of their own with loopback only (see
# scripts/lib/loopback.sh); installing and building stay outside it, since they need the
# package registry.
#
# Counting: a test passes when it ran and passed; a test that skipped itself is counted as
# skipped, never as passed, and the closing summary lists each with its reason. A skip fails the
# run unless this machine lacks what the test needs (Xvfb, a network namespace, the switch
# between Unix accounts), which the summary names as well.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
# shellcheck source=scripts/lib/loopback.sh
. "$here/scripts/lib/loopback.sh"
# shellcheck source=scripts/lib/accounts.sh
. "$here/scripts/lib/accounts.sh"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
# ctest runs at least 4 tests at once: most of a test's time is spent waiting for a program, the
# database or the PLC stand-in, so that 2 cores carry 4 tests.
ctest_jobs=$(( jobs < 4 ? 4 : jobs ))
started_at=$SECONDS
status=0
passed=0
failed=0
failures=""
declare -A skip_reason=() skip_where=()

# How long a stage took, for the log ("12 min 5 s").
took() { local s=$((SECONDS - $1)); echo "$((s / 60)) min $((s % 60)) s"; }

# ---- What this machine offers the tests that need more than a build ----
have_x=yes
for t in Xvfb xwininfo xprop; do command -v "$t" >/dev/null || have_x=no; done
# Whether a skip with this reason is excused: the machine lacks what the test needs.
skip_excused() {  # reason
  case "$1" in
    *"Xvfb is not installed"* | *"xwininfo is not installed"* | *"xprop is not installed"*)
      [ "$have_x" = no ] ;;
    *"no network namespace can be made here"*)
      [ ${#LOOPBACK[@]} -eq 0 ] ;;
    *"NO ACCOUNT SWITCH"* | *"NO PRIVATE MOUNT NAMESPACE"* | *"the tests do not run as root"* | \
      *"there is no group firebird"*)
      [ -n "$ACCOUNTS_REASON" ] ;;
    *) return 1 ;;
  esac
}
# Notes a skipped test (each name once, with every run it skipped in).
note_skip() {  # name reason where
  if [ -z "${skip_reason[$1]+set}" ]; then
    skip_reason[$1]="$2"
    skip_where[$1]="$3"
  else
    case "${skip_where[$1]}" in *"$3"*) ;; *) skip_where[$1]+=", $3" ;; esac
  fi
}
# Notes the skips that a test binary's output names.
note_skips_in_log() {  # log where
  local kind name reason
  while IFS=$'\t' read -r kind name reason; do
    [ "$kind" = skipped ] && note_skip "$name" "$reason" "$2"
  done < <(python3 "$here/scripts/lib/test_results.py" gtest "$1")
}

# Runs ctest on one build and adds its counts to the totals (from ctest's JUnit file: what ran
# and passed, what failed, what skipped itself and why).
run_ctest() {  # what ctest-arguments...
  local what="$1" junit kind name why
  shift
  junit="$(mktemp --suffix=.xml)"
  "${LOOPBACK[@]}" ctest "$@" --output-junit "$junit" 2>&1 || status=1
  if [ ! -s "$junit" ]; then
    status=1
    failed=$((failed + 1))
    failures+="  ctest of the $what wrote no results"$'\n'
    rm -f "$junit"
    return
  fi
  while IFS=$'\t' read -r kind name why; do
    case "$kind" in
      passed) passed=$((passed + name)) ;;
      failed)
        failed=$((failed + 1))
        status=1
        failures+="  $name ($what: $why)"$'\n' ;;
      skipped) note_skip "$name" "$why" "$what" ;;
    esac
  done < <(python3 "$here/scripts/lib/test_results.py" junit "$junit")
  rm -f "$junit"
}

# Jobs that run side by side: each is a test binary run whole (or one part of it) or a script,
# and each counts as one test. They wait on programs, the database and the PLC stand-in far more
# than they compute (a whole run of the database tests takes about a third of its time in CPU):
# 8 at once, 6 on a machine of fewer than 4 cores.
pool_slots=$(( jobs < 4 ? 6 : 8 ))
declare -A pool_label=() pool_where=() pool_log=()
pool_running=0
pool_wait_one() {
  local done_pid rc=0
  # Only the pool's own jobs (not the readers of the results, which run as children too).
  wait -n -p done_pid "${!pool_label[@]}" || rc=$?
  pool_running=$((pool_running - 1))
  local label="${pool_label[$done_pid]}" log="${pool_log[$done_pid]}" where="${pool_where[$done_pid]}" secs
  unset "pool_label[$done_pid]" "pool_where[$done_pid]" "pool_log[$done_pid]"
  secs="$(cat "$log.seconds" 2>/dev/null || echo '?')"
  rm -f "$log.seconds"
  note_skips_in_log "$log" "$where"
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "$label: passed in $secs s ($(grep -E '^\[  PASSED  \]|^test-demo: OK' "$log" | tail -n 1))"
  else
    failed=$((failed + 1))
    status=1
    [ "$rc" -eq 124 ] && label+=" (timed out)"
    failures+="  $label (log: ${log#"$here"/})"$'\n'
    echo "$label: FAILED after $secs s (exit status $rc)"
    grep -E '^\[  FAILED  \]|Failure$|FAILED' "$log" | head -n 40 || tail -n 40 "$log"
  fi
}
pool_start() {  # label where-a-skip-is-noted log command...
  local label="$1" where="$2" log="$3"
  shift 3
  [ "$pool_running" -lt "$pool_slots" ] || pool_wait_one
  # The job notes how long it took (it may be reaped later).
  (
    t0=$SECONDS
    rc=0
    "$@" >"$log" 2>&1 || rc=$?
    echo "$((SECONDS - t0))" >"$log.seconds"
    exit "$rc"
  ) &
  pool_label[$!]="$label"
  pool_where[$!]="$where"
  pool_log[$!]="$log"
  pool_running=$((pool_running + 1))
}
pool_drain() { while [ "$pool_running" -gt 0 ]; do pool_wait_one; done; }

# One run of a test binary whole, in the binary's folder and the loopback namespace.
# shellcheck disable=SC2317  # run through pool_start
whole() {  # seconds binary flags...
  local limit="$1" bin="$2"
  shift 2
  cd "$(dirname "$bin")" && "${LOOPBACK[@]}" timeout "$limit" "$bin" "$@"
}
# Half of a binary's tests as a filter: every second test from the first (0) or the second (1).
# (A filter rather than GoogleTest's shard variables: a test that runs itself again in a process
# of its own passes its filter on, the variables would reach that process too and leave it
# nothing to run.)
half_filter() {  # binary 0|1
  (cd "$(dirname "$1")" && "${LOOPBACK[@]}" "$1" --gtest_list_tests 2>/dev/null) | awk -v half="$2" '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { if (n++ % 2 == half) { printf "%s%s%s", sep, suite, $1; sep = ":" } }' || true
}

t=$SECONDS
"$here/scripts/build.sh" release
echo "== release build: $(took $t)"
loopback_setup
accounts_check

# Time limits leave room for a machine of 2 cores at load: a limit is a bound for a hang, not
# the time a test should take.
t=$SECONDS
echo "== tests (release build, $ctest_jobs at once)"
run_ctest "release build" --test-dir "$here/build/release" -j "$ctest_jobs" --output-on-failure --timeout 900
echo "== tests (release build): $(took $t)"

# Then each test binary of the release build whole, in one process (ctest runs every test in a
# process of its own), side by side with the demo's own checks:
# - in a shuffled order: a test that depends on what ran before it, or leaves something open
#   behind it, fails (two orders, the same in every run; RERI_SHUFFLE_SEEDS="<n> ..." takes
#   others);
# - repeated: a test that changes what the next round of the same test finds (a table, a hook, a
#   box left standing) fails when the binary runs its tests again in the same process. The
#   binaries that take longest repeat their tests in two halves (every second test) side by
#   side, each half in one process, so that no single run holds up the rest.
seeds="${RERI_SHUFFLE_SEEDS:-8 31}"
repeat="${RERI_REPEAT:-2}"
whole_limit=2400
split_bins="${RERI_SPLIT_BINARIES:-morvik_tests perivane_tests reridb_tests}"
t=$SECONDS
echo "== each test binary whole (release build: shuffled with seeds $seeds, repeated $repeat times)" \
  "and the demo's checks, $pool_slots at once"
bins=()
# The longest first, so that the others run beside them.
for name in $split_bins lumora_tests zklib_tests plcsim_tests tools_tests; do
  for bin in "$here"/build/release/*/"$name"; do
    case " ${bins[*]} " in *" $bin "*) ;; *) [ -x "$bin" ] && bins+=("$bin") ;; esac
  done
done
for bin in "$here"/build/release/*/*_tests; do
  [ -x "$bin" ] || continue
  case " ${bins[*]} " in *" $bin "*) ;; *) bins+=("$bin") ;; esac
done
logs="$here/build/release"
for bin in "${bins[@]}"; do
  name="$(basename "$bin")"
  for seed in $seeds; do
    pool_start "$name whole, shuffled with seed $seed" "$name whole" "$logs/$name.whole-$seed.log" \
      whole "$whole_limit" "$bin" --gtest_shuffle --gtest_random_seed="$seed"
  done
  halves=()
  if [[ " $split_bins " == *" $name "* ]]; then
    halves=("$(half_filter "$bin" 0)" "$(half_filter "$bin" 1)")
    # (a binary that lists no tests runs whole, where it fails as it should)
    [ -n "${halves[0]}" ] && [ -n "${halves[1]}" ] || halves=()
  fi
  if [ ${#halves[@]} -eq 2 ]; then
    for half in 0 1; do
      pool_start "$name whole, repeated $repeat times, half $((half + 1)) of 2" "$name whole" \
        "$logs/$name.whole-repeat-$half.log" \
        whole "$whole_limit" "$bin" --gtest_filter="${halves[$half]}" --gtest_repeat="$repeat"
    done
  else
    pool_start "$name whole, repeated $repeat times" "$name whole" "$logs/$name.whole-repeat.log" \
      whole "$whole_limit" "$bin" --gtest_repeat="$repeat"
  fi
  # The demo's checks (a demo refused beside a running one and beside another demo's port, every
  # way of ending it, then `scripts/demo.sh --check`) start after the first binary's runs; the
  # build is done, so the demo does not build again (RERI_DEMO_NETNS).
  if [ "$bin" = "${bins[0]}" ]; then
    pool_start "demo checks (scripts/test-demo.sh --check)" "demo checks" "$here/build/test-demo.log" \
      "${LOOPBACK[@]}" env RERI_DEMO_NETNS=1 timeout 1500 "$here/scripts/test-demo.sh" --check
  fi
done
pool_drain
echo "== each test binary whole and the demo's checks: $(took $t)"

t=$SECONDS
"$here/scripts/build.sh" asan
echo "== sanitizer build: $(took $t)"
t=$SECONDS
echo "== tests (sanitizer build, $ctest_jobs at once)"
# shellcheck source=scripts/lib/sanitizers.sh
. "$here/scripts/lib/sanitizers.sh"
run_ctest "sanitizer build" --test-dir "$here/build/asan" -j "$ctest_jobs" --output-on-failure --timeout 1500 -LE long
echo "== tests (sanitizer build): $(took $t)"

echo "== fuzzing the PLC reply reading (60 s)"
if "$here/scripts/fuzz.sh" 60; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
  failures+="  fuzzing of the PLC reply reading (build/fuzz/fuzz.log)"$'\n'
fi

# ---- Summary: the skipped tests, then the failed ones, last the counts ----
skipped=0
if [ ${#skip_reason[@]} -gt 0 ]; then
  echo "skipped tests (each with its reason; where it skipped):"
  while IFS= read -r name; do
    if skip_excused "${skip_reason[$name]}"; then
      skipped=$((skipped + 1))
      echo "  $name: ${skip_reason[$name]} (${skip_where[$name]})"
    else
      # This machine has what the test needs: the skip hides a fault.
      failed=$((failed + 1))
      status=1
      echo "  $name: ${skip_reason[$name]} (${skip_where[$name]}) - FAILS THE RUN: this machine has what it needs"
      failures+="  $name skipped: ${skip_reason[$name]}"$'\n'
    fi
  done < <(printf '%s\n' "${!skip_reason[@]}" | sort)
fi
# The names of the failed tests come last, where a shortened log still shows them.
if [ "$failed" -gt 0 ]; then
  echo "failed tests:"
  grep -v '^$' <<<"$failures" || true
fi
if [ ${#LOOPBACK[@]} -eq 0 ]; then
  echo "network: the tests ran WITHOUT a namespace of their own (unshare --net failed)"
fi
if [ -n "$ACCOUNTS_REASON" ]; then
  echo "accounts: the tests of several Unix accounts were SKIPPED ($ACCOUNTS_REASON)"
fi
[ "$have_x" = yes ] || echo "X: Xvfb, xwininfo or xprop is missing: the tests on an X server were SKIPPED"
echo "the whole run took $(took "$started_at") on $jobs cores"
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
