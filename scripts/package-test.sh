#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt-get, and uses the installed
# programs as a user would: started by their desktop entries' commands on a virtual display
# with a window manager, driven by real clicks and keys. Tarnwick runs its whole road
# (Quillmark appears, is used and closed, "終了しました" is answered, the listing is checked);
# an unprivileged user's run shows what happens where the program folder is not writable. The
# same road is then run from an install under a prefix that is not on PATH. Last, the package
# is removed and purged, and nothing of it may remain. Needs root (apt-get), or sudo.
#
#   scripts/package-test.sh [BUILD_FOLDER [SCREENSHOT_FOLDER]]
#
# BUILD_FOLDER defaults to build/ (configured by scripts/setup.sh when it has no cache yet),
# SCREENSHOT_FOLDER to ./package-screenshots.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
shots="${2:-./package-screenshots}"
package=quillmark-tarnwick

say() { echo "package-test: $*"; }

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

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "package-test: installing the package needs root rights; run as root or install sudo" >&2
        exit 1
    fi
}

installed_by_us=0
cleanup() {
    stop_session
    if ((installed_by_us)); then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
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

for tool in cmake cpack dpkg-deb apt-get Xvfb openbox xdotool xwininfo xprop import convert identify setpriv; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing (scripts/setup.sh --tests installs what this test needs)"
done

mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
rm -f "$shots"/*.png

# --- Build the package -------------------------------------------------------------------
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    "$root/scripts/setup.sh" --no-build
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
cmake --build "$build" -j "$(nproc)" --target Quillmark Tarnwick batchcmd
rm -f "$build"/packages/${package}_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || fail "cpack failed"
debs=("$build"/packages/${package}_*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack made no package"
deb="${debs[0]}"
say "package $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/package-test:   /'
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libfontconfig1 libc6 fonts-ipafont-gothic; do
    grep -qE "(^|, )$needed( |,|\$)" <<<"$depends" || fail "the package does not depend on $needed"
done

# --- Install it --------------------------------------------------------------------------
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    say "$package is already installed; it is reinstalled from this build and removed at the end"
fi
install_package() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
        </dev/null >"$work/apt.log" 2>&1
}
install_package || { as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq && install_package; } ||
    fail "apt-get could not install the package"
installed_by_us=1
mapfile -t package_files < <(dpkg-query -L "$package" | while read -r path; do [[ -f "$path" ]] && echo "$path"; done)
say "installed ${#package_files[@]} files"
for path in /usr/bin/Quillmark /usr/bin/Tarnwick /usr/libexec/$package/batchcmd \
    /usr/share/applications/Quillmark.desktop /usr/share/applications/Tarnwick.desktop; do
    [[ -f "$path" ]] || fail "$path was not installed"
done
for size in 16 24 32 48 256; do
    for program in Quillmark Tarnwick; do
        icon="/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
        [[ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" == "${size}x${size}" ]] ||
            fail "$icon is missing or not ${size}x${size}"
    done
done
# Nothing special: no set-user or set-group id, no file capabilities.
[[ ! -e /usr/bin/batchcmd ]] || fail "the interpreter is on PATH"
for path in /usr/bin/Quillmark /usr/bin/Tarnwick /usr/libexec/$package/batchcmd; do
    [[ ! -u "$path" && ! -g "$path" ]] || fail "$path is set-user or set-group id"
    if command -v getcap >/dev/null 2>&1 && [[ -n "$(getcap "$path")" ]]; then
        fail "$path has file capabilities"
    fi
done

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
# one; Qt warns when there is none), the usual PATH, no settings of ours.
user_env=()
make_user_env() {
    local user="$1" runtime="$work/runtime-$1"
    mkdir -p "$runtime"
    chown "$user" "$runtime"
    chmod 700 "$runtime"
    local home
    home="$(getent passwd "$user" | cut -d: -f6)"
    user_env=(env -i "HOME=$home" "USER=$user" "LOGNAME=$user" "PATH=/usr/local/bin:/usr/bin:/bin"
        "DISPLAY=$display" "XDG_RUNTIME_DIR=$runtime" "LANG=${LANG:-C.UTF-8}" "XDG_SESSION_TYPE=x11")
}

# Starts the command of a desktop entry in the entry's folder, as the given user, the way a
# menu does; extra NAME=VALUE words go into the environment. Sets started_pid.
started_pid=""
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
        cd "${path_line:-/}"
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

# Tarnwick's whole road, started from its entry: バッチ処理, Quillmark appears and is used and
# closed, 終了しました is answered with Enter, the listing lies beside Tarnwick.
tarnwick_road() {
    local entry="$1" program_dir="$2" name="$3"
    local listing="$program_dir/TestDir.TXT" script="$program_dir/Testbat.BAT"
    rm -f "$listing"
    start_entry "$entry" root "$name"
    local tarnwick_pid="$started_pid"
    wait_for 15 find_window Tarnwick Form1 || fail "$name: Tarnwick showed no window"
    local tarnwick_window="$window"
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
    grep -q "のディレクトリ" "$listing" || fail "$name: $listing is no directory listing"
    grep -qE " Quillmark"$'\r'"?\$" "$listing" || fail "$name: the listing of $program_dir does not show Quillmark"
    say "$name: listing $listing ($(wc -l <"$listing") lines), script removed"

    window="$tarnwick_window"
    key alt+F4
    wait_for 10 eval '! kill -0 '"$tarnwick_pid"' 2>/dev/null' || fail "$name: Tarnwick did not end when closed"
    wait "$tarnwick_pid" || fail "$name: Tarnwick ended with status $?"
    expect_quiet "$name"
    rm -f "$listing"
}

start_session
quillmark_alone /usr/share/applications/Quillmark.desktop 1 quillmark root
quillmark_alone /usr/share/applications/Quillmark.desktop 2 quillmark-scale2 root
# A system-wide install keeps its files in the user's own folder, root's too.
tarnwick_road /usr/share/applications/Tarnwick.desktop "$(getent passwd root | cut -d: -f6)/.local/share/Tarnwick" tarnwick
[[ ! -e /usr/bin/Testbat.BAT && ! -e /usr/bin/TestDir.TXT ]] || fail "root's run wrote into /usr/bin"

# An unprivileged user without a home of its own: the folder for its files cannot be made, and
# the framework's error box says so.
start_entry /usr/share/applications/Tarnwick.desktop nobody tarnwick-nobody
nobody_pid="$started_pid"
wait_for 15 find_window Tarnwick Form1 || fail "Tarnwick showed no window to the user nobody"
expect_client 244x82 tarnwick-nobody
screenshot tarnwick-nobody-start
click $((52 + 72)) $((26 + 12))
wait_for 10 find_window Tarnwick Tarnwick || fail "no error box for the user nobody"
screenshot tarnwick-nobody-error
key Return
wait_for 10 no_window Tarnwick Tarnwick || fail "Enter did not close the error box"
[[ ! -e /usr/bin/Testbat.BAT ]] || fail "a script was written for the user nobody"
find_window Tarnwick Form1 && key alt+F4
wait_for 10 eval '! kill -0 '"$nobody_pid"' 2>/dev/null' || fail "Tarnwick of nobody did not end"
wait "$nobody_pid" || true
expect_quiet tarnwick-nobody
say "user nobody: the error box, as expected where the user has no folder of its own"

# --- Install under a prefix that is not on PATH ------------------------------------------
prefix="$work/opt/Quillmark と Tarnwick"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed"
tarnwick_road "$prefix/share/applications/Tarnwick.desktop" "$prefix/bin" prefix-tarnwick
stop_session

# --- Remove the package ------------------------------------------------------------------
as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" </dev/null >"$work/purge.log" 2>&1 ||
    fail "apt-get purge failed"
installed_by_us=0
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q .; then
    dpkg-query -W -f='${db:Status-Status}\n' "$package" | grep -qx not-installed ||
        fail "$package is still known to dpkg after purge"
fi
left=()
for path in "${package_files[@]}" /usr/bin/Testbat.BAT /usr/bin/TestDir.TXT; do
    [[ -e "$path" ]] && left+=("$path")
done
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
say "purged; none of its ${#package_files[@]} files is left"
say "passed; the screenshots are in $shots"
