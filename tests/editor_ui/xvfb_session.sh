# Shared by the scripts that drive the real program under a virtual X server; sourced, not run.
# A script calls `enter_xvfb "$0" "$@"` first, with its arguments RIGWRIGHT REPOSITORY [SCREENSHOT]:
# it runs the script again inside a virtual X server, or exits 77 (skipped) when the X tools are
# missing; inside it sets `bin`, `repo`, `shot` and the scratch folder `work`. `start_demo NAME` then
# starts the program on a copy of a demo (`doc` is the copy's skeleton): `win` is its window and
# `pid` its process.

enter_xvfb() {
    script=$1
    shift
    if [ "${1:-}" != "--inside" ]; then
        for tool in xvfb-run Xvfb xdotool import convert compare; do
            command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
        done
        exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$script" --inside "$@"
    fi
    bin=$2
    repo=$3
    shot=${4:-}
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

# Starts the program and waits for its first drawn frame: the canvas colour (40, 42, 48) covers a
# good part of the window then.
start_program() {
    started=$(date +%s%N)
    "$@" >"$work/out.log" 2>&1 &
    pid=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Rigwright$' 2>/dev/null | head -n 1)
    [ -n "$win" ] || fail "no window titled Rigwright within 60 s"
    i=0
    while [ $i -lt 300 ]; do
        if import -window "$win" "$work/shot.png" 2>/dev/null; then
            share=$(colour_share "$work/shot.png" "rgb(40,42,48)" 1)
            if awk "BEGIN { exit !($share > 0.05) }"; then
                say "first frame after $(( ($(date +%s%N) - started) / 1000000 )) ms"
                return 0
            fi
        fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/out.log")"
        sleep 0.1
        i=$((i + 1))
    done
    fail "no frame drawn within 30 s"
}

# RMSE (0..1) between a screenshot, shrunk by the given percentage, and a reference picture.
rmse_to() {
    convert "$1" -resize "$3%" "$work/small.png"
    compare -metric RMSE "$work/small.png" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
}

tap() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
    sleep 0.1
}

# A click at window coordinates, with a pause for the next frame to see it.
click_at() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

# Ctrl+S, awaited by the document file ($doc) reappearing; the saved file is copied to $1.
save_to() {
    rm -f "$doc"
    tap ctrl+s
    i=0
    while [ ! -f "$doc" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
    [ -f "$doc" ] || fail "Ctrl+S wrote nothing within 30 s"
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
