#!/usr/bin/env bash
# Tries the demo as a user does (about 5 minutes with the suite built, --check included; run it
# in a network namespace with loopback only, e.g. scripts/lib/loopback.sh's, as the tests are;
# scripts/test.sh runs it so, with --check):
#   - while a demo runs, `scripts/demo.sh --check` and a second `scripts/demo.sh` refuse, name
#     the running demo and delete nothing (the database file stays the same file);
#   - Ctrl+C pressed twice 0.3 s apart (SIGINT to the demo's process group, as the terminal
#     sends it), SIGTERM to the script, SIGHUP to its process group, SIGINT twice to the script
#     alone and Ctrl+C five times each end every process the demo listed in demo/demo.pids, and
#     the demo's lock is free again;
#   - a controller that ends while the demo runs leaves demo/demo.pids;
#   - a demo whose PLC port another checkout's demo holds refuses before it deletes anything.
#   scripts/test-demo.sh [--check]   with --check, a fresh `scripts/demo.sh --check` at the end
#                                    must say "demo check: OK"
# Exit 0 when all holds; it ends the demos it started, by their ids.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
demo="$here/demo"
pids_file="$demo/demo.pids"
db="$demo/soft/stand/db/RERI_DEMO.FDB"
out="$(mktemp -d)"
failed=0
demo_pid=""
other_pid=""
fail() { echo "test-demo: FAILED: $*" >&2; failed=1; }

