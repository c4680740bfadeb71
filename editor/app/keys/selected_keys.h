#pragma once
// Moving, deleting and shaping selected keys of one animation. The editor commands wrap these with the
// undo snapshot and the copy-on-write edit of the selected animation.
#include <cstddef>
#include <vector>

#include "core/animation/animation.h"
#include "editor/app/keys/key_insert.h"

namespace rw {

// Moves every selected key by delta seconds (clamped at 0, snapped to frames when snap is set): a key
// whose new time another key of its timeline already holds stays where it is, so keys never merge.
// Returns the selection naming the same keys at their new indices; pairs naming no key are dropped.
KeySelection move_keys(Animation& animation, const KeySelection& selection, float delta, bool snap, float fps);

// Removes the selected keys (each once), then every timeline left without keys.
void delete_keys(Animation& animation, const KeySelection& selection);

// Gives the segment from each selected key to the next key of its timeline the preset's curve, on every
// channel; keys without curves or without a next key are skipped.
void set_keys_curve(Animation& animation, const KeySelection& selection, CurvePreset preset);

// The commands on the key selection of the selected animation.
// Moves by delta seconds (a dopesheet drag: the change of its snapped offset since the last call); takes
// no undo snapshot. The selection afterwards names the moved keys. Nothing happens for an empty
// selection or a delta of exactly 0; without a selected animation the selection is emptied.
void move_selected_keys(EditorApp& app, float delta);
// Takes an undo snapshot, deletes the selected keys and empties the selection.
void delete_selected_keys(EditorApp& app);
// Takes an undo snapshot and shapes the selected keys' segments with the preset (for this call only).
void set_selected_curve(EditorApp& app, CurvePreset preset);

}  // namespace rw
