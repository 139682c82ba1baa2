#!/usr/bin/env bash
# The Debian package, end to end, as a maintainer and its users meet it. Builds it twice with
# scripts/package.sh, which runs the tests that need no display, and compares the bytes;
# checks it with lintian (no error, no warning) and its dependencies and build flags. Then
# autopkgtest installs it and runs its tests (debian/tests) on this machine: what it installed,
# and on a virtual display with a window manager and real clicks and keys, a normal user made
# for the test starting the programs from their desktop entries, Quillmark alone and
# Tarnwick's whole road. Purging must leave nothing of the package. Last, a normal user installs
# the programs into ~/.local from the package's build tree, which they cannot write, and runs
# the road from that install, whose files go beside Tarnwick in ~/.local/bin.
#
#   scripts/package-test.sh [SCREENSHOT_FOLDER]
#
# SCREENSHOT_FOLDER defaults to ./package-screenshots. Needs root (apt-get, useradd), or sudo;
# run it alone on the machine (it installs the package system-wide for a while).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shots="${1:-./package-screenshots}"
package=quillmark-tarnwick
user=tarnwick-test

say() { echo "package-test: $*"; }

if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || { echo "package-test: needs root rights: run as root or install sudo" >&2; exit 1; }
    exec sudo -- "$0" "$@"
fi

work="$(mktemp -d)"
chmod 755 "$work"

