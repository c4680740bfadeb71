#!/bin/sh
# The real program under a virtual X server, on the puppet demo and its weighted torso mesh: with the
# slot picked, M marks the mesh's vertices on the canvas; with a bone added by Ctrl+click, W shows its
# weights; and a click on a number field followed by Tab and a tool key edits nothing.
# Usage: canvas_keys.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
enter_xvfb "$0" "$@"
start_demo puppet

# The canvas alone: the pointer rests on it so that no panel row is hovered, and the picture is taken
# once the canvas has come to rest.
canvas_part=720x400+340+110
canvas() {
    xdotool mousemove --window "$win" 900 480
    settles "$canvas_part"
    grab "$work/window.png" || fail "no screenshot"
    convert "$work/window.png" -crop "$canvas_part" +repage "$1"
}
# How much more of a colour the second picture shows than the first.
gained() {
    a=$(colour_share "$1" "$3" "$4")
    b=$(colour_share "$2" "$3" "$4")
    awk "BEGIN { print $b - $a }"
}
toolbar=1500x60+0+30
inspector=370x460+1128+100

# Window coordinates of the rows; the layout is fixed for a 1500 x 920 window.
changes "$inspector" press_at 100 180  # hierarchy: slot "torso" (its mesh is weighted)
canvas "$work/plain.png"
changes "$canvas_part" tap m
canvas "$work/markers.png"
more=$(gained "$work/plain.png" "$work/markers.png" "rgb(90,230,140)" 3)
awk "BEGIN { exit !($more > 0.0005) }" || fail "M drew no vertex markers (share gained $more)"
say "vertex markers shown (share gained $more)"

xdotool keydown ctrl
changes "$inspector" press_at 114 201  # Ctrl+click: bone "torso1" as well
xdotool keyup ctrl
xdotool mousemove --window "$win" 900 480
changes "$canvas_part" tap w
canvas "$work/weights.png"
[ -n "$shot" ] && cp "$work/window.png" "$shot"
blue=$(gained "$work/plain.png" "$work/weights.png" "rgb(0,40,255)" 8)
red=$(gained "$work/plain.png" "$work/weights.png" "rgb(255,40,0)" 8)
awk "BEGIN { exit !($blue + $red > 0.0005) }" || fail "W drew no weights (blue $blue, red $red)"
say "weights shown (blue $blue, red $red)"

# A bone, one click on its Rotation field, the pointer onto the canvas, Tab, then T: the mode and the
# tool change, the document does not (Tab must not hand the keyboard to the Name field).
changes "$toolbar" tap v
save_to "$work/before.json"
changes "$inspector" press_at 184 265  # hierarchy: bone "head"
# The field, held until it shows itself active, so that the click is taken before the keys.
field=100x16+1280+246
xdotool mousemove --window "$win" 1325 254
settles "$field"
changes "$field" xdotool mousedown 1
changes "$field" xdotool mouseup 1
changes "$field" xdotool mousemove --window "$win" 900 480
changes "$toolbar" tap Tab
changes "$toolbar" tap t
changes "$toolbar" tap Tab
changes "$toolbar" tap v
save_to "$work/after.json"
cmp -s "$work/before.json" "$work/after.json" || fail "Tab and T changed the document"
grep -q '"name": *"t"' "$work/after.json" && fail "a bone was renamed by the tool key"
say "Tab and the tool keys left the document alone"

close_program
say "passed"
