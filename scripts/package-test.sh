#!/usr/bin/env bash
# The Debian package, end to end, as a maintainer and its users meet it. Builds it twice with
# scripts/package.sh and compares the bytes; checks it with lintian (no error, no warning) and
# checks its contents, hardening and dependencies; installs it with apt-get. Then, on a
# virtual display with a window manager and with real clicks and keys, a normal user made for
# the test starts the programs from their desktop entries: Quillmark alone, and Tarnwick's
# whole road (Quillmark appears, is used and closed, "終了しました" is answered), its files in
# ~/.local/share/Tarnwick/ and nothing in /usr/bin; root's run keeps nothing there either.
# Purging must leave nothing of the package. Last, the same user installs the programs into
# ~/.local from the package's build tree, which they cannot write, and runs the road from that
# install, whose files go beside Tarnwick in ~/.local/bin.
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
for tool in cmake ninja dpkg-deb apt-get lintian readelf useradd setpriv Xvfb openbox xdotool xwininfo xprop import identify; do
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
dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/package-test:   /'
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libfontconfig1 libc6 fonts-ipafont-gothic qt6-qpa-plugins qt6-wayland; do
    grep -qE "(^|, )$needed( |,|\$)" <<<"$depends" || fail "the package does not depend on $needed"
done
contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')"
for path in /usr/bin/Quillmark /usr/bin/Tarnwick /usr/libexec/$package/batchcmd \
    /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz \
    /usr/share/man/man1/Quillmark.1.gz /usr/share/man/man1/Tarnwick.1.gz \
    /usr/share/applications/Quillmark.desktop /usr/share/applications/Tarnwick.desktop \
    /usr/share/metainfo/example.quillmark_tarnwick.Quillmark.metainfo.xml \
    /usr/share/metainfo/example.quillmark_tarnwick.Tarnwick.metainfo.xml; do
    grep -qxF "$path" <<<"$contents" || fail "the package has no $path"
done
grep -q '^/usr/bin/batchcmd$' <<<"$contents" && fail "the interpreter is on PATH"
dpkg-deb -x "$deb" "$work/unpacked"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/"*.xml >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
for entry in "$work/unpacked/usr/share/applications/"*.desktop; do
    grep -q '^Keywords=' "$entry" && grep -qx 'StartupNotify=true' "$entry" || fail "$entry lacks Keywords or StartupNotify"
done
# Hardened: position-independent, bound at start and read-only after relocation, fortified
# calls; no run path.
for program in usr/bin/Quillmark usr/bin/Tarnwick usr/libexec/$package/batchcmd; do
    binary="$work/unpacked/$program"
    header="$(readelf -h "$binary")" dynamic="$(readelf -d "$binary")" segments="$(readelf -l "$binary")"
    symbols="$(readelf --dyn-syms -W "$binary")"
    grep -q 'Type: *DYN' <<<"$header" || fail "$program is not position-independent"
    grep -qE 'FLAGS.*(BIND_NOW|NOW)' <<<"$dynamic" || fail "$program is not bound at start (-z now)"
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no RELRO segment"
    grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$program calls no fortified function"
    grep -qE 'RPATH|RUNPATH' <<<"$dynamic" && fail "$program has a run path"
done
unfortified="$(grep -E '^\[[0-9/]+\] /usr/bin/c\+\+ .*\.cpp' "$work/packages/build.log" | grep -vc -- '-D_FORTIFY_SOURCE=2' || true)"
((unfortified == 0)) || fail "$unfortified compilations without -D_FORTIFY_SOURCE=2"
say "hardened, no run path; man pages, metainfo, copyright and changelog in place"

# --- Install it ------------------------------------------------------------------------------
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    say "$package is already installed; it is reinstalled from this build and removed at the end"
fi
apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { apt update >/dev/null 2>&1 && apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1; } ||
    fail "apt-get could not install the package"
