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
server_pid=""
manager_pid=""
started_pids=()

stop_session() {
    local pid
    for pid in "${started_pids[@]}" "$manager_pid" "$server_pid"; do
        [[ -n "$pid" ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    started_pids=() manager_pid="" server_pid=""
}

apt() { env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" </dev/null; }

installed_by_us=0
user_made=0
cleanup() {
    stop_session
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
    [[ -n "$server_pid" ]] && DISPLAY="$display" import -window root "$shots/failure.png" 2>/dev/null &&
        echo "package-test: the screen at the failure: $shots/failure.png" >&2
    exit 1
}

# Polls a command until it succeeds, for at most the given seconds.
wait_for() {
    local seconds="$1"
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}

"$root/scripts/setup.sh" --tests --package --no-build
for tool in cmake dpkg-deb apt-get lintian readelf useradd setpriv Xvfb openbox xdotool xwininfo xprop import convert identify; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
rm -f "$shots"/*.png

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

# --- A desktop session -------------------------------------------------------------------
start_session() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
        >"$work/Xvfb.log" 2>&1 &
    server_pid=$!
    display_ready() { [[ -s "$work/display" && "$(tail -c 1 "$work/display")" == "" ]]; }
    wait_for 15 display_ready || fail "the virtual display did not start"
    display=":$(tr -d '[:space:]' <"$work/display")"
    DISPLAY="$display" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager_pid=$!
    managing() { DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 15 managing || fail "the window manager did not start"
    say "virtual display $display with openbox"
}
x() { DISPLAY="$display" "$@"; }

# A user's session environment: a runtime folder of the user's own (a login session makes
# one; Qt warns when there is none), PATH as Debian's ~/.profile makes it (~/.local/bin first
# where it exists), no settings of ours.
user_env=()
make_user_env() {
    local user="$1" runtime="$work/runtime-$1"
    mkdir -p "$runtime"
    chown "$user" "$runtime"
    chmod 700 "$runtime"
    local home search_path=/usr/local/bin:/usr/bin:/bin
    home="$(getent passwd "$user" | cut -d: -f6)"
    [[ -d "$home/.local/bin" ]] && search_path="$home/.local/bin:$search_path"
    user_env=(env -i "HOME=$home" "USER=$user" "LOGNAME=$user" "PATH=$search_path"
        "DISPLAY=$display" "XDG_RUNTIME_DIR=$runtime" "LANG=${LANG:-C.UTF-8}" "XDG_SESSION_TYPE=x11")
}

# Starts the command of a desktop entry as the given user the way a menu does: in the
# entry's folder, or the user's home where it names none, the program found along the user's
# PATH. Extra NAME=VALUE words go into the environment. Sets started_pid.
started_pid=""
last_tarnwick_exe=""
start_entry() {
    local entry="$1" user="$2" log="$3"
    shift 3
    local exec_line path_line
    exec_line="$(sed -n 's/^Exec=//p' "$entry")"
    path_line="$(sed -n 's/^Path=//p' "$entry")"
    [[ -n "$exec_line" ]] || fail "$entry has no Exec line"
    local command
    eval "command=($exec_line)"
    make_user_env "$user"
    (
        cd "${path_line:-$(getent passwd "$user" | cut -d: -f6)}"
        exec setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
            "${user_env[@]}" "$@" "${command[@]}"
    ) >"$work/$log.out" 2>"$work/$log.log" &
    started_pid=$!
    started_pids+=("$started_pid")
}

# The first viewable window of a class with the given title; sets window.
window=""
find_window() {
    local class="$1" title="$2" id
    window=""
    for id in $(x xdotool search --class "^$class\$" 2>/dev/null); do
        [[ "$(x xdotool getwindowname "$id" 2>/dev/null)" == "$title" ]] || continue
        x xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || continue
        window="$id"
        return 0
    done
    return 1
}
no_window() { ! find_window "$@"; }

client_x=0 client_y=0 client_width=0 client_height=0
read_geometry() {
    local info
    info="$(x xwininfo -id "$window")"
    client_x="$(awk -F: '/Absolute upper-left X/ { print $2 + 0 }' <<<"$info")"
    client_y="$(awk -F: '/Absolute upper-left Y/ { print $2 + 0 }' <<<"$info")"
    client_width="$(awk -F: '/^ *Width/ { print $2 + 0 }' <<<"$info")"
    client_height="$(awk -F: '/^ *Height/ { print $2 + 0 }' <<<"$info")"
}

# The window with its frame, as the user sees it.
frame_crop() {
    local left=0 right=0 top=0 bottom=0 extents
    extents="$(x xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')"
    [[ -n "$extents" ]] && IFS=', ' read -r left right top bottom <<<"$extents"
    echo "$((client_width + left + right))x$((client_height + top + bottom))+$((client_x - left))+$((client_y - top))"
}

# Saves a screenshot of the window once the screen has settled (two shots in a row alike).
screenshot() {
    local name="$1" previous="" current end=$((SECONDS + 5))
    read_geometry
    while :; do
        x import -window root -crop "$(frame_crop)" +repage "$work/shot.png"
        current="$(md5sum <"$work/shot.png")"
        [[ "$current" == "$previous" || $SECONDS -ge $end ]] && break
        previous="$current"
        sleep 0.1
    done
    cp "$work/shot.png" "$shots/$name.png"
    say "screenshot $shots/$name.png"
}

# The bounds of the dark pixels (text) in a part of the client area, as WIDTHxHEIGHT+X+Y.
ink_bounds() {
    local width="$1" height="$2"
    read_geometry
    x import -window root -crop "${width}x${height}+${client_x}+${client_y}" +repage "$work/ink.png"
    convert "$work/ink.png" -colorspace Gray -threshold 40% -negate -trim -format '%wx%h%O' info: 2>/dev/null
}

# A real click at a position in the client area of the current window.
click() {
    local px=$((client_x + $1)) py=$((client_y + $2)) position
    position="$(x xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd ' ')"
    # --sync waits for a motion, and so forever when the pointer is already there.
    [[ "$position" == "$px $py" ]] || x xdotool mousemove --sync "$px" "$py"
    x xdotool click 1
}

# A real key on the current window, activated first.
key() {
    x xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    x xdotool key --clearmodifiers "$@"
}

expect_client() {
    read_geometry
    [[ "${client_width}x${client_height}" == "$1" ]] ||
        fail "$2: client area ${client_width}x${client_height}, expected $1"
}

expect_quiet() {
    [[ ! -s "$work/$1.log" ]] || fail "$1 printed on its error output: $(head -c 400 "$work/$1.log")"
}

# Quillmark as the menu starts it: its window, "作成", "拡大表示", closed with Alt+F4.
# Scale is the toolkit's scale factor; clicks land on the scaled buttons.
quillmark_alone() {
    local entry="$1" scale="$2" name="$3"
    if ((scale == 1)); then
        start_entry "$entry" "$4" "$name"
    else
        start_entry "$entry" "$4" "$name" QT_SCALE_FACTOR="$scale"
    fi
    local pid="$started_pid"
    wait_for 15 find_window Quillmark Form1 || fail "$name: Quillmark showed no window"
    expect_client "$((242 * scale))x$((139 * scale))" "$name"
    screenshot "$name-start"
    local button_x=$(((161 + 37) * scale))
    click "$button_x" $(((8 + 12) * scale))
    drawn() {
        local bounds
        bounds="$(ink_bounds $((150 * scale)) $((139 * scale)))"
        [[ "${bounds%%x*}" -gt $((40 * scale)) ]]
    }
    wait_for 5 drawn || fail "$name: 作成 drew nothing ($(ink_bounds $((150 * scale)) $((139 * scale))))"
    say "$name: the text after 作成 covers $(ink_bounds $((150 * scale)) $((139 * scale)))"
    screenshot "$name-create"
    click "$button_x" $(((40 + 12) * scale))
    stretched() {
        local bounds
        bounds="$(ink_bounds $((158 * scale)) $((139 * scale)))"
        [[ "${bounds%%x*}" -gt $((120 * scale)) ]]
    }
    wait_for 5 stretched || fail "$name: 拡大表示 did not stretch the text ($(ink_bounds $((158 * scale)) $((139 * scale))))"
    say "$name: the text after 拡大表示 covers $(ink_bounds $((158 * scale)) $((139 * scale)))"
    screenshot "$name-enlarge"
    key alt+F4
    wait_for 10 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "$name: Quillmark did not end when closed"
    wait "$pid" || fail "$name: Quillmark ended with status $?"
    expect_quiet "$name"
}

# Tarnwick's whole road as the user, started from its entry: バッチ処理, Quillmark appears and
# is used and closed, 終了しました is answered with Enter, the listing of the folder Tarnwick
# started in lies in the folder for its files, and the script is gone. Extra NAME=VALUE words
# go into Tarnwick's environment.
tarnwick_road() {
    local entry="$1" user="$2" files_dir="$3" name="$4"
    shift 4
    local listing="$files_dir/TestDir.TXT" script="$files_dir/Testbat.BAT"
    rm -f "$listing"
    start_entry "$entry" "$user" "$name" "$@"
    local tarnwick_pid="$started_pid"
    wait_for 15 find_window Tarnwick Form1 || fail "$name: Tarnwick showed no window"
    local tarnwick_window="$window"
    last_tarnwick_exe="$(readlink "/proc/$tarnwick_pid/exe")"
    expect_client 244x82 "$name"
    screenshot "$name-start"
    click $((52 + 72)) $((26 + 12))

    wait_for 20 find_window Quillmark Form1 || fail "$name: the batch did not start Quillmark"
    expect_client 242x139 "$name: Quillmark"
    click $((161 + 37)) $((8 + 12))
    click $((161 + 37)) $((40 + 12))
    stretched() {
        local bounds
        bounds="$(ink_bounds 158 139)"
        [[ "${bounds%%x*}" -gt 120 ]]
    }
    wait_for 5 stretched || fail "$name: Quillmark did not show the stretched text"
    screenshot "$name-quillmark"
    [[ ! -e "$listing" ]] || fail "$name: the listing was written before Quillmark was closed"
    key alt+F4

    wait_for 20 find_window Tarnwick バッチ処理 || fail "$name: no 終了しました box after Quillmark was closed"
    screenshot "$name-done"
    key Return
    wait_for 10 no_window Tarnwick バッチ処理 || fail "$name: Enter did not close the box"
    kill -0 "$tarnwick_pid" 2>/dev/null || fail "$name: Tarnwick ended"

    [[ -f "$listing" ]] || fail "$name: no listing at $listing"
    [[ ! -e "$script" ]] || fail "$name: the script $script is still there"
    local started_in
    started_in="$(readlink "/proc/$tarnwick_pid/cwd")"
    grep -qF " $started_in のディレクトリ" "$listing" || fail "$name: $listing is no listing of $started_in: $(head -c 300 "$listing")"
    say "$name: listing $listing of $started_in ($(wc -l <"$listing") lines), script removed"

    window="$tarnwick_window"
    key alt+F4
    wait_for 10 eval '! kill -0 '"$tarnwick_pid"' 2>/dev/null' || fail "$name: Tarnwick did not end when closed"
    wait "$tarnwick_pid" || fail "$name: Tarnwick ended with status $?"
    expect_quiet "$name"
}

start_session
stamp="$work/stamp"
touch "$stamp"
quillmark_alone /usr/share/applications/Quillmark.desktop 1 quillmark "$user"
quillmark_alone /usr/share/applications/Quillmark.desktop 2 quillmark-scale2 "$user"

# Installed for all users, Tarnwick keeps its files in the user's own folder.
tarnwick_road /usr/share/applications/Tarnwick.desktop "$user" "$home/.local/share/Tarnwick" tarnwick
[[ "$last_tarnwick_exe" == /usr/bin/Tarnwick ]] || fail "the menu entry started $last_tarnwick_exe"
[[ "$(stat -c '%U %a' "$home/.local/share/Tarnwick")" == "$user 700" ]] ||
    fail "$home/.local/share/Tarnwick is not the user's alone: $(stat -c '%U %a' "$home/.local/share/Tarnwick")"
# Root too: it could write /usr/bin, and must not.
tarnwick_road /usr/share/applications/Tarnwick.desktop root "$work/root-data/Tarnwick" tarnwick-root \
    XDG_DATA_HOME="$work/root-data"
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
tarnwick_road "$home/.local/share/applications/Tarnwick.desktop" "$user" "$home/.local/bin" user-install
[[ "$last_tarnwick_exe" == "$home/.local/bin/Tarnwick" ]] ||
    fail "the menu entry started $last_tarnwick_exe, not the per-user Tarnwick"
stop_session
say "passed; the screenshots are in $shots"