apt() { env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" </dev/null; }

installed_by_us=0
user_made=0
cleanup() {
    if ((installed_by_us)); then
        apt purge "$package" >/dev/null 2>&1 || true
    fi
    if ((user_made)); then
        userdel --remove "$user" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package-test: FAILED: $*" >&2
    local log
    for log in "$work"/*.log; do
        [[ -s "$log" ]] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

"$root/scripts/setup.sh" --tests --package --no-build
for tool in cmake ninja dpkg-deb apt-get lintian autopkgtest useradd setpriv Xvfb openbox xdotool xwininfo xprop import identify; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
rm -rf "$shots"/*.png "$shots"/*/

# --- Build the package, twice --------------------------------------------------------------
deb="$("$root/scripts/package.sh" "$work/packages" | tail -n 1)"
[[ -f "$deb" ]] || fail "scripts/package.sh named no package ($deb)"
say "package $deb"
again="$("$root/scripts/package.sh" "$work/packages-again" | tail -n 1)"
for built in "$deb" "${deb/_$(dpkg-deb -f "$deb" Version)_/-dbgsym_$(dpkg-deb -f "$deb" Version)_}"; do
    cmp "$built" "$work/packages-again/$(basename "$built")" ||
        fail "two builds of the same tree in different folders differ: $(basename "$built")"
done
rm -rf "$work/packages-again"
say "two builds in different folders gave byte-identical packages ($(sha256sum <"$deb" | cut -c1-16)…)"

# --- What a maintainer checks ----------------------------------------------------------------
lintian --fail-on error,warning --display-info "$deb" "$work/packages/"*-dbgsym_*.deb >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" | head -n 20)"
if grep -qE '^[IP]:' "$work/lintian.log"; then
    say "lintian: no error or warning; notes:"
    grep -E '^[IP]:' "$work/lintian.log" | sed 's/^/package-test:   /'
else
    say "lintian: nothing to report"
fi
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends | sed 's/^/package-test:   /'
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libfontconfig1 libc6 fonts-ipafont-gothic qt6-qpa-plugins; do
    grep -qE "(^|, )$needed( |,|\$)" <<<"$depends" || fail "the package does not depend on $needed"
done
# Only a Wayland desktop without XWayland needs the toolkit's Wayland plugin.
[[ "$(dpkg-deb -f "$deb" Recommends)" == qt6-wayland ]] || fail "the package does not recommend qt6-wayland alone"
grep -qE "(^|, )qt6-wayland( |,|\$)" <<<"$depends" && fail "the package depends on qt6-wayland"
grep -q '^100% tests passed' "$work/packages/build.log" || fail "the package build ran no tests, or not all passed"
say "the package build ran its tests: $(grep -E '^[0-9]+% tests passed' "$work/packages/build.log")"
unfortified="$(grep -E '^\[[0-9/]+\] /usr/bin/c\+\+ .*\.cpp' "$work/packages/build.log" | grep -vc -- '-D_FORTIFY_SOURCE=2' || true)"
((unfortified == 0)) || fail "$unfortified compilations without -D_FORTIFY_SOURCE=2"
say "every compilation fortified"

# --- Installed, on a desktop: the package's own tests ----------------------------------------
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    say "$package is already installed; it is reinstalled from this build and removed at the end"
fi
installed_by_us=1
# The tests run from a copy of the sources without build folders, as a source package holds them.
tests_source="$work/tests-source"
mkdir -p "$tests_source"
"$root/scripts/copy-sources.sh" "$tests_source"
if ! autopkgtest --output-dir "$work/autopkgtest" "$deb" "$tests_source" -- null >"$work/autopkgtest.log" 2>&1; then
    tail -n 40 "$work/autopkgtest.log" | sed 's/^/package-test:   /' >&2
    fail "autopkgtest failed (its whole log: $work/autopkgtest.log)"
fi
grep -E '^(installed-files|desktop-tour|[a-z-]+:) ' "$work/autopkgtest.log" | sed 's/^/package-test:   /'
grep -E '^(installed-files|desktop-tour) +PASS' "$work/autopkgtest/summary" >/dev/null ||
    fail "autopkgtest did not pass both tests: $(cat "$work/autopkgtest/summary")"
cp -r "$work/autopkgtest/artifacts/." "$shots/" 2>/dev/null || true
mapfile -t package_files < <(dpkg-query -L "$package" | while read -r path; do [[ -f "$path" ]] && echo "$path"; done)
say "autopkgtest passed; the package has ${#package_files[@]} files installed"

# --- Purge -----------------------------------------------------------------------------------
apt purge "$package" >"$work/purge.log" 2>&1 || fail "apt-get purge failed"
installed_by_us=0
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q .; then
    dpkg-query -W -f='${db:Status-Status}\n' "$package" | grep -qx not-installed ||
        fail "$package is still known to dpkg after purge"
fi
left=()
for path in "${package_files[@]}" "/usr/libexec/$package" /usr/share/doc/$package /usr/bin/Testbat.BAT /usr/bin/TestDir.TXT; do
    [[ -e "$path" ]] && left+=("$path")
done
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
say "purged; none of its ${#package_files[@]} files is left"

# --- A per-user install ----------------------------------------------------------------------
# A normal user of the machine, with a home of their own.
if id "$user" >/dev/null 2>&1; then
    userdel --remove "$user" 2>/dev/null || true
fi
useradd --create-home --shell /bin/bash "$user" || fail "useradd could not make the user $user"
user_made=1
home="$(getent passwd "$user" | cut -d: -f6)"
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env -i "HOME=$home" "USER=$user" \
    "PATH=/usr/local/bin:/usr/bin:/bin" "LANG=${LANG:-C.UTF-8}" "$@"; }
. "$root/scripts/desktop-tour.sh"
build_tour

# From the package's build tree, which the user may read but not write.
tree="$(find "$work/packages/source" -mindepth 2 -maxdepth 2 -name 'obj-*' -type d | head -n 1)"
[[ -f "$tree/cmake_install.cmake" ]] || fail "no build tree of the package under $work/packages/source"
as_user test -w "$tree" && fail "the user may write $tree; the test needs a tree they cannot write"
as_user cmake --install "$tree" --prefix "$home/.local" >"$work/user-install.log" 2>&1 ||
    fail "cmake --install as $user: $(tail -n 5 "$work/user-install.log")"
for path in bin/Quillmark bin/Tarnwick libexec/$package/batchcmd share/applications/example.quillmark_tarnwick.tarnwick.desktop \
    share/man/man1/Tarnwick.1 share/man/ja/man1/Tarnwick.1 share/metainfo/example.quillmark_tarnwick.tarnwick.metainfo.xml; do
    [[ -f "$home/.local/$path" ]] || fail "the per-user install has no ~/.local/$path"
done
[[ ! -e "$home/.local/bin/batchcmd" ]] || fail "the per-user install put the interpreter on PATH"
say "per-user install into $home/.local from a tree the user cannot write"
# Tarnwick's own folder is the user's: its files go beside it.
tour "$home/.local/share/applications/example.quillmark_tarnwick.tarnwick.desktop" "$user" user-install -- --files "$home/.local/bin"
[[ "$started_exe" == "$home/.local/bin/Tarnwick" ]] ||
    fail "the menu entry started $started_exe, not the per-user Tarnwick"
say "passed; the screenshots are in $shots"
