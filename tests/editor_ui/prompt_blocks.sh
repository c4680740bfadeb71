#!/bin/sh
# The real program under a virtual X server, on a copy of the bird demo opened from the command line:
# right after opening, F (fit the view) changes nothing on screen; with the question about unsaved
# changes up (after Ctrl+O, and after the window's close request), Delete, Tab, K and a drag on the
# canvas with the Bone+ tool reach nothing behind it; once it is answered, Delete acts again.
# Checks go by the whole window's picture and the saved file, not by where a panel sits.
# Usage: prompt_blocks.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
enter_xvfb "$0" "$@"
start_demo bird

# Mean brightness of a picture, 0..1.
brightness() { convert "$1" -colorspace gray -format "%[fx:mean]" info:; }

# Waits until the window's picture (in NOW.png) passes the check $1; fails with $2 otherwise.
shows() { grab "$work/now.png" && "$1" "$work/now.png"; }
await() { wait_until "$2" shows "$1"; }
differs_from_ref() { differs "$work/ref.png" "$1"; }
same_as_ref() { ! differs "$work/ref.png" "$1"; }
# The modal question dims (here: lightens) everything behind it.
dimmed() { awk "BEGIN { d = $(brightness "$1") - $ref_light; exit !(d > 0.08 || d < -0.08) }"; }
undimmed() { awk "BEGIN { d = $(brightness "$1") - $ref_light; exit !(d < 0.04 && d > -0.04) }"; }

# Drags near the middle of the canvas, whatever width the side panels take, and above the question
# in the middle of the window (1500 x 920).
drag_on_canvas() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$win" $(($1 + step * 12)) $(($2 - step * 8))
        sleep 0.1
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
}
# Bones of that name in a saved file (a bone's record is the only one named like this).
bones_named() { tr -d ' \n' <"$1" | grep -o "\"name\":\"$2\"" | wc -l; }

ask() {
    grab "$work/ref.png" || fail "no screenshot"
    ref_light=$(brightness "$work/ref.png")
    "$@"
    await dimmed "the question about unsaved changes did not come up"
    say "the question is up"
}
# Escape answers "Abbrechen"; the picture behind comes back.
cancel() {
    tap Escape
    await undimmed "the question did not go away after Escape"
}

# 1. The fit after opening: F fits to the same canvas, so the picture stays. G shows the graph and
# shows the dopesheet again, which tells when F, coming first, was handled.
xdotool mousemove --window "$win" 700 300
settles "$(xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 "+0+0" }')"
cp "$work/part_now.png" "$work/ref.png"
tap f
tap g
await differs_from_ref "G did not switch to the graph"
tap g
await same_as_ref "F right after opening changed the view"
say "F right after opening changed nothing"

# 2. An edited document with a selected bone: a new bone "bone" (Bone+ tool), saved, then keyed in
# animate mode (Tab, K, Tab), which leaves the document edited and the bone selected.
tap b
drag_on_canvas 660 250
save_to "$work/created.json"
[ "$(bones_named "$work/created.json" bone)" = 1 ] || fail "the Bone+ drag made no bone"
tap Tab
tap k
tap Tab

# 3. Ctrl+O asks first; behind the question nothing happens.
ask tap ctrl+o
tap Delete
tap Tab
tap k
drag_on_canvas 620 210
cancel
save_to "$work/asked.json"
[ "$(bones_named "$work/asked.json" bone)" = 1 ] || fail "Delete behind the question deleted the bone"
[ "$(bones_named "$work/asked.json" bone2)" = 0 ] || fail "a drag behind the question made a bone"
say "Delete, Tab, K and a drag behind the question changed nothing"

# Without the question, the same Delete deletes the selected bone.
tap Delete
save_to "$work/deleted.json"
[ "$(bones_named "$work/deleted.json" bone)" = 0 ] || fail "Delete without a question deleted nothing"

# 4. The close request of an edited document (Ctrl+Z brings the bone back) asks too; a drag behind
# it makes no bone, and Escape keeps the program running.
tap ctrl+z
ask kill -TERM "$pid"
drag_on_canvas 620 210
[ -n "$shot" ] && grab "$shot"
cancel
kill -0 "$pid" 2>/dev/null || fail "the program ended although the question was cancelled"
save_to "$work/closing.json"
[ "$(bones_named "$work/closing.json" bone)" = 1 ] || fail "Ctrl+Z did not bring the bone back"
[ "$(bones_named "$work/closing.json" bone2)" = 0 ] || fail "a drag behind the close question made a bone"
say "a drag behind the close question changed nothing"

close_program
say "passed"
