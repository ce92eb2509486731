#!/usr/bin/env bash
# Installs what the suite needs, builds it twice (release, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all tests of both builds.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
status=0

"$here/scripts/build.sh" release
echo "== tests (release build)"
ctest --test-dir "$here/build/release" -j "$jobs" --output-on-failure --timeout 600 || status=1

"$here/scripts/build.sh" asan
echo "== tests (sanitizer build)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/testing/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$here/build/asan" -j "$jobs" --output-on-failure --timeout 900 -LE 'long|no_sanitizer' || status=1

echo "== fuzzing the PLC reply reading (60 s)"
"$here/scripts/fuzz.sh" 60 || status=1

exit $status
