#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (only what is missing), then configures and
# builds it into build/.
#
#   scripts/setup.sh [--headless] [--tests] [--package] [--windows] [--no-build] [--target NAME]...
#
#   --headless   also what a run without a display needs: virtual display, window manager,
#                input tool, screenshots
#   --tests      also what the tests need (includes --headless) and the Japanese legacy locales
#   --package    also what building and checking the Debian package needs (scripts/package.sh)
#   --windows    also what the Windows build needs (MinGW-w64 for i686, Wine for 32- and
#                64-bit Windows with the i386 architecture, NSIS, ja_JP.UTF-8) and build it
#                into build-windows/ as well
#   --no-build   install only
#   --target     build only this target (may be given more than once)
#
# Packages are installed with apt-get as root, or through sudo otherwise. Where another
# installation holds the package manager's lock, it waits for it (up to ten minutes).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

headless=0
tests=0
package=0
windows=0
build=1
targets=()
while (($#)); do
    case "$1" in
    --headless) headless=1 ;;
    --tests) tests=1 headless=1 ;;
    --package) package=1 ;;
    --windows) windows=1 ;;
    --no-build) build=0 ;;
    --target)
        [[ $# -ge 2 ]] || { echo "setup: --target needs a target name" >&2; exit 2; }
        targets+=("$2")
        shift
        ;;
    -h | --help)
        sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *) echo "setup: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done

# What the build needs is the package's build dependencies (debian/control), installed through
# apt-get build-dep; those that only the tests need (marked <!nocheck>) come with --tests or
# --package. Here: what running the programs and the other checks need besides.
build_profiles=nocheck
((tests || package)) && build_profiles=
packages=(qt6-qpa-plugins)
if ((headless)); then
    packages+=(xvfb xauth openbox xdotool x11-utils imagemagick)
fi
if ((windows)); then
    # wine64 beside wine32: the tests run the programs in a 64-bit Windows too (WoW64).
    packages+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev googletest wine
        wine32:i386 wine64 nsis locales xvfb xauth openbox xdotool x11-utils imagemagick file)
fi
if ((tests)); then
    # weston, xwayland and the toolkit's Wayland plugin: the end-to-end tests on a Wayland desktop;
    # the accessibility bus, a session bus to start it on and the client library screen readers use;
    # the window managers of GNOME (mutter, also as a Wayland compositor), KDE (kwin_x11 with
    # its Breeze decoration) and Xfce (xfwm4), each run with a session bus of its own.
    packages+=(libgmock-dev libbenchmark-dev locales dpkg-dev file
        weston xwayland qt6-wayland
        libatspi2.0-dev at-spi2-core dbus-daemon dbus-bin
        mutter kwin-x11 kwin-style-breeze xfwm4
        clang-14 libclang-rt-14-dev)
fi
if ((package)); then
    # autopkgtest runs the package's own tests (debian/tests) on this machine.
    packages+=(dpkg-dev lintian binutils autopkgtest)
fi

# Runs a command as root: directly when we are root, through sudo otherwise. What is wanted
# names what the command is for, in the message when neither is possible.
as_root() {
    local wanted="$1"
    shift
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "setup: cannot $wanted: that needs root rights." >&2
        echo "setup: You are not root and sudo is not installed; run this script as root," >&2
        echo "setup: or install sudo and allow your user to use it." >&2
        exit 1
    fi
}

# apt-get as root that waits while another installation holds the package manager's lock:
# dpkg's locks through apt's own time-out, the lock of the package lists (apt-get update) by
# trying again.
apt_get() {
    local wanted="$1" output status started=$SECONDS told=0
    shift
    while :; do
        status=0
        output="$(as_root "$wanted" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout=600 "$@" </dev/null 2>&1)" || status=$?
        if ((status != 0)) && ((SECONDS - started < 600)) &&
            grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' <<<"$output"; then
            ((told)) || echo "setup: another installation holds the package manager's lock; waiting for it"
            told=1
            sleep 3
            continue
        fi
        [[ -z "$output" ]] || echo "$output"
        return "$status"
    done
}

missing_packages() {
    local installed
    # dpkg-query fails for a package it has never heard of; that one is simply missing.
    installed="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
        awk '$2 == "installed" { print $1 }' || true)"
    local package
    for package in "${packages[@]}"; do
        # dpkg-query names a package of another architecture (wine32:i386) without it.
        grep -qxF "${package%%:*}" <<<"$installed" || echo "$package"
    done
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: this machine has no dpkg/apt-get; it is meant for Debian 12." >&2
    echo "setup: install by hand: ${packages[*]}" >&2
    exit 1
fi

# The build dependencies that apt-get would install now; "?" where it cannot tell yet (no
# package lists). A simulation, which needs no root rights.
missing_build_dependencies() {
    local simulated
    simulated="$(apt-get -s -o APT::Build-Profiles="$build_profiles" build-dep "$root" 2>/dev/null)" || { echo "?"; return; }
    sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$simulated"
}

