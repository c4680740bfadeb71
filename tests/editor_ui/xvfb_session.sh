# Shared by the scripts that drive the real program under a virtual X server; sourced, not run.
# A script calls `enter_xvfb "$0" "$@"` first, with its arguments RIGWRIGHT REPOSITORY [SCREENSHOT]:
# it runs the script again inside a virtual X server, or exits 77 (skipped) when the X tools are
# missing; inside it sets `bin`, `repo`, `shot` and the scratch folder `work`. `start_demo NAME` then
# starts the program on a copy of a demo (`doc` is the copy's skeleton): `win` is its window and
# `pid` its process.
#
# Nothing waits a fixed time for the program: every gesture is followed by a wait for what it shows
# (a part of the window that changes or comes to rest, a file), with a timeout.

enter_xvfb() {
    script=$1
    shift
    if [ "${1:-}" != "--inside" ]; then
        for tool in xvfb-run Xvfb xdotool import convert compare; do
            command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
        done
        # Another server can take the display number that -a picked between its look and its start:
        # the script then never ran, and a new server is tried.
        started=$(mktemp)
        trap 'rm -f "$started"' EXIT
        for attempt in 1 2 3 4 5; do
            rm -f "$started"
            xvfb-run -a -s "-screen 0 1600x1000x24" sh "$script" --inside "$started" "$@"
            status=$?
            [ -e "$started" ] && { rm -f "$started"; exit $status; }
            echo "$(basename "$script" .sh): no X server (attempt $attempt), trying again"
        done
        rm -f "$started"
        exit 1
    fi
    : >"$2"
    bin=$3
    repo=$4
    shot=${5:-}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# A copy of the demo, since the gestures save it.
start_demo() {
    cp -r "$repo/assets/demo/$1" "$work/$1"
    doc="$work/$1/$1.json"
    start_program "$bin" "$doc"
}

# The real window, not the test environment's dummy video driver.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# GTK, fontconfig and the GL driver keep allocations until exit; leaks are the unit tests' business.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

fail() {
    echo "$(basename "$0" .sh): $*"
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}

say() { echo "$(basename "$0" .sh): $*"; }

# Share of the window covered by one colour (fuzz in percent), 0..1.
colour_share() {
    convert "$1" -fuzz "$3%" -fill white -opaque "$2" -fill black +opaque white -format "%[fx:mean]" info:
}

# Polls a condition (a command) every 0.1 s for up to 30 s; fails with the description when it
# never holds.
wait_until() {
    what=$1
    shift
    i=0
    while [ $i -lt 300 ]; do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what: $(cat "$work/out.log")"
        sleep 0.1
        i=$((i + 1))
    done
    fail "$what: not within 30 s"
}

# The window as it is now, into a file.
grab() { import -window "$win" "$1" 2>/dev/null; }

# A part of the window (WxH+X+Y) as it is now, into a file.
grab_part() { grab "$work/grab.png" && convert "$work/grab.png" -crop "$1" +repage "$2"; }

# The number of pixels in which two pictures differ by more than the fuzz (percent, default 0), into
# $pixels. compare writes large counts as "1.6e+06"; anything but a count (pictures of different
# sizes, a missing file) ends the drive with compare's message.
count_differing() {
    compared=$(compare -fuzz "${3:-0}%" -metric AE "$1" "$2" null: 2>&1)
    pixels=$(printf '%s\n' "$compared" | awk 'NR == 1 && $1 ~ /^[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?$/ { printf "%.0f", $1; ok = 1 }
                                       END { exit !ok }') || fail "comparing $1 with $2: $compared"
}

# Whether two pictures differ in more than a few pixels (more than $min_changed where a gesture must
# change a good part of the picture).
min_changed=8
differs() {
    count_differing "$1" "$2" 3
    [ "$pixels" -gt "$min_changed" ]
}

# Runs a gesture (the arguments after the part) and waits until that part of the window shows it.
changes() {
    part=$1
    shift
    grab_part "$part" "$work/part_before.png" || fail "no screenshot"
    "$@"
    wait_until "a change in $part after '$*'" part_changed "$part"
}
part_changed() { grab_part "$1" "$work/part_now.png" && differs "$work/part_before.png" "$work/part_now.png"; }

# Waits until a part of the window stays the same over three pictures in a row: two alike can
# both come before a busy program has drawn its answer.
settles() {
    grab_part "$1" "$work/part_last.png" || fail "no screenshot"
    rests=0
    wait_until "$1 coming to rest" part_rests "$1"
}
part_rests() {
    grab_part "$1" "$work/part_now.png" || return 1
    if differs "$work/part_last.png" "$work/part_now.png"; then
        cp "$work/part_now.png" "$work/part_last.png"
        rests=0
        return 1
    fi
    rests=$((rests + 1))
    [ $rests -ge 2 ]
}

# Starts the program and waits for its first drawn frame: the canvas colour (40, 42, 48) covers a
# good part of the window then.
start_program() {
    started=$(date +%s%N)
    "$@" >"$work/out.log" 2>&1 &
    pid=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$win" ] || fail "no window of the program within 60 s"
    wait_until "the first frame" first_frame
    say "first frame after $(( ($(date +%s%N) - started) / 1000000 )) ms"
}
first_frame() {
    grab "$work/shot.png" || return 1
    share=$(colour_share "$work/shot.png" "rgb(40,42,48)" 1)
    awk "BEGIN { exit !($share > 0.05) }"
}

# RMSE (0..1) between a screenshot, shrunk by the given percentage, and a reference picture.
rmse_to() {
    convert "$1" -resize "$3%" "$work/small.png"
    compare -metric RMSE "$work/small.png" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
}

# A key or a button held for a tenth of a second: the toolkit reads a press only from a frame.
tap() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}
press_at() {
    xdotool mousemove --window "$win" "$1" "$2" mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# Ctrl+S, awaited by the document file ($doc) reappearing; the saved file is copied to $1.
save_to() {
    rm -f "$doc"
    tap ctrl+s
    wait_until "the file Ctrl+S writes" test -s "$doc"
    # Written by an atomic rename, so the file is whole once it is there.
    cp "$doc" "$1"
}

# The window's close request (SDL turns SIGTERM into one); the program must end by itself, cleanly.
close_program() {
    kill -TERM "$pid"
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
    kill -0 "$pid" 2>/dev/null && fail "still running 30 s after the close request"
    wait "$pid"
    status=$?
    pid=""
    [ $status -eq 0 ] || fail "exit status $status: $(cat "$work/out.log")"
}
