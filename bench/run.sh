#!/bin/sh
# Without arguments: the table of every benchmark (table.sh). With arguments: builds Quillmark's
# picture benchmark as a release build and runs it on its own, the arguments going to it (e.g.
# --benchmark_filter=Record); its table ends with each pair's ratio (layer / direct).
# The build folder is build-bench beside this folder's parent, or $BUILD_DIR.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$#" -eq 0 ]; then
    exec "$here/table.sh"
fi
source_dir=$(dirname "$here")
build_dir=${BUILD_DIR:-$source_dir/build-bench}

mkdir -p "$build_dir"
log="$build_dir/bench-build.log"
# The preset bench (CMakePresets.json): a release build with the benchmarks and without the tests.
if ! { cmake -S "$source_dir" --preset bench -B "$build_dir" \
    && cmake --build "$build_dir" --target quillmark_bench -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: building the benchmarks failed (log: $log)" >&2
    exit 1
fi

# Repeated and interleaved, so that a slow moment of the machine falls on both sides of a pair.
exec "$build_dir/bin/quillmark_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@"
