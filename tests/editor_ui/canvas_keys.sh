#!/bin/sh
# The real program under a virtual X server, on the puppet demo and its weighted torso mesh: with the
# slot picked, M marks the mesh's vertices on the canvas; with a bone added by Ctrl+click, W shows its
# weights; and a click on a number field followed by Tab and a tool key edits nothing.
# Usage: canvas_keys.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
enter_xvfb "$0" "$@"
start_demo puppet

# The canvas alone, as it is now; the pointer rests on it so that no panel row is hovered.
canvas() {
    xdotool mousemove --window "$win" 900 480
    sleep 0.5
    import -window "$win" "$work/window.png" || fail "no screenshot"
    convert "$work/window.png" -crop 720x400+340+110 +repage "$1"
}
# How much more of a colour the second picture shows than the first.
gained() {
    a=$(colour_share "$1" "$3" "$4")
    b=$(colour_share "$2" "$3" "$4")
    awk "BEGIN { print $b - $a }"
}

# Window coordinates of the rows; the layout is fixed for a 1500 x 920 window.
click_at 100 180                      # hierarchy: slot "torso" (its mesh is weighted)
canvas "$work/plain.png"
tap m
canvas "$work/markers.png"
more=$(gained "$work/plain.png" "$work/markers.png" "rgb(90,230,140)" 3)
awk "BEGIN { exit !($more > 0.0005) }" || fail "M drew no vertex markers (share gained $more)"
say "vertex markers shown (share gained $more)"

xdotool keydown ctrl
click_at 114 201                      # Ctrl+click: bone "torso1" as well
xdotool keyup ctrl
tap w
canvas "$work/weights.png"
[ -n "$shot" ] && cp "$work/window.png" "$shot"
blue=$(gained "$work/plain.png" "$work/weights.png" "rgb(0,40,255)" 8)
red=$(gained "$work/plain.png" "$work/weights.png" "rgb(255,40,0)" 8)
awk "BEGIN { exit !($blue + $red > 0.0005) }" || fail "W drew no weights (blue $blue, red $red)"
say "weights shown (blue $blue, red $red)"

# A bone, one click on its Rotation field, the pointer onto the canvas, Tab, then T: the mode and the
# tool change, the document does not (Tab must not hand the keyboard to the Name field).
tap v
save_to "$work/before.json"
click_at 184 265                      # hierarchy: bone "head"
click_at 1325 254                     # its Rotation field, one click
xdotool mousemove --window "$win" 900 480
sleep 0.2
tap Tab
tap t
tap Tab
tap v
save_to "$work/after.json"
cmp -s "$work/before.json" "$work/after.json" || fail "Tab and T changed the document"
grep -q '"name": *"t"' "$work/after.json" && fail "a bone was renamed by the tool key"
say "Tab and the tool keys left the document alone"

close_program
say "passed"
