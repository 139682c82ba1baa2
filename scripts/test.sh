#!/usr/bin/env bash
# Sets up what the tests need, builds everything into build/ and runs all tests; the exit
# status is ctest's. Arguments go to ctest (for example -L e2e, or -R quillmark).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh" --tests
exec ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" "$@"
