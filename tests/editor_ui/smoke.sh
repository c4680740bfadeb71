#!/bin/sh
# The real program under a virtual X server: it opens its window on a demo, draws, and ends through
# its close request; the picture is compared loosely with a committed reference.
# Usage: smoke.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
if [ "${1:-}" != "--inside" ]; then
    for tool in xvfb-run Xvfb xdotool import convert compare; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
    done
    exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$0" --inside "$@"
fi
shift
bin=$1
repo=$2
shot=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The real window, not the test environment's dummy video driver.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# GTK, fontconfig and the GL driver keep allocations until exit; leaks are the unit tests' business.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

fail() {
    echo "smoke: $*"
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}

# A copy of the demo: the gestures below save it.
cp -r "$repo/assets/demo/bird" "$work/bird"
doc="$work/bird/bird.json"
start=$(date +%s%N)
"$bin" "$doc" >"$work/out.log" 2>&1 &
pid=$!

win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Rigwright$' 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window titled Rigwright within 60 s"

# The first frame is there when the canvas colour (40, 42, 48) covers a good part of the window.
canvas_share() {
    convert "$1" -fuzz 1% -fill white -opaque "rgb(40,42,48)" -fill black +opaque white -format "%[fx:mean]" info:
}
drawn=""
i=0
while [ $i -lt 300 ]; do
    if import -window "$win" "$work/shot.png" 2>/dev/null; then
        share=$(canvas_share "$work/shot.png")
        if awk "BEGIN { exit !($share > 0.05) }"; then drawn=yes; break; fi
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/out.log")"
    sleep 0.1
    i=$((i + 1))
done
[ -n "$drawn" ] || fail "no frame drawn within 30 s"
echo "smoke: first frame after $(( ($(date +%s%N) - start) / 1000000 )) ms"

# What must be visible: the grid and the panels (canvas colour), the bird's yellow, the menu text.
yellow=$(convert "$work/shot.png" -fuzz 12% -fill white -opaque "rgb(242,182,50)" -fill black +opaque white -format "%[fx:mean]" info:)
awk "BEGIN { exit !($yellow > 0.01) }" || fail "the skeleton is not drawn (yellow share $yellow)"
convert "$work/shot.png" -resize 25% "$work/small.png"
[ -n "$shot" ] && cp "$work/shot.png" "$shot"
diff=$(compare -metric RMSE "$work/small.png" "$repo/tests/editor_ui/smoke_reference.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
awk "BEGIN { exit !($diff < 0.08) }" || fail "the window differs from the reference (RMSE $diff)"

# Pick a bone, rotate it in animate mode with Auto-Key, save, undo, save again: the key is in the
# first saved document and gone from the second. Each save is awaited by the file reappearing.
tap() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
    sleep 0.1
}
save_to() {
    rm -f "$doc"
    tap ctrl+s
    i=0
    while [ ! -f "$doc" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
    [ -f "$doc" ] || fail "Ctrl+S wrote nothing within 30 s"
    cp "$doc" "$1"
}
xdotool mousemove --window "$win" 700 500
sleep 0.2
save_to "$work/before.json"
# The body bone, a vertical bone in the middle of the bird; then animate mode and the Rotate tool.
xdotool mousemove --window "$win" 778 290
sleep 0.2
xdotool click 1
sleep 0.2
tap Tab
tap r
# A quarter turn about the bone's origin (it sits lower once the tool bar wraps in animate mode).
xdotool mousemove --window "$win" 838 357
sleep 0.2
xdotool mousedown 1
sleep 0.3
for k in 1 2 3 4 5 6; do
    xdotool mousemove --window "$win" $((838 - k * 10)) $((357 - k * 10))
    sleep 0.15
done
xdotool mouseup 1
sleep 0.2
save_to "$work/keyed.json"
cmp -s "$work/before.json" "$work/keyed.json" && fail "the rotation made no key"
rotates() { grep -o '"rotate"' "$1" | wc -l; }
[ "$(rotates "$work/keyed.json")" -gt "$(rotates "$work/before.json")" ] || fail "no new rotate timeline in the saved document"
tap ctrl+z
save_to "$work/undone.json"
cmp -s "$work/before.json" "$work/undone.json" || fail "Ctrl+Z did not take the key back"
echo "smoke: rotate, key and undo passed"

# Space plays the selected animation: the picture must change from one screenshot to a later one.
import -window "$win" "$work/still.png"
tap space
moved=""
i=0
while [ $i -lt 100 ]; do
    sleep 0.1
    import -window "$win" "$work/playing.png" 2>/dev/null || continue
    changed=$(compare -fuzz 5% -metric AE "$work/still.png" "$work/playing.png" null: 2>&1 | sed 's/[^0-9].*//')
    if [ "${changed:-0}" -gt 2000 ]; then moved=yes; break; fi
    i=$((i + 1))
done
[ -n "$moved" ] || fail "playback changed nothing on screen within 10 s"
tap space
echo "smoke: playback passed"

# The window's close request (SDL turns SIGTERM into one); the program must end by itself, cleanly.
kill -TERM "$pid"
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after the close request"
wait "$pid"
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status: $(cat "$work/out.log")"
echo "smoke: passed"
