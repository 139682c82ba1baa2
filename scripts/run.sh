#!/usr/bin/env bash
# Sets up and builds the project, then starts its program.
#
#   scripts/run.sh [SCREENSHOT_FOLDER]
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the program simply starts. Without one it
# starts on a virtual display with a window manager, takes a short tour with real clicks,
# saves a screenshot at the start and after each step into SCREENSHOT_FOLDER (default
# ./tour-screenshots), closes everything and ends.
#
# Tarnwick writes its batch script and listing beside itself (build/bin) and lists the
# current directory; the script starts Quillmark by name, which the interpreter finds on PATH.
set -euo pipefail

program=Tarnwick

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/bin/$program"
export PATH="$root/build/bin:$PATH"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    "$root/scripts/setup.sh" --target "$program"
    exec "$binary"
fi

"$root/scripts/setup.sh" --headless --target "$program"

shots="${1:-./tour-screenshots}"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
rm -f "$shots"/[0-9][0-9]-*.png

work="$(mktemp -d)"
server_pid=""
manager_pid=""
program_pid=""

stop() {
    local pid
    for pid in "$program_pid" "$manager_pid" "$server_pid"; do
        [[ -n "$pid" ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    program_pid="" manager_pid="" server_pid=""
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "run: $*" >&2
    for log in "$work"/*.log; do
        [[ -s "$log" ]] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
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

# The server writes the number of the display it took, then a line end, once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
    >"$work/Xvfb.log" 2>&1 &
server_pid=$!
display_ready() { [[ "$(tail -c 1 "$work/display" 2>/dev/null)" == "" && -s "$work/display" ]]; }
wait_for 15 display_ready || fail "the virtual display did not start"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
echo "run: virtual display $DISPLAY"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager_pid=$!
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 15 managing || fail "the window manager did not start"

"$binary" >"$work/$program.log" 2>&1 &
program_pid=$!

# The viewable window of a process with a title, or any viewable one but those given after it.
found=""
find_window_of() {
    local pid="$1" title="$2" candidate
    shift 2
    found=""
    for candidate in $(xdotool search --all --pid "$pid" 2>/dev/null); do
        [[ " $* " == *" $candidate "* ]] && continue
        xwininfo -id "$candidate" 2>/dev/null | grep -q 'IsViewable' || continue
        if [[ -n "$title" ]]; then
            xprop -id "$candidate" _NET_WM_NAME 2>/dev/null | grep -qF "= \"$title\"" || continue
        fi
        found="$candidate"
        return 0
    done
    return 1
}

window=""
find_window() {
    kill -0 "$program_pid" 2>/dev/null || fail "$program ended before it showed its window"
    find_window_of "$program_pid" Form1 && window="$found"
}
wait_for 15 find_window || fail "$program showed no window"

# The client area's position and size on the screen, of the window given (or $window).
client_x=0 client_y=0 client_width=0 client_height=0
read_geometry() {
    local info
    info="$(xwininfo -id "${1:-$window}")"
    client_x="$(awk -F: '/Absolute upper-left X/ { print $2 + 0 }' <<<"$info")"
    client_y="$(awk -F: '/Absolute upper-left Y/ { print $2 + 0 }' <<<"$info")"
    client_width="$(awk -F: '/^ *Width/ { print $2 + 0 }' <<<"$info")"
    client_height="$(awk -F: '/^ *Height/ { print $2 + 0 }' <<<"$info")"
}

# The windows given, with their frames, as the user sees them: the rectangle around them all.
frame_crop() {
    local left right top bottom extents w x0=100000 y0=100000 x1=0 y1=0
    for w in "$@"; do
        read_geometry "$w"
        left=0 right=0 top=0 bottom=0
        extents="$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')"
        if [[ -n "$extents" ]]; then
            IFS=', ' read -r left right top bottom <<<"$extents"
        fi
        ((client_x - left < x0)) && x0=$((client_x - left))
        ((client_y - top < y0)) && y0=$((client_y - top))
        ((client_x + client_width + right > x1)) && x1=$((client_x + client_width + right))
        ((client_y + client_height + bottom > y1)) && y1=$((client_y + client_height + bottom))
    done
    echo "$((x1 - x0))x$((y1 - y0))+$x0+$y0"
}

step=0
# Saves a screenshot of the windows given (or $window) once the screen has settled: two shots
# in a row are the same.
screenshot() {
    local name="$1" previous="" current end=$((SECONDS + 5)) crop
    shift
    crop="$(frame_crop "${@:-$window}")"
    while :; do
        import -window root -crop "$crop" +repage "$work/shot.png"
        current="$(md5sum <"$work/shot.png")"
        [[ "$current" == "$previous" || $SECONDS -ge $end ]] && break
        previous="$current"
        sleep 0.1
    done
    local file
    file="$(printf '%s/%02d-%s.png' "$shots" "$step" "$name")"
    cp "$work/shot.png" "$file"
    echo "run: screenshot $file"
    step=$((step + 1))
}

# A real click at a position in the client area of a window (or $window, with two arguments).
click() {
    (($# == 3)) || set -- "$window" "$@"
    read_geometry "$1"
    local x=$((client_x + $2)) y=$((client_y + $3)) position
    position="$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd ' ')"
    # --sync waits for a motion, and so forever when the pointer is already there.
    [[ "$position" == "$x $y" ]] || xdotool mousemove --sync "$x" "$y"
    xdotool click 1
}

# Quillmark: "作成" renders the text, "拡大表示" stretches it. Both buttons are 75 × 25 and
# anchored to the right edge, 6 pixels from it.
tour_Quillmark() {
    read_geometry
    local button_x=$((client_width - 6 - 75 + 37))
    echo "run: clicking 作成"
    click "$button_x" $((8 + 12))
    screenshot create
    echo "run: clicking 拡大表示"
    click "$button_x" $((40 + 12))
    screenshot enlarge
}

# Tarnwick: "バッチ処理" (145 × 25 at 52,26) runs the script, which starts Quillmark over it;
# Quillmark's buttons are clicked, it is closed as a user closes it, and the completion box
# that follows is answered with Return, which is its OK button.
tour_Tarnwick() {
    local started="$work/started" interpreter="" quillmark="" quillmark_window="" box=""
    touch "$started"
    echo "run: clicking バッチ処理"
    click $((52 + 72)) $((26 + 12))
    started_quillmark() {
        interpreter="$(pgrep -P "$program_pid" | head -n 1)"
        [[ -n "$interpreter" ]] && quillmark="$(pgrep -P "$interpreter" | head -n 1)"
        [[ -n "$quillmark" ]] && find_window_of "$quillmark" Form1 && quillmark_window="$found"
    }
    wait_for 15 started_quillmark || fail "the script started no Quillmark window"
    screenshot batch "$window" "$quillmark_window"

    # Quillmark opens right over Tarnwick; moved down, as a user would drag it, it shows
    # Tarnwick waiting with its button greyed.
    echo "run: moving Quillmark aside"
    read_geometry
    xdotool windowmove "$quillmark_window" "$((client_x + 120))" "$((client_y + 60))"
    local tarnwick_y="$client_y"
    moved_aside() { read_geometry "$quillmark_window"; ((client_y >= tarnwick_y + 40)); }
    wait_for 5 moved_aside || fail "Quillmark could not be moved"
    screenshot waiting "$window" "$quillmark_window"

    read_geometry "$quillmark_window"
    local button_x=$((client_width - 6 - 75 + 37))
    echo "run: clicking 作成 in Quillmark"
    click "$quillmark_window" "$button_x" $((8 + 12))
    screenshot create "$window" "$quillmark_window"
    echo "run: clicking 拡大表示 in Quillmark"
    click "$quillmark_window" "$button_x" $((40 + 12))
    screenshot enlarge "$window" "$quillmark_window"

    echo "run: closing Quillmark (Alt+F4)"
    xdotool windowactivate --sync "$quillmark_window"
    xdotool key --clearmodifiers alt+F4
    completion_box() { find_window_of "$program_pid" "" "$window" && box="$found"; }
    wait_for 15 completion_box || fail "no box came after Quillmark was closed"
    screenshot box "$window" "$box"

    echo "run: OK (Return)"
    xdotool windowactivate --sync "$box"
    xdotool key Return
    box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q 'IsViewable'; }
    wait_for 5 box_gone || fail "the box did not close"
    screenshot ok

    local bin="$root/build/bin"
    [[ -n "$(find "$bin/TestDir.TXT" -newer "$started" 2>/dev/null)" ]] ||
        fail "no new listing $bin/TestDir.TXT"
    [[ ! -e "$bin/Testbat.BAT" ]] || fail "the script $bin/Testbat.BAT is still there"
    echo "run: the listing $bin/TestDir.TXT lists $(sed -n 's/^ \(.*\) のディレクトリ\r$/\1/p' "$bin/TestDir.TXT")"
}

screenshot start
"tour_$program"
kill -0 "$program_pid" 2>/dev/null || fail "$program ended during the tour"
stop
trap - EXIT
echo "run: done; the screenshots are in $shots"
