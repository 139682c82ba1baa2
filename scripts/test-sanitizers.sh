#!/usr/bin/env bash
# Builds the whole tree once more with AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test there. Any finding fails the
# run: undefined behaviour stops the program at once, as does a memory error or a leak at exit.
# Arguments go to ctest (for example -L cmd, or -R stringlist).
#
#   scripts/test-sanitizers.sh [CTEST ARGUMENTS]...
#
# The build folder can be moved with SANITIZER_BUILD_DIR. Expects what scripts/setup.sh --tests
# installs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${SANITIZER_BUILD_DIR:-$root/build-asan}"

# The preset sanitizers (CMakePresets.json) holds the flags.
cmake -S "$root" --preset sanitizers -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# Every program the tests start (the interpreter, the programs, the helpers) is built with the
# sanitizers too and inherits these settings. Leaks in code that is not ours (a buffer libdbus
# keeps until exit) are suppressed by the file beside this script; none of our frames are.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

exec ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
