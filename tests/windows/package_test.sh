#!/usr/bin/env bash
# The Windows packages: cpack makes the zip and the installer from the build tree; both carry
# the programs of bin/ byte for byte; the installer, run silently in the test prefix, installs
# for the user alone (no administrator rights asked, the user's registry, Start-menu entries),
# and its uninstaller takes everything away again, the listing Tarnwick leaves beside itself
# included. (The entries are opened and the programs used in the end-to-end test
# wine_installer_test of the Linux build.)
#
#   tests/windows/package_test.sh BUILD_DIR PREFIX
set -euo pipefail
build_dir="$1"
prefix="$2"
run="$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh"

fail() { echo "package test: $*" >&2; exit 1; }

# Packages of its own, so that runs side by side (one per kind of prefix) keep apart.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
packages="$work/packages"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work" -D CPACK_OUTPUT_FILE_PREFIX="$packages" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
zip="$packages/quillmark-tarnwick-$version-win32.zip"
installer="$packages/quillmark-tarnwick-$version-win32.exe"
[[ -f "$zip" && -f "$installer" ]] || fail "no zip or installer in $packages"

top="quillmark-tarnwick-$version-win32"
listing="$(cmake -E tar tf "$zip" | sort)"
for file in Quillmark.exe Tarnwick.exe; do
    grep -qxF "$top/$file" <<<"$listing" || fail "the zip has no $file:"$'\n'"$listing"
done
grep -v -e "^$top/$" -e "^$top/Quillmark.exe$" -e "^$top/Tarnwick.exe$" -e "^$top/LICENSE.txt$" <<<"$listing" &&
    fail "the zip holds more than the programs"
unpacked="$work/unpacked"
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "the zip cannot be unpacked"
for file in Quillmark.exe Tarnwick.exe; do
    cmp -s "$build_dir/bin/$file" "$unpacked/$top/$file" || fail "the zip's $file is not the one in $build_dir/bin"
done

grep -aq 'requestedExecutionLevel level="asInvoker"' "$installer" ||
    fail "the installer asks for more than the user's rights"

wine_path() { "$run" "$prefix" cmd /c echo "$1" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { WINEPREFIX="$prefix" winepath -u "$1" 2>/dev/null; }
registry_has() { "$run" "$prefix" reg query "$1" </dev/null >/dev/null 2>&1; }
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark Tarnwick'

"$run" "$prefix" "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
installed="$(unix_path "$(wine_path '%LOCALAPPDATA%')\\Programs\\Quillmark Tarnwick")"
menu="$(unix_path "$(wine_path '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Quillmark Tarnwick")"
for file in Quillmark.exe Tarnwick.exe Uninstall.exe; do
    [[ -f "$installed/$file" ]] || fail "not installed: $installed/$file"
done
for file in Quillmark.exe Tarnwick.exe; do
    cmp -s "$build_dir/bin/$file" "$installed/$file" || fail "the installed $file is not the one in $build_dir/bin"
done
for entry in Quillmark.lnk Tarnwick.lnk Uninstall.lnk; do
    [[ -f "$menu/$entry" ]] || fail "no Start-menu entry $menu/$entry"
done
registry_has "HKCU\\$key" || fail "no uninstall entry for the user"
registry_has "HKLM\\$key" && fail "an uninstall entry for all users"

echo earlier >"$installed/TestDir.TXT"
"$run" "$prefix" "$installed/Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself, which this run does not wait for.
for _ in $(seq 200); do
    [[ -e "$installed" || -e "$menu" ]] || break
    sleep 0.1
done
[[ -e "$installed" ]] && fail "left behind: $(ls -A "$installed")"
[[ -e "$menu" ]] && fail "Start-menu entries left behind"
registry_has "HKCU\\$key" && fail "the uninstall entry is left behind"
echo "package test: zip and installer made, installed for the user and removed"