installed_by_us=1
mapfile -t package_files < <(dpkg-query -L "$package" | while read -r path; do [[ -f "$path" ]] && echo "$path"; done)
say "installed ${#package_files[@]} files"
for size in 16 24 32 48 256; do
    for program in Quillmark Tarnwick; do
        icon="/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
        [[ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" == "${size}x${size}" ]] ||
            fail "$icon is missing or not ${size}x${size}"
    done
done
for path in /usr/bin/Quillmark /usr/bin/Tarnwick /usr/libexec/$package/batchcmd; do
    [[ ! -u "$path" && ! -g "$path" ]] || fail "$path is set-user or set-group id"
    if command -v getcap >/dev/null 2>&1 && [[ -n "$(getcap "$path")" ]]; then
        fail "$path has file capabilities"
    fi
done
/usr/libexec/$package/batchcmd --help | grep -q '使い方' || fail "batchcmd --help prints no usage"

# A normal user of the machine, with a home of their own.
if id "$user" >/dev/null 2>&1; then
    userdel --remove "$user" 2>/dev/null || true
fi
useradd --create-home --shell /bin/bash "$user" || fail "useradd could not make the user $user"
user_made=1
home="$(getent passwd "$user" | cut -d: -f6)"
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env -i "HOME=$home" "USER=$user" \
    "PATH=/usr/local/bin:/usr/bin:/bin" "LANG=${LANG:-C.UTF-8}" "$@"; }

# --- On a desktop ----------------------------------------------------------------------------
# The programs are walked by the tour of the end-to-end harness (tests/e2e/tools/tour.cpp): on
# a virtual display of its own with a window manager, real clicks and keys, a screenshot after
# each step, each program's window size, drawing, exit status and quiet error output checked.
cmake -S "$root" -B "$work/tour-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DBUILD_E2E_HARNESS=ON >"$work/tour-build.log" 2>&1 &&
    cmake --build "$work/tour-build" --target e2e_tour >>"$work/tour-build.log" 2>&1 ||
    fail "the tour could not be built"
tour_program="$work/tour-build/bin/e2e_tour"

# Walks a program as the given user, started as a menu starts its desktop entry: the entry's
# command found along the user's PATH (~/.local/bin first where it exists, as Debian's
# ~/.profile makes it), in the entry's folder or the user's home, with a runtime folder of the
# user's own (a login session makes one; Qt warns when there is none). NAME=VALUE words go into
# the program's environment; the tour's own options follow "--". Sets started_exe to the
# executable that the program's process ran.
started_exe=""
tour() {
    local entry="$1" user="$2" name="$3"
    shift 3
    local settings=()
    while (($#)) && [[ "$1" != -- ]]; do
        settings+=("$1")
        shift
    done
    [[ "${1:-}" == -- ]] && shift
    local exec_line path_line command
    exec_line="$(sed -n 's/^Exec=//p' "$entry")"
    path_line="$(sed -n 's/^Path=//p' "$entry")"
    [[ -n "$exec_line" ]] || fail "$entry has no Exec line"
    eval "command=($exec_line)"
    local home search_path=/usr/local/bin:/usr/bin:/bin program
    home="$(getent passwd "$user" | cut -d: -f6)"
    [[ -d "$home/.local/bin" ]] && search_path="$home/.local/bin:$search_path"
    program="$(PATH="$search_path" command -v "${command[0]}")" || fail "$name: ${command[0]} is not on $user's PATH"
    local runtime="$work/runtime-$user"
    mkdir -p "$runtime"
    chown "$user" "$runtime"
    chmod 700 "$runtime"
    local launcher="setpriv --reuid=$user --regid=$(id -g "$user") --init-groups env HOME=$home USER=$user"
    launcher+=" LOGNAME=$user PATH=$search_path XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$home/.config"
    launcher+=" XDG_DATA_HOME=$home/.local/share"
    launcher+=" XDG_SESSION_TYPE=x11 ${settings[*]}"
    if ! E2E_PROGRAMS_DIR="$(dirname "$program")" E2E_LAUNCHER="$launcher" \
        "$tour_program" --directory "${path_line:-$home}" "$@" "$shots/$name" >"$work/$name.tour" 2>&1; then
        sed 's/^/package-test:   /' "$work/$name.tour" >&2
        fail "$name: the tour failed (the screen at the failure: $shots/$name/failure.png)"
    fi
    sed "s/^tour: /package-test: $name: /" "$work/$name.tour"
    started_exe="$(sed -n 's/^tour: \(Quillmark\|Tarnwick\) runs //p' "$work/$name.tour" | head -n 1)"
}

stamp="$work/stamp"
touch "$stamp"
tour /usr/share/applications/Quillmark.desktop "$user" quillmark -- --quillmark
tour /usr/share/applications/Quillmark.desktop "$user" quillmark-scale2 -- --quillmark --scale 2

# Installed for all users, Tarnwick keeps its files in the user's own folder.
tour /usr/share/applications/Tarnwick.desktop "$user" tarnwick -- --files "$home/.local/share/Tarnwick"
[[ "$started_exe" == /usr/bin/Tarnwick ]] || fail "the menu entry started $started_exe"
[[ "$(stat -c '%U %a' "$home/.local/share/Tarnwick")" == "$user 700" ]] ||
    fail "$home/.local/share/Tarnwick is not the user's alone: $(stat -c '%U %a' "$home/.local/share/Tarnwick")"
# Root too: it could write /usr/bin, and must not.
tour /usr/share/applications/Tarnwick.desktop root tarnwick-root XDG_DATA_HOME="$work/root-data" \
    -- --files "$work/root-data/Tarnwick"
written="$(find /usr/bin "/usr/libexec/$package" -newer "$stamp" \( -name 'Test*' -o -user "$user" \) 2>/dev/null)"
[[ -z "$written" && ! -e /usr/bin/Testbat.BAT && ! -e /usr/bin/TestDir.TXT ]] ||
    fail "written into the programs' folders: $written"
say "nothing written in /usr/bin or /usr/libexec/$package"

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
# From the package's build tree, which the user may read but not write.
tree="$(find "$work/packages/source" -mindepth 2 -maxdepth 2 -name 'obj-*' -type d | head -n 1)"
[[ -f "$tree/cmake_install.cmake" ]] || fail "no build tree of the package under $work/packages/source"
as_user test -w "$tree" && fail "the user may write $tree; the test needs a tree they cannot write"
as_user cmake --install "$tree" --prefix "$home/.local" >"$work/user-install.log" 2>&1 ||
    fail "cmake --install as $user: $(tail -n 5 "$work/user-install.log")"
for path in bin/Quillmark bin/Tarnwick libexec/$package/batchcmd share/applications/Tarnwick.desktop \
    share/man/man1/Tarnwick.1 share/metainfo/example.quillmark_tarnwick.Tarnwick.metainfo.xml; do
    [[ -f "$home/.local/$path" ]] || fail "the per-user install has no ~/.local/$path"
done
[[ ! -e "$home/.local/bin/batchcmd" ]] || fail "the per-user install put the interpreter on PATH"
say "per-user install into $home/.local from a tree the user cannot write"
# Tarnwick's own folder is the user's: its files go beside it.
tour "$home/.local/share/applications/Tarnwick.desktop" "$user" user-install -- --files "$home/.local/bin"
[[ "$started_exe" == "$home/.local/bin/Tarnwick" ]] ||
    fail "the menu entry started $started_exe, not the per-user Tarnwick"
say "passed; the screenshots are in $shots"
