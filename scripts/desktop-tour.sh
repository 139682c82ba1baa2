# Walks the programs on a desktop through their desktop entries, with the tour of the
# end-to-end harness (tests/e2e/tools/tour.cpp): on a virtual display of its own with a
# window manager, real clicks and keys, a screenshot after each step, each program's window
# size, drawing, exit status and quiet error output checked. Sourced by scripts/package-test.sh
# and debian/tests/desktop-tour, which set:
#   root   the source tree        work   a folder for the build and the logs (others may enter it)
#   shots  where screenshots go   fail   a function that reports a failure and exits
#   say    a function that reports a step

# Builds the tour from the source tree into $work/tour-build.
build_tour() {
    cmake -S "$root" -B "$work/tour-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DBUILD_E2E_HARNESS=ON >"$work/tour-build.log" 2>&1 &&
        cmake --build "$work/tour-build" --target e2e_tour >>"$work/tour-build.log" 2>&1 ||
        { tail -n 20 "$work/tour-build.log"; fail "the tour could not be built"; }
    tour_program="$work/tour-build/bin/e2e_tour"
}

# tour ENTRY USER NAME [NAME=VALUE]... -- [TOUR OPTION]...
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
        sed 's/^/    /' "$work/$name.tour"
        fail "$name: the tour failed (the screen at the failure: $shots/$name/failure.png)"
    fi
    sed 's/^tour: /    /' "$work/$name.tour"
    say "$name: walked"
    started_exe="$(sed -n 's/^tour: \(Quillmark\|Tarnwick\) runs //p' "$work/$name.tour" | head -n 1)"
}
