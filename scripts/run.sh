#!/usr/bin/env bash
# Sets up and builds the project, then starts its program.
#
#   scripts/run.sh [SCREENSHOT_FOLDER]
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the program simply starts. Without one it
# starts on a virtual display with a window manager, takes a short tour with real clicks,
# saves a screenshot at the start and after each step into SCREENSHOT_FOLDER (default
# ./tour-screenshots), closes everything and ends.
set -euo pipefail

program=Quillmark

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/bin/$program"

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

window=""
find_window() {
    kill -0 "$program_pid" 2>/dev/null || fail "$program ended before it showed its window"
    window="$(xdotool search --all --pid "$program_pid" --name '^Form1$' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]] && xwininfo -id "$window" | grep -q 'IsViewable'
}
wait_for 15 find_window || fail "$program showed no window"

# The client area's position and size on the screen.
client_x=0 client_y=0 client_width=0 client_height=0
read_geometry() {
    local info
    info="$(xwininfo -id "$window")"
    client_x="$(awk -F: '/Absolute upper-left X/ { print $2 + 0 }' <<<"$info")"
    client_y="$(awk -F: '/Absolute upper-left Y/ { print $2 + 0 }' <<<"$info")"
    client_width="$(awk -F: '/^ *Width/ { print $2 + 0 }' <<<"$info")"
    client_height="$(awk -F: '/^ *Height/ { print $2 + 0 }' <<<"$info")"
}

# The window with its frame, as the user sees it.
frame_crop() {
    local left=0 right=0 top=0 bottom=0 extents
    extents="$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')"
    if [[ -n "$extents" ]]; then
        IFS=', ' read -r left right top bottom <<<"$extents"
    fi
    echo "$((client_width + left + right))x$((client_height + top + bottom))+$((client_x - left))+$((client_y - top))"
}

step=0
# Saves a screenshot once the screen has settled: two shots in a row are the same.
screenshot() {
    local name="$1" previous="" current end=$((SECONDS + 5))
    read_geometry
    while :; do
        import -window root -crop "$(frame_crop)" +repage "$work/shot.png"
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

# A real click at a position in the client area.
click() {
    local x=$((client_x + $1)) y=$((client_y + $2)) position
    position="$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd ' ')"
    # --sync waits for a motion, and so forever when the pointer is already there.
    [[ "$position" == "$x $y" ]] || xdotool mousemove --sync "$x" "$y"
    xdotool click 1
}

# Quillmark: "作成" renders the text, "拡大表示" stretches it. Both buttons are 75 × 25 and
# anchored to the right edge, 6 pixels from it.
tour_Quillmark() {
    local button_x=$((client_width - 6 - 75 + 37))
    echo "run: clicking 作成"
    click "$button_x" $((8 + 12))
    screenshot create
    echo "run: clicking 拡大表示"
    click "$button_x" $((40 + 12))
    screenshot enlarge
}

screenshot start
"tour_$program"
kill -0 "$program_pid" 2>/dev/null || fail "$program ended during the tour"
stop
trap - EXIT
echo "run: done; the screenshots are in $shots"
