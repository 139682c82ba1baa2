#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each of them for
# the given number of seconds (60 by default), one after another.
#
#   scripts/fuzz.sh [SECONDS] [TARGET]...
#
#   SECONDS  time for each target (-max_total_time); CI runs 20, a longer search is for example
#            scripts/fuzz.sh 3600
#   TARGET   only these targets (form_description, form_reading, cmd_line, cmd_script)
#
# The corpus grows across runs in build-fuzz/corpus/TARGET, seeded from fuzz/corpus and the
# programs' own form descriptions. A crash, leak, time-out or sanitizer finding fails the run;
# the input that caused it is kept in build-fuzz/findings/TARGET/ and the output in
# build-fuzz/findings/TARGET.log. Rerun one input with build-fuzz/bin/TARGET_fuzzer FILE.
# Needs clang-14 and libclang-rt-14-dev (Debian 12) besides what the build needs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
[[ $# -gt 0 ]] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
    echo "fuzz: SECONDS must be a positive whole number, not '$seconds'" >&2
    exit 2
fi
all_targets=(form_description form_reading cmd_line cmd_script)
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $target "* ]] || {
        echo "fuzz: unknown target '$target' (one of: ${all_targets[*]})" >&2
        exit 2
    }
done

compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -z "$compiler" ]]; then
    echo "fuzz: clang++ is missing; install clang-14 and libclang-rt-14-dev" >&2
    exit 1
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S "$root/fuzz" -B "$build_dir" "${generator[@]}" -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# What each target reads: its seeds, its dictionary and the longest input worth trying (a whole
# script must reach past the interpreter's line limit of 8191 units, up to three bytes each;
# the reading of single lines is as thorough on short ones and much faster).
seed_files() {
    case "$1" in
    form_description | form_reading)
        seeds=("$root"/fuzz/corpus/form_description/* "$root/quillmark/QuillmarkUnit.dfm" "$root/tarnwick/Unit1.dfm") ;;
    cmd_line | cmd_script) seeds=("$root"/fuzz/corpus/cmd_script/*) ;;
    esac
}
dictionary_of() { case "$1" in form_*) echo "$root/fuzz/form.dict" ;; *) echo "$root/fuzz/cmd.dict" ;; esac; }
max_len_of() { case "$1" in cmd_script) echo 32768 ;; cmd_line) echo 4096 ;; *) echo 8192 ;; esac; }

failed=()
skipped=0
summary=()
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    findings="$build_dir/findings/$target"
    log="$build_dir/findings/$target.log"
    mkdir -p "$corpus" "$findings"
    seed_files "$target"
    cp "${seeds[@]}" "$corpus"/
    sandbox=""
    if [[ "$target" == cmd_script ]]; then
        sandbox="$(mktemp -d "$build_dir/sandbox-XXXXXX")"
    fi
    echo "fuzz: $target for ${seconds} s"
    status=0
    FUZZ_SANDBOX="$sandbox" "$build_dir/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
        -max_len="$(max_len_of "$target")" -dict="$(dictionary_of "$target")" -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" </dev/null >"$log" 2>&1 || status=$?
    [[ -n "$sandbox" ]] && rm -rf "$sandbox"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    size="$(find "$corpus" -type f | wc -l)"
    if ((status == 0)); then
        result="clean"
    elif ((status == 77)); then
        result="skipped: $(grep -m1 '^sandbox:' "$log" || echo 'could not be confined')"
        skipped=$((skipped + 1))
    else
        result="FAILED (exit $status), see $log"
        failed+=("$target")
        grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)" "$log" | head -8 || true
    fi
    summary+=("$(printf '%-18s %6s s %10s runs %6s inputs  %s' "$target" "$seconds" "${runs:-?}" "$size" "$result")")
done

printf '%s\n' "${summary[@]}"
passed=$((${#targets[@]} - ${#failed[@]} - skipped))
echo "fuzz: $passed passed, ${#failed[@]} failed$( ((skipped)) && echo ", $skipped skipped")"
if ((${#failed[@]})); then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
fi
