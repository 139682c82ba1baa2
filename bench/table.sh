#!/bin/sh
# Builds the benchmarks as a release build, runs them and prints one table (Markdown): the batch
# command and its wait, starts to the first painted window and resident memory against a bare Qt
# window, clicks to pixels, soaks, and Quillmark's picture against Qt straight. Figures are
# medians over repeated runs; each ratio compares figures taken in the same run of this script.
# Real starts run on a virtual display of this script's own (Xvfb, openbox), the rest in process
# on Qt's offscreen platform. The build folder is build-bench beside this folder's parent, or
# $BUILD_DIR; RUNS sets the starts of each program (25).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${BUILD_DIR:-$source_dir/build-bench}
runs=${RUNS:-25}

generator=""
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator="-G Ninja"
fi
mkdir -p "$build_dir"
log="$build_dir/bench-build.log"
# shellcheck disable=SC2086 # the generator is one option or none
if ! { cmake -S "$source_dir" -B "$build_dir" $generator -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
    && cmake --build "$build_dir" -j"$(nproc)" --target quillmark_bench quillmark_screen_bench \
        tarnwick_command_bench first_paint_bench click_to_pixels_bench floor_window Quillmark Tarnwick; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "table.sh: building the benchmarks failed (log: $log)" >&2
    exit 1
fi
bin=$build_dir/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-table.XXXXXX")
server_pid=""
manager_pid=""
cleanup() {
    [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null && wait "$manager_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X server picks a free display itself and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
server_pid=$!
tries=0
until grep -q . "$work/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
        cat "$work/xvfb.log" >&2
        echo "table.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
display=:$(tr -d '\n' <"$work/display")
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=$display XDG_CONFIG_HOME=$work/config openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager_pid=$!
tries=0
until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$manager_pid" 2>/dev/null; then
        cat "$work/openbox.log" >&2
        echo "table.sh: openbox did not start on $display" >&2
        exit 1
    fi
    sleep 0.1
done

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
# The programs see a plain session: nothing of the caller's that scales or styles Qt.
quiet() {
    env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
        -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME -u SESSION_MANAGER \
        XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$@"
}
# The allocator's per-thread caches would count freed blocks as in use in the soaks.
soak_env=GLIBC_TUNABLES=glibc.malloc.tcache_count=0

started=$(date +%s)
load=$(cut -d' ' -f1 /proc/loadavg)
measure batch-command quiet "$build_dir/bench-tarnwick/tarnwick_command_bench" timing
measure first-paint quiet DISPLAY="$display" QT_QPA_PLATFORM=xcb "$bin/first_paint_bench" "$runs" \
    "bare Qt window=$bin/floor_window" "Quillmark=$bin/Quillmark" "Tarnwick=$bin/Tarnwick"
measure quillmark-clicks quiet "$bin/quillmark_screen_bench" timing
measure quillmark-real-clicks quiet DISPLAY="$display" QT_QPA_PLATFORM=xcb "$bin/click_to_pixels_bench" 30 "$bin/Quillmark"
measure quillmark-soak quiet "$soak_env" "$bin/quillmark_screen_bench" soak
measure tarnwick-soak quiet "$soak_env" "$build_dir/bench-tarnwick/tarnwick_command_bench" soak
measure quillmark-picture quiet "$bin/quillmark_bench" --table-rows --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

echo "| Measure | Runs | Median | Min – max, or before → halfway → after | Floor, same run | Ratio | Aim | Met |"
echo "|---|---|---|---|---|---|---|---|"
awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8 }' "$rows"
echo
echo "$(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), load average $load" \
    "at the start; $(($(date +%s) - started)) s; $(date -u +%Y-%m-%d)."
