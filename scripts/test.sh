#!/usr/bin/env bash
# Sets up what the tests need, builds everything into build/ and the Windows programs into
# build-windows/, and runs all tests: the Linux suite, then the Windows build's suites under
# Wine. The exit status is ctest's, the first failing one's where both fail. Arguments go to
# both ctest runs (for example -L e2e, or -R quillmark).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh" --tests --windows
status=0
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" "$@" || status=$?
windows_status=0
ctest --test-dir "$root/build-windows" --output-on-failure -j "$(nproc)" "$@" || windows_status=$?
((status)) || status=$windows_status
exit "$status"
