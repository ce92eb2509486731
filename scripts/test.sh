#!/usr/bin/env bash
# Installs what the suite needs, builds it twice (release, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all tests of both builds. The tests run in a network
# namespace of their own with loopback only (see scripts/lib/loopback.sh); installing and
# building stay outside it, since they need the package registry.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
# shellcheck source=scripts/lib/loopback.sh
. "$here/scripts/lib/loopback.sh"
# shellcheck source=scripts/lib/accounts.sh
. "$here/scripts/lib/accounts.sh"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
status=0
passed=0
failed=0
failures=""

# Runs ctest on one build and adds its counts to the totals.
run_ctest() {
  local out
  out="$(mktemp)"
  "${LOOPBACK[@]}" ctest "$@" 2>&1 | tee "$out" || status=1
  local line total nfail
  line="$(grep -E '[0-9]+ tests failed out of [0-9]+' "$out" | tail -n 1 || true)"
  if [ -n "$line" ]; then
    nfail="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    passed=$((passed + total - nfail))
    failed=$((failed + nfail))
    failures+="$(sed -n '/The following tests FAILED:/,/^$/p' "$out" | grep -E '^[[:space:]]+[0-9]+ - ' || true)"$'\n'
  else
    status=1
  fi
  rm -f "$out"
}

"$here/scripts/build.sh" release
loopback_setup
accounts_check
echo "== tests (release build)"
run_ctest --test-dir "$here/build/release" -j "$jobs" --output-on-failure --timeout 600

# Runs each test binary of the release build whole, in one process, all at once (ctest runs
# every test in a process of its own), with the given flags; each binary counts as one test.
# $1: what the pass is, $2: the log's suffix, the rest: the flags.
run_whole() {
  local what="$1" suffix="$2"
  shift 2
  echo "== each test binary whole, $what (release build, $*)"
  local whole_pids=() whole_names=() bin name log i
  for bin in "$here"/build/release/*/*_tests; do
    [ -x "$bin" ] || continue
    name="$(basename "$bin")"
    log="$here/build/release/$name.whole-$suffix.log"
    (cd "$(dirname "$bin")" &&
      "${LOOPBACK[@]}" timeout 1500 "$bin" "$@" >"$log" 2>&1) &
    whole_pids+=($!)
    whole_names+=("$name")
  done
  for i in "${!whole_pids[@]}"; do
    name="${whole_names[$i]}"
    log="$here/build/release/$name.whole-$suffix.log"
    if wait "${whole_pids[$i]}"; then
      passed=$((passed + 1))
      echo "$name: passed whole ($(grep -E '^\[  PASSED  \]' "$log" | tail -n 1))"
    else
      failed=$((failed + 1))
      status=1
      failures+="  $name whole, $what (log: build/release/$name.whole-$suffix.log)"$'\n'
      echo "$name: FAILED whole, $what"
      grep -E '^\[  FAILED  \]|Failure$' "$log" | head -n 40 || tail -n 40 "$log"
    fi
  done
}

# A test that depends on what ran before it, or leaves something open behind it, fails in a
# shuffled order: two orders, the same in every run (RERI_SHUFFLE_SEEDS="<n> ..." takes others).
seeds="${RERI_SHUFFLE_SEEDS:-8 31}"
for seed in $seeds; do
  run_whole "shuffled with seed $seed" "$seed" --gtest_shuffle --gtest_random_seed="$seed"
done
# A test that changes what the next round of the same test finds (a table, a hook, a box left
# standing) fails when the binary runs its tests again in the same process.
repeat="${RERI_REPEAT:-2}"
run_whole "repeated $repeat times" "repeat" --gtest_repeat="$repeat"

"$here/scripts/build.sh" asan
echo "== tests (sanitizer build)"
# shellcheck source=scripts/lib/sanitizers.sh
. "$here/scripts/lib/sanitizers.sh"
run_ctest --test-dir "$here/build/asan" -j "$jobs" --output-on-failure --timeout 900 -LE long

echo "== fuzzing the PLC reply reading (60 s)"
if "$here/scripts/fuzz.sh" 60; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi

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
echo "tests: $passed passed, $failed failed"
exit $status