# shellcheck disable=SC2317  # run by the EXIT trap
finish() {
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
    kill -TERM "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  if [ -n "$other_pid" ]; then
    kill -TERM "$other_pid" 2>/dev/null || true
    wait "$other_pid" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap finish EXIT

# Waits up to $1 seconds for the command to succeed.
wait_for() {  # seconds command...
  local n=$(($1 * 10))
  shift
  while [ $n -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}
# shellcheck disable=SC2317  # called through wait_for
controllers_listed() {
  local n
  n="$(grep -c 'started by perivane' "$pids_file" 2>/dev/null || true)"
  [ "${n:-0}" -ge 3 ]
}
# shellcheck disable=SC2317  # called through wait_for
demo_ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
# shellcheck disable=SC2317  # called through wait_for
listed_or_ended() { controllers_listed || demo_ended; }

# Starts the demo without a display (its own Xvfb) in a process group of its own, as a terminal
# runs a command in the foreground (job control: without it the shell would start the demo with
# SIGINT ignored); waits until its three controllers are listed.
start_demo() {
  # A demo of this checkout that runs already (not one of this test's) is left alone.
  if [ -e "$demo/demo.lock" ] && ! flock -n "$demo/demo.lock" true; then
    fail "a demo of this checkout is running (demo/demo.lock is held): end it first"
    exit 1
  fi
  rm -f "$pids_file"
  set -m
  env -u DISPLAY -u WAYLAND_DISPLAY "$here/scripts/demo.sh" >"$out/demo.out" 2>&1 &
  demo_pid=$!
  set +m
  [ "$(awk '{ print $5 }' "/proc/$demo_pid/stat")" = "$demo_pid" ] || { fail "the demo has no process group of its own"; exit 1; }
  wait_for 600 listed_or_ended || true
  if ! controllers_listed || demo_ended; then
    cat "$out/demo.out" >&2
    fail "the demo did not start its controllers"
    exit 1
  fi
  # The script catches SIGINT itself (as when started from a terminal).
  local caught
  caught="$(awk '/^SigCgt:/ { print $2 }' "/proc/$demo_pid/status")"
  (( 16#$caught & 2 )) || { fail "the demo does not catch SIGINT (SigCgt $caught)"; exit 1; }
  # The lines of the file at this moment: what must all have ended afterwards.
  listed="$(cut -d' ' -f1 "$pids_file")"
}

# Sends the signals, then everything listed must end and the lock be free.
end_demo() {  # description kill-arguments...; each argument list is separated by "--then"
  local what="$1" p left=()
  shift
  local args=()
  for a in "$@" --then; do
    if [ "$a" = "--then" ]; then
      kill "${args[@]}" 2>/dev/null || true
      args=()
      sleep 0.3
    else
      args+=("$a")
    fi
  done
  wait_for 30 demo_ended || fail "$what: the demo script still runs after 30 s"
  wait "$demo_pid" 2>/dev/null || true
  for p in $listed; do
    kill -0 "$p" 2>/dev/null && left+=("$p $(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null)")
  done
  [ ${#left[@]} -eq 0 ] || fail "$what: still running: ${left[*]}"
  flock -n "$demo/demo.lock" true || fail "$what: the demo's lock is still held"
  [ ${#left[@]} -eq 0 ] && echo "test-demo: $what: all $(wc -w <<<"$listed") processes of the demo ended"
  demo_pid=""
}

# ---- A running demo is neither checked nor deleted ----
start_demo
inode="$(stat -c %i "$db")"
for args in "--check" ""; do
  # shellcheck disable=SC2086  # no argument or one
  if "$here/scripts/demo.sh" $args >"$out/second.out" 2>&1; then
    fail "scripts/demo.sh $args succeeded while a demo runs"
  fi
  grep -q "a demo of this checkout is running (pid $demo_pid, folder $demo/soft/stand)" "$out/second.out" ||
    fail "scripts/demo.sh $args did not name the running demo: $(cat "$out/second.out")"
  ! grep -q "demo check: OK" "$out/second.out" || fail "scripts/demo.sh $args reported OK"
  [ "$(stat -c %i "$db" 2>/dev/null)" = "$inode" ] || fail "scripts/demo.sh $args replaced the running demo's database"
  kill -0 "$demo_pid" 2>/dev/null || fail "the running demo ended"
  echo "test-demo: scripts/demo.sh $args refused: $(head -1 "$out/second.out")"
done

# ---- Every way of ending it ends all it started ----
end_demo "Ctrl+C twice" -INT -- "-$demo_pid" --then -INT -- "-$demo_pid"
start_demo
# A controller that ends leaves the list; the others stay.
gone="$(awk '/started by perivane/ { print $1; exit }' "$pids_file")"
kill -TERM "$gone"
# shellcheck disable=SC2317  # called through wait_for
unlisted() { ! grep -q "^$gone " "$pids_file"; }
if wait_for 30 unlisted; then
  echo "test-demo: the ended controller $gone left demo/demo.pids"
else
  fail "the ended controller $gone is still listed in demo/demo.pids"
fi
[ "$(grep -c 'started by perivane' "$pids_file")" -ge 2 ] || fail "demo/demo.pids lost the running controllers"
end_demo "SIGTERM" -TERM "$demo_pid"
start_demo
end_demo "SIGHUP" -HUP -- "-$demo_pid"
start_demo
end_demo "SIGINT twice to the script alone" -INT "$demo_pid" --then -INT "$demo_pid"
start_demo
end_demo "Ctrl+C five times" -INT -- "-$demo_pid" --then -INT -- "-$demo_pid" --then -INT -- "-$demo_pid" \
  --then -INT -- "-$demo_pid" --then -INT -- "-$demo_pid"

# ---- A port held by another checkout's demo: the demo refuses and deletes nothing ----
mkdir "$out/other"
cp "$here/build/release/bin/plcsim" "$out/other/plcsim"
"$out/other/plcsim" --port 21501 >"$out/other.out" 2>&1 &
other_pid=$!
# shellcheck disable=SC2317  # called through wait_for
other_listens() { grep -q "^listening" "$out/other.out"; }
wait_for 60 other_listens || fail "the other demo's PLC stand-in did not start: $(cat "$out/other.out")"
inode="$(stat -c %i "$db")"
if "$here/scripts/demo.sh" >"$out/ports.out" 2>&1; then
  fail "scripts/demo.sh succeeded while another demo holds its port"
fi
grep -q "port 21501 of RERI15 is held by the PLC stand-in of another demo (pid $other_pid, .*nothing was deleted" "$out/ports.out" ||
  fail "scripts/demo.sh did not name the other demo's stand-in: $(cat "$out/ports.out")"
[ "$(stat -c %i "$db" 2>/dev/null)" = "$inode" ] || fail "scripts/demo.sh deleted its demo folder though it could not run"
kill -0 "$other_pid" 2>/dev/null || fail "scripts/demo.sh ended the other demo's PLC stand-in"
kill -TERM "$other_pid" 2>/dev/null || true
wait "$other_pid" 2>/dev/null || true
other_pid=""
echo "test-demo: beside another demo's PLC stand-in: $(grep -m1 'is held' "$out/ports.out")"

if [ "${1:-}" = "--check" ]; then
  if "$here/scripts/demo.sh" --check >"$out/check.out" 2>&1 && grep -q "^demo check: OK" "$out/check.out"; then
    echo "test-demo: scripts/demo.sh --check: OK"
  else
    cat "$out/check.out" >&2
    fail "scripts/demo.sh --check did not say OK"
  fi
fi

[ $failed -eq 0 ] && echo "test-demo: OK"
exit $failed