mapfile -t missing < <(missing_packages)
mapfile -t missing_build < <(missing_build_dependencies)
if ((${#missing_build[@]})); then
    echo "setup: installing the build dependencies of debian/control${build_profiles:+, without those only the tests need}"
    [[ $(id -u) -eq 0 ]] || ! command -v sudo >/dev/null 2>&1 ||
        echo "setup: through sudo, which may ask for your password"
    apt_get "install the build dependencies" update -qq ||
        { echo "setup: apt-get update failed" >&2; exit 1; }
    apt_get "install the build dependencies" -o APT::Build-Profiles="$build_profiles" build-dep -y -qq \
        --no-install-recommends "$root" ||
        { echo "setup: could not install the build dependencies of $root/debian/control" >&2; exit 1; }
    mapfile -t missing_build < <(missing_build_dependencies)
    if ((${#missing_build[@]})); then
        echo "setup: still missing after apt-get build-dep: ${missing_build[*]}" >&2
        exit 1
    fi
fi
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    [[ $(id -u) -eq 0 ]] || ! command -v sudo >/dev/null 2>&1 ||
        echo "setup: through sudo, which may ask for your password"
    # Wine runs the 32-bit programs with its i386 libraries.
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root "add the i386 architecture" dpkg --add-architecture i386
    fi
    apt_get "install ${missing[*]}" update -qq ||
        { echo "setup: apt-get update failed" >&2; exit 1; }
    apt_get "install ${missing[*]}" install -y -qq --no-install-recommends "${missing[@]}" ||
        { echo "setup: could not install ${missing[*]}" >&2; exit 1; }
    mapfile -t missing < <(missing_packages)
    if ((${#missing[@]})); then
        echo "setup: still missing after apt-get: ${missing[*]}" >&2
        exit 1
    fi
fi

# The code page tests switch LC_CTYPE to Japanese legacy code sets, and an interpreter test to
# GB18030, which takes up to four bytes a character; Debian generates none of them by default.
# They are listed in /etc/locale.gen, from which the locales package makes them again at every
# upgrade, and made by locale-gen, which leaves the locales already there as they are.
have_locale() {
    local wanted
    wanted="$(tr 'A-Z' 'a-z' <<<"$1" | tr -d '_-')"
    locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '_-' | grep -qxF "$wanted"
}
wanted_locales=()
((tests)) && wanted_locales+=("ja_JP.SJIS SHIFT_JIS" "ja_JP.EUC-JP EUC-JP" "ja_JP.UTF-8 UTF-8" "zh_CN.GB18030 GB18030")
# Wine takes its code page (932) and its message font from the locale the prefix is made in.
((windows)) && wanted_locales+=("ja_JP.UTF-8 UTF-8")
if ((${#wanted_locales[@]})); then
    generate=0
    for entry in "${wanted_locales[@]}"; do
        if ! grep -qxF "$entry" /etc/locale.gen 2>/dev/null; then
            echo "setup: listing the locale ${entry%% *} in /etc/locale.gen"
            # Debian lists the locales it supports commented out; such a line is switched on.
            if grep -qxF "# $entry" /etc/locale.gen 2>/dev/null; then
                as_root "list the locale ${entry%% *}" sed -i "s|^# $entry\$|$entry|" /etc/locale.gen
            else
                printf '%s\n' "$entry" | as_root "list the locale ${entry%% *}" tee -a /etc/locale.gen >/dev/null
            fi
        fi
        have_locale "${entry%% *}" || generate=1
    done
    if ((generate)); then
        echo "setup: generating the locales of /etc/locale.gen that are missing"
        as_root "generate the locales" locale-gen --keep-existing >/dev/null
    fi
    for entry in "${wanted_locales[@]}"; do
        have_locale "${entry%% *}" || { echo "setup: could not generate the locale ${entry%% *}" >&2; exit 1; }
    done
fi

((build)) || exit 0

# The preset linux (CMakePresets.json) builds into build/.
configure=(-S "$root" --preset linux)
# A run without a display walks its tour with the end-to-end harness, which needs no test library.
if ((headless)); then
    configure+=(-DBUILD_E2E_HARNESS=ON)
fi
if ((tests)) || dpkg-query -W -f='${db:Status-Status}' libgtest-dev 2>/dev/null | grep -qx installed; then
    configure+=(-DBUILD_TESTING=ON)
else
    configure+=(-DBUILD_TESTING=OFF)
fi
cmake "${configure[@]}"

build_command=(cmake --build "$build_dir" -j "$(nproc)")
for target in "${targets[@]}"; do
    build_command+=(--target "$target")
done
echo "setup: building into $build_dir"
"${build_command[@]}"

if ((windows)); then
    echo "setup: building the Windows programs into $root/build-windows"
    (cd "$root" && cmake --preset windows && cmake --build --preset windows -j "$(nproc)")
fi
