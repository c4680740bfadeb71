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
# first saved document and gone from the second. Each step waits for what it shows.
canvas=790x450+330+105
inspector=370x460+1128+100
toolbar=1500x60+0+30
save_to "$work/before.json"
# The body bone, a vertical bone in the middle of the bird; then animate mode and the Rotate tool.
changes "$inspector" press_at 756 300
changes "$toolbar" tap Tab
changes "$toolbar" tap r
# A turn about the bone's origin, step by step; the canvas badge shows the pointer's place, so each
# step is seen before the next. The canvas stays where it was when the mode switched.
changes "$canvas" xdotool mousemove --window "$win" 838 360
xdotool mousedown 1
for k in 1 2 3 4 5 6; do
    changes "$canvas" xdotool mousemove --window "$win" $((838 - k * 10)) $((360 - k * 10))
done
xdotool mouseup 1
save_to "$work/keyed.json"
cmp -s "$work/before.json" "$work/keyed.json" && fail "the rotation made no key"
rotates() { grep -o '"rotate"' "$1" | wc -l; }
[ "$(rotates "$work/keyed.json")" -gt "$(rotates "$work/before.json")" ] || fail "no new rotate timeline in the saved document"
changes "$canvas" tap ctrl+z
save_to "$work/undone.json"
cmp -s "$work/before.json" "$work/undone.json" || fail "Ctrl+Z did not take the key back"
echo "smoke: rotate, key and undo passed"

# Space plays the selected animation: the picture changes, and comes to rest when Space stops it.
min_changed=2000
changes "$canvas" tap space
min_changed=8
tap space
settles "$canvas"
echo "smoke: playback passed"

close_program
echo "smoke: passed"
