#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, in a prefix of its own: the test
# emulator of build-windows (CMAKE_CROSSCOMPILING_EMULATOR), usable by hand too.
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]   run it (making PREFIX if missing)
#   scripts/wine-run.sh PREFIX --prepare [--own-display]     make PREFIX anew and start its
#                                                            wine server (and a display of its
#                                                            own, which later runs then use)
#   scripts/wine-run.sh PREFIX --stop                        stop them
#
# The prefix is a 32-bit Windows, or with WINEARCH=win64 as it is made a 64-bit one, where
# the 32-bit programs run under WoW64 (later runs follow the prefix as it was made). It is made
# under ja_JP.UTF-8, so its ANSI code page is 932 and its message boxes draw Japanese, with the
# IPA P gothic standing in for "ＭＳ Ｐゴシック". With --own-display it comes with a virtual
# display (Xvfb, with openbox as window manager: windows need a display, and without a window
# manager each top-level window takes seconds to close); otherwise programs draw on the
# caller's DISPLAY. Its wine server is kept alive, and one throwaway program has started Wine's
# services with their output going nowhere: otherwise they would inherit the first test's
# output and ctest would wait for them.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...] | --prepare [--own-display] | --stop" >&2; exit 2; }
prefix="$1"
shift

export WINEPREFIX="$prefix"
# The kind of Windows a new prefix is (WINEARCH, 32-bit unless asked); an existing one stays
# the kind it was made.
requested_arch="${WINEARCH:-win32}"
case "$requested_arch" in
win32 | win64) ;;
*) echo "wine-run: WINEARCH must be win32 or win64, not '$requested_arch'" >&2; exit 2 ;;
esac
WINEARCH="$requested_arch"
if [[ "$1" != --prepare && -s "$prefix/.arch" ]]; then
    WINEARCH="$(<"$prefix/.arch")"
fi
export WINEARCH
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts for the .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

# The display and window manager this script started for the prefix, by process id.
stop() {
    if [[ -d "$prefix" ]]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [[ -f "$prefix/.x-processes" ]]; then
        local pid
        while read -r pid; do
            kill "$pid" 2>/dev/null || true
        done <"$prefix/.x-processes"
        rm -f "$prefix/.x-processes"
    fi
    rm -f "$prefix/.display"
}

start_display() {
    command -v Xvfb >/dev/null 2>&1 || return 0
    : >"$prefix/.display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$prefix/.display" </dev/null >/dev/null 2>&1 &
    echo $! >>"$prefix/.x-processes"
    local waited=0
    while [[ ! -s "$prefix/.display" ]]; do
        ((waited++ < 100)) || { echo "wine-run: the virtual display did not start" >&2; return 1; }
        sleep 0.05
    done
    export DISPLAY=":$(tr -dc 0-9 <"$prefix/.display")"
    if command -v openbox >/dev/null 2>&1; then
        openbox </dev/null >/dev/null 2>&1 &
        echo $! >>"$prefix/.x-processes"
    fi
}

# The server, the display and Wine's services outlive this script: they must not hold what
# the caller had open (a lock taken with flock, a pipe of ctest's).
close_inherited() {
    local fd
    for fd in /proc/$$/fd/*; do
        fd="${fd##*/}"
        ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null || true
    done
}

prepare() {
    close_inherited
    stop
    rm -rf "$prefix"
    mkdir -p "$prefix"
    echo "$WINEARCH" >"$prefix/.arch"
    [[ "${1:-}" != --own-display ]] || start_display
    wineboot -i </dev/null >/dev/null 2>&1 || { echo "wine-run: could not make the prefix $prefix" >&2; exit 1; }
    wineserver -w
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f \
        </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    touch "$prefix/.prepared"
}

case "$1" in
--prepare)
    prepare "${2:-}"
    ;;
--stop)
    stop
    ;;
*)
    if [[ ! -f "$prefix/.prepared" ]]; then
        mkdir -p "$(dirname "$prefix")"
        exec 9>"$prefix.lock"
        flock 9
        [[ -f "$prefix/.prepared" ]] || prepare
        exec 9>&-
    fi
    if [[ -s "$prefix/.display" ]]; then
        DISPLAY=":$(tr -dc 0-9 <"$prefix/.display")"
        export DISPLAY
    fi
    exec wine "$@"
    ;;
esac
