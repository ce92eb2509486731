#!/usr/bin/env bash
# Builds the libFuzzer target over the PLC reply cutting and reading with clang-14
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs it for at most 60 seconds.
#   scripts/fuzz.sh [seconds]      default 60, capped at 60
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings, the run's log to
# build/fuzz/fuzz.log.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/fuzz"
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
  echo "usage: $0 [seconds 1..60]" >&2
  exit 2
fi
(( seconds > 60 )) && seconds=60
if ! grep -q 'add_subdirectory(fuzz)' "$here/morvik/CMakeLists.txt"; then
  echo "morvik/CMakeLists.txt does not add the fuzz folder (RERI_FUZZ)" >&2
  exit 2
fi

CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DRERI_FUZZ=ON -DRERI_SANITIZE=ON -DRERI_TESTS=OFF -DRERI_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target reply_fuzz

# A few seeds: replies as the PLC sends them, split and garbled ones (first byte: letter).
corpus="$build/corpus"
mkdir -p "$corpus" "$build/findings"
seed() { printf "$2" > "$corpus/$1"; }
status_fields="20261212142530,1,2,205,3,4,412,17,9000,1505,200"
for k in 1 2 3 4 5 6 7 8 9; do status_fields+=",100$k"; done
for k in 1 2 3 4 5 6 7 8 9; do status_fields+=",1234$k"; done
for k in 1 2 3 4 5 6 7 8 9; do status_fields+=",-1"; done
status_fields+=",15,-25,6005,5995,V2.13,l\xe4uft"
record_fields="1,20261212142530,1,150,3600"
for k in $(seq 1 27); do record_fields+=",$((1500 + k))"; done
record_fields+=",125,-5,6000,5990,OK"
seed status   "\x01Z$status_fields#"
seed record   "\x02D$record_fields#"
seed split    "\x01#Z2026121214\x0030,1#Z3#"
seed foreign  "\x01D5#xxZ1#\x00Z2"
seed errors   "\x04C?#\x00CE12#"
seed garbage  "\x00\x80\xff##,,,#Z"

# shellcheck source=scripts/lib/sanitizers.sh
. "$here/scripts/lib/sanitizers.sh"
# libFuzzer's progress goes to a log; its end is shown when the run finds something.
log="$build/fuzz.log"
if "$build/bin/reply_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -artifact_prefix="$build/findings/" "$corpus" > "$log" 2>&1; then
  grep -E '^(#[0-9]+[[:space:]]+DONE|Done )' "$log" || true
else
  tail -n 60 "$log"
  echo "fuzzing found a fault; see $log and $build/findings" >&2
  exit 1
fi
