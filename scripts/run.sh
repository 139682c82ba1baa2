#!/usr/bin/env bash
# Sets up and builds the project, then starts its program.
#
#   scripts/run.sh [SCREENSHOT_FOLDER]
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the program simply starts. Without one it
# walks the tour of the end-to-end harness (tests/e2e/tools/tour.cpp): on a virtual display of
# its own with a window manager, real clicks through Tarnwick's whole road, a screenshot at the
# start and after each step saved into SCREENSHOT_FOLDER (default ./tour-screenshots).
#
# Tarnwick writes its batch script and listing beside itself (build/bin) and lists the
# current directory; the script starts Quillmark by name, which the interpreter finds on PATH.
set -euo pipefail

program=Tarnwick

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    "$root/scripts/setup.sh" --target "$program"
    export PATH="$bin:$PATH"
    exec "$bin/$program"
fi

"$root/scripts/setup.sh" --headless --target "$program" --target e2e_tour

shots="${1:-./tour-screenshots}"
mkdir -p "$shots"
rm -f "$shots"/[0-9][0-9]-*.png "$shots/failure.png"
E2E_PROGRAMS_DIR="$bin" exec "$bin/e2e_tour" "$shots"
