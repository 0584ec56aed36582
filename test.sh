#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through CTest.
#   ./test.sh              the whole suite
#   ./test.sh --sanitize   the whole suite built with AddressSanitizer (leak check on) and UndefinedBehaviorSanitizer
#   ./test.sh -R <regex>   only the tests whose name matches
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
dir="$root/build/test"
cmake_args=(-DOVALIN_BUILD_TESTS=ON)
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) dir="$root/build/sanitize"; cmake_args+=(-DOVALIN_SANITIZE=ON) ;;
    *) ctest_args+=("$1") ;;
  esac
  shift
done

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir" Debug "${cmake_args[@]}"

# Sanitizers: stop at the first real fault. Leaks are reported, but for the caches that third-party
# libraries keep to the end of the process: scripts/lsan.supp names those, and never our own code.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="${OVALIN_TEST_JOBS:-$(nproc)}"
cd "$dir"
"$root/scripts/test-env.sh" ctest --output-on-failure -j "$jobs" "${ctest_args[@]}"
