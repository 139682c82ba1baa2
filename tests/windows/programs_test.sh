#!/usr/bin/env bash
# The programs of bin/ as the system's loader and a debugger meet them: their headers declare
# Windows 7 (6.1) as the lowest system and the GUI subsystem, they import from the system's own
# DLLs alone and nothing that came after Windows 7, they carry no debug information, and they
# name the file in debug/ that holds it, whose checksum matches.
#
#   tests/windows/programs_test.sh BUILD_DIR OBJDUMP OBJCOPY
set -euo pipefail
build_dir="$1"
objdump="$2"
objcopy="$3"

failures=0
fail() { echo "programs test: $*" >&2; failures=$((failures + 1)); }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for program in Quillmark Tarnwick; do
    exe="$build_dir/bin/$program.exe"
    debug="$build_dir/debug/$program.exe.debug"
    [[ -f "$exe" ]] || { fail "no $exe"; continue; }
    headers="$("$objdump" -p "$exe")"

    # The loader refuses a program whose subsystem version is above the system's own.
    for field in "MajorOSystemVersion 6" "MinorOSystemVersion 1" "MajorSubsystemVersion 6" \
        "MinorSubsystemVersion 1" "Subsystem 00000002"; do
        name="${field% *}" expected="${field#* }"
        actual="$(awk -v name="$name" '$1 == name { print $2; exit }' <<<"$headers")"
        [[ "$actual" == "$expected" ]] || fail "$program.exe: $name is ${actual:-missing}, not $expected"
    done

    # The run-time libraries are linked in, and nothing comes from the DLLs of newer systems
    # (the API sets, the universal C run-time).
    dlls="$(awk '/DLL Name:/ { print $3 }' <<<"$headers")"
    [[ -n "$dlls" ]] || fail "$program.exe: no imports found"
    foreign="$(grep -iE '^(lib.*|api-ms-win-.*|ext-ms-.*|ucrtbase|vcruntime.*|msvcp.*)\.dll$' <<<"$dlls" || true)"
    [[ -z "$foreign" ]] || fail "$program.exe imports from $(tr '\n' ' ' <<<"$foreign")"

    # Nor any function that came after Windows 7 and that the run-time libraries or the
    # layer could reach for (the precise clock, the address waits, the per-window DPI).
    functions="$(awk '/DLL Name:/ { dll = 1; next } dll && /^\t[0-9a-f]+\t/ { print $NF }' <<<"$headers")"
    newer="$(grep -xE 'GetSystemTimePreciseAsFileTime|CreateFile2|GetOverlappedResultEx|WaitOnAddress|WakeByAddress(Single|All)|SetThreadDescription|GetThreadDescription|GetDpiFor(Window|System)|SetThreadDpiAwarenessContext|SetProcessDpiAwareness(Context)?|GetCurrentPackageId|PrefetchVirtualMemory|SetDefaultDllDirectories|AddDllDirectory' <<<"$functions" || true)"
    [[ -z "$newer" ]] || fail "$program.exe imports functions Windows 7 lacks: $(tr '\n' ' ' <<<"$newer")"
    grep -qx CreateWindowExW <<<"$functions" || fail "$program.exe: no imported functions found (CreateWindowExW expected)"

    sections="$("$objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ { print $2 }')"
    grep -q '^\.debug' <<<"$sections" && fail "$program.exe carries debug sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"

    # The link: the debug file's name, padded to four bytes, then its CRC-32 (little-endian,
    # as gzip's trailer holds it).
    [[ -f "$debug" ]] || { fail "no $debug"; continue; }
    "$objdump" -h "$debug" | grep -q ' \.debug_info ' || fail "$debug holds no .debug_info"
    if "$objcopy" --dump-section .gnu_debuglink="$work/link" "$exe" "$work/copy.exe" 2>"$work/objcopy.log"; then
        linked_name="$(tr '\0' '\n' <"$work/link" | head -n 1)"
        [[ "$linked_name" == "$program.exe.debug" ]] || fail "$program.exe names the debug file '$linked_name'"
        linked_crc="$(tail -c 4 "$work/link" | od -An -tx1 | tr -d ' \n')"
        actual_crc="$(gzip -c "$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')"
        [[ "$linked_crc" == "$actual_crc" ]] || fail "$program.exe: the link's checksum $linked_crc is not the debug file's $actual_crc"
    else
        fail "$program.exe has no debug link: $(cat "$work/objcopy.log")"
    fi
done

((failures == 0)) || exit 1
echo "programs test: Quillmark.exe and Tarnwick.exe declare Windows 7, import system DLLs only, are stripped and link their debug files"
