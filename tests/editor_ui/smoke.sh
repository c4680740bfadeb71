#!/bin/sh
# The real program under a virtual X server: it opens its window on a demo, draws, and ends through
# its close request; the picture is compared loosely with a committed reference.
# Usage: smoke.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
enter_xvfb "$0" "$@"
start_demo bird

# What must be visible: the grid and the panels (canvas colour), the bird's yellow, the menu text.
yellow=$(colour_share "$work/shot.png" "rgb(242,182,50)" 12)
awk "BEGIN { exit !($yellow > 0.01) }" || fail "the skeleton is not drawn (yellow share $yellow)"
[ -n "$shot" ] && cp "$work/shot.png" "$shot"
diff=$(rmse_to "$work/shot.png" "$repo/tests/editor_ui/smoke_reference.png" 25)
awk "BEGIN { exit !($diff < 0.08) }" || fail "the window differs from the reference (RMSE $diff)"

# Pick a bone, rotate it in animate mode with Auto-Key, save, undo, save again: the key is in the
# first saved document and gone from the second. Each save is awaited by the file reappearing.
xdotool mousemove --window "$win" 700 500
sleep 0.2
save_to "$work/before.json"
# The body bone, a vertical bone in the middle of the bird; then animate mode and the Rotate tool.
xdotool mousemove --window "$win" 756 300
sleep 0.2
xdotool click 1
sleep 0.2
tap Tab
tap r
# A turn about the bone's origin; the canvas stays where it was when the mode switched.
xdotool mousemove --window "$win" 838 360
sleep 0.2
xdotool mousedown 1
sleep 0.3
for k in 1 2 3 4 5 6; do
    xdotool mousemove --window "$win" $((838 - k * 10)) $((360 - k * 10))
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

close_program
echo "smoke: passed"
