# The run-time options of the AddressSanitizer and UndefinedBehaviorSanitizer builds (tests and
# fuzzing); source it. LeakSanitizer reports leaks at exit, except the ones testing/lsan.supp
# names (what Qt, fontconfig and the database engine keep until the process ends).
# intercept_tls_get_addr=0: the runtime of GCC 12 and clang 14 takes a dynamic TLS block that
# happens to start 16 bytes into a page for a pre-2.25 glibc block and reads a bogus range from
# it; the database engine's threads have such blocks, and the leak check at exit then dies
# ("Tracer caught signal 11") after the test itself passed.
# shellcheck shell=bash
sanitizer_here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$sanitizer_here/testing/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
