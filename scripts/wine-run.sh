#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, in a prefix of its own: the test
# emulator of build-windows (CMAKE_CROSSCOMPILING_EMULATOR), usable by hand too.
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]   run it (making PREFIX if missing)
#   scripts/wine-run.sh PREFIX --prepare                     make PREFIX anew, start its server
#   scripts/wine-run.sh PREFIX --stop                        stop PREFIX's wine server
#
# The prefix is a 32-bit one made under ja_JP.UTF-8, so its ANSI code page is 932 and its
# message boxes draw Japanese, with the IPA P gothic standing in for "ＭＳ Ｐゴシック". Its
# wine server is kept alive, and one throwaway program has started Wine's services with
# their output going nowhere: otherwise they would inherit the first test's output and
# ctest would wait for them.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...] | --prepare | --stop" >&2; exit 2; }
prefix="$1"
shift

export WINEPREFIX="$prefix"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts for the .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

prepare() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    wineboot -i </dev/null >/dev/null 2>&1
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
    prepare
    ;;
--stop)
    [[ -d "$prefix" ]] && wineserver -k >/dev/null 2>&1 || true
    ;;
*)
    if [[ ! -f "$prefix/.prepared" ]]; then
        mkdir -p "$(dirname "$prefix")"
        exec 9>"$prefix.lock"
        flock 9
        [[ -f "$prefix/.prepared" ]] || prepare
        exec 9>&-
    fi
    exec wine "$@"
    ;;
esac
