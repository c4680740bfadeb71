#!/bin/sh
# The real program under a virtual X server, driven as a user would: two bones are picked in the
# hierarchy, "Bearbeiten" > "IK-Constraint…" makes an IK constraint aimed at a third bone, and the
# hierarchy lists it. The saved document holds it; the hierarchy is compared loosely with a reference.
# Usage: create_ik.sh RIGWRIGHT REPOSITORY [SCREENSHOT]. Exit 77 (skipped) when the X tools are missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
enter_xvfb "$0" "$@"
start_demo bird
grep -q '"ik"' "$doc" && fail "the demo has an IK constraint already"

# Window coordinates of the rows and buttons; the layout is fixed for a 1500 x 920 window. Each
# click waits for what it shows before the next: the inspector, the menu, the dialog, its list.
hierarchy=320x480+2+72
inspector=370x460+1128+100
dialog=600x400+450+300
changes "$inspector" press_at 104 201          # hierarchy: bone "head"
xdotool keydown ctrl
changes "$inspector" press_at 126 265          # Ctrl+click: bone "eye" as well
xdotool keyup ctrl
changes 300x300+100+20 press_at 118 12         # menu "Bearbeiten"
changes "$dialog" press_at 261 181             # "IK-Constraint… (Bones auswählen, Ziel wählen)"
changes 500x300+500+400 press_at 867 492       # the dialog's "Ziel" list
changes 400x200+600+480 press_at 633 607       # target bone "fx"
changes "$dialog" press_at 654 521             # "Anlegen"

# The hierarchy scrolled to its end shows the constraints; the pointer leaves it so no row is hovered.
changes "$hierarchy" xdotool mousemove --window "$win" 150 360 click --repeat 20 5
xdotool mousemove --window "$win" 800 897
settles "$hierarchy"
grab "$work/window.png" || fail "no screenshot"
[ -n "$shot" ] && cp "$work/window.png" "$shot"
convert "$work/window.png" -crop "$hierarchy" +repage "$work/hierarchy.png"
diff=$(rmse_to "$work/hierarchy.png" "$repo/tests/editor_ui/create_ik_reference.png" 50)
awk "BEGIN { exit !($diff < 0.06) }" || fail "the hierarchy differs from the reference (RMSE $diff)"
# The new constraint is the selected row: the toolkit's selection colour must be there.
share=$(colour_share "$work/hierarchy.png" "rgb(45,95,140)" 3)
awk "BEGIN { exit !($share > 0.01) }" || fail "no selected row in the hierarchy (share $share)"

save_to "$work/saved.json"
tr -d ' \n' <"$work/saved.json" | grep -q '"ik":\[{"bones":\["head","eye"\],"name":"ik","order":[0-9]*,"target":"fx"}\]' \
    || fail "the saved document has no IK constraint of head and eye aimed at fx"
say "IK constraint created and listed (hierarchy RMSE $diff)"

close_program
say "passed"
