#!/bin/sh
# Builds the benchmarks as a release build, runs them and prints one table (Markdown): the batch
# command and its wait, repaints while it waits, starts to the window viewable and painted and
# resident memory against a bare Qt window, the interpreter against dash and ls -l, clicks to
# pixels, soaks, and Quillmark's picture against Qt straight. Figures are
# medians over repeated runs; each ratio compares figures taken in the same run of this script.
# Real starts run on a virtual display of the harness's own (Xvfb, openbox), the rest in process
# on Qt's offscreen platform. The build folder is build-bench beside this folder's parent, or
# $BUILD_DIR; RUNS sets the starts of each program (25).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${BUILD_DIR:-$source_dir/build-bench}
runs=${RUNS:-25}

mkdir -p "$build_dir"
log="$build_dir/bench-build.log"
# The measurements run inside an X session of the end-to-end harness (tests/e2e/tools/session.cpp):
# a virtual display of their own with openbox, and nothing of the caller's that scales or
# styles Qt. This script runs itself again in there.
bin=$build_dir/bin
if [ -z "${TABLE_IN_SESSION:-}" ]; then
    # The preset bench (CMakePresets.json): a release build with the benchmarks and without the tests.
    if ! { cmake -S "$source_dir" --preset bench -B "$build_dir" \
        && cmake --build "$build_dir" -j"$(nproc)" --target quillmark_bench quillmark_screen_bench \
            tarnwick_command_bench first_paint_bench click_to_pixels_bench floor_window floor_window_japanese \
            repaint_during_wait_bench interpreter_bench batchcmd Quillmark Tarnwick e2e_session; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "table.sh: building the benchmarks failed (log: $log)" >&2
        exit 1
    fi
    TABLE_IN_SESSION=1 exec "$bin/e2e_session" sh "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-table.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

rows=$work/rows
: >"$rows"
# Runs one benchmark program, its rows to the table and its chatter to a log shown on failure.
measure() {
    name=$1
    shift
    if ! "$@" >>"$rows" 2>"$work/$name.log"; then
        tail -n 40 "$work/$name.log" >&2
        echo "table.sh: $name failed" >&2
        exit 1
    fi
}
# The allocator's per-thread caches would count freed blocks as in use in the soaks.
soak_env=GLIBC_TUNABLES=glibc.malloc.tcache_count=0

started=$(date +%s)
load=$(cut -d' ' -f1 /proc/loadavg)
measure batch-command env QT_QPA_PLATFORM=xcb "$build_dir/bench-tarnwick/tarnwick_command_bench" timing
measure repaint-during-wait "$bin/repaint_during_wait_bench" "$bin/Tarnwick" "$work/repaint"
measure first-paint "$bin/first_paint_bench" "$runs" \
    "bare Qt window, ASCII caption=$bin/floor_window" "bare Qt window, Japanese caption=$bin/floor_window_japanese" \
    "Quillmark=$bin/Quillmark" "Tarnwick=$bin/Tarnwick"
measure interpreter "$bin/interpreter_bench" "$bin/batchcmd" "$work/interpreter"
measure quillmark-clicks "$bin/quillmark_screen_bench" timing
measure quillmark-real-clicks "$bin/click_to_pixels_bench" 30 "$bin/Quillmark"
measure quillmark-soak env "$soak_env" QT_QPA_PLATFORM=offscreen "$bin/quillmark_screen_bench" soak
measure tarnwick-soak env "$soak_env" QT_QPA_PLATFORM=offscreen "$build_dir/bench-tarnwick/tarnwick_command_bench" soak
measure quillmark-picture "$bin/quillmark_bench" --table-rows --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

echo "| Measure | Runs | Median | Min – max, or before → halfway → after | Floor, same run | Ratio | Aim | Met |"
echo "|---|---|---|---|---|---|---|---|"
awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8 }' "$rows"
echo
echo "$(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), load average $load" \
    "at the start; $(($(date +%s) - started)) s; $(date -u +%Y-%m-%d)."
