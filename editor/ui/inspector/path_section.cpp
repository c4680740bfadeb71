// The selected path constraint: position, spacing and mixes (runtime in animate mode), modes and the
// rotation offset (always the document), key and deletion.
#include <imgui.h>

#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// Draws a path constraint's rows and sorts the changes into two groups: pose values, which go to
// the runtime in animate mode, and setup values, which go to the document. Mode combos turn an
// enum into an index into a list of names and back, so each list must follow its enum's order. The
// edits gather in a working copy, which replaces the document's constraint after the undo step has
// begun.
template <class Mode>
bool mode_combo(const char* id, const char* prefix, const std::vector<std::string>& names, Mode& mode) {
    size_t chosen = static_cast<size_t>(mode);
    // A mode beyond the list shows the first name, so `names` must not be empty.
    const std::string closed = std::string(prefix) + (chosen < names.size() ? names[chosen] : names[0]);
    const bool changed = choice_combo(id, closed, names, chosen);
    // Skips the leading "##", so "##posmode" is recorded as "posmode".
    probe_last_item(id + 2);
    if (changed) mode = static_cast<Mode>(chosen);
    return changed;
}

}  // namespace

void path_section(EditorApp& app, size_t index) {
    set_probe_section("path");
    PathConstraintData w = app.document.path[index];
    strong_text("Path: " + w.name);
    const bool animate = app.animate_mode && index < app.skeleton.path.size();
    float position = w.position, spacing = w.spacing, mixRotate = w.mixRotate, mixX = w.mixX, mixY = w.mixY;
    if (animate) {
        const PathConstraint& p = app.skeleton.path[index];
        position = p.position, spacing = p.spacing, mixRotate = p.mixRotate, mixX = p.mixX, mixY = p.mixY;
    }
    bool pose = false, setup = false;
    pose |= number_field("Position", position, 0.005f);
    pose |= number_field("Spacing", spacing, 0.5f);
    pose |= slider_field("Mix Rotate", mixRotate, 0, 1);
    pose |= slider_field("Mix X", mixX, 0, 1);
    pose |= slider_field("Mix Y", mixY, 0, 1);
    static const std::vector<std::string> kPosition = {"Fixed", "Percent"};
    static const std::vector<std::string> kSpacing = {"Length", "Fixed", "Percent", "Proportional"};
    static const std::vector<std::string> kRotate = {"Tangent", "Chain", "ChainScale"};
    setup |= mode_combo("##posmode", "Position: ", kPosition, w.positionMode);
    setup |= mode_combo("##spmode", "Spacing: ", kSpacing, w.spacingMode);
    setup |= mode_combo("##rotmode", "Rotate: ", kRotate, w.rotateMode);
    setup |= number_field("Offset Rotation", w.rotation, 0.5f);

    bool key_now = false;
    if (pose) {
        if (animate) {
            // The order must match the `PoseValue` entries that follow `PathPosition`, since the
            // loop adds `i` to that entry: `i` = 2 writes `mixRotate`.
            const float posed[5] = {position, spacing, mixRotate, mixX, mixY};
            for (size_t i = 0; i < 5; ++i)
                app.set_pose_value(static_cast<PoseValue>(size_t(PoseValue::PathPosition) + i), index, posed[i]);
            key_now = auto_keys(app);
        } else {
            w.position = position, w.spacing = spacing, w.mixRotate = mixRotate, w.mixX = mixX, w.mixY = mixY;
            // Outside the runtime pose these values are document data too, so they take the same
            // write path as the modes.
            setup = true;
        }
    }
    // One call covers both the document write and the automatic key, and it precedes both so that
    // the undo snapshot holds the old state. A pose change without automatic keying takes no
    // snapshot.
    if (setup || key_now) begin_edit(app, true);
    if (setup) {
        app.document.path[index] = std::move(w);
        finish_edit(app, Rebuild::Yes);
    }
    if (key_now) key_path_constraint(app, index);

    if (app.animate_mode && button_field("Path keyen")) key_edit(app, [&] { key_path_constraint(app, index); });
    delete_constraint_button(app, ConstraintKind::Path, index);
}

}  // namespace rw
