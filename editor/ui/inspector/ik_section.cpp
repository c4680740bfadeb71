// The selected IK constraint: pose values (document in setup mode, runtime in animate mode), setup flags
// and order, key and deletion.
#include <imgui.h>

#include <climits>

#include "editor/app/keys/constraint_keys.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

// Draws the selected IK constraint as editable rows and sends changed values to the document or,
// in animate mode, to the runtime pose. The widgets edit local copies, so nothing is stored until
// the matching write step below them. `index` must be valid in `document.ik`; it may lie past the
// runtime's list, in which case the values come from the document and go back to it.
void ik_section(EditorApp& app, size_t index) {
    set_probe_section("ik");
    IkConstraintData& data = app.document.ik[index];
    strong_text("IK: " + data.name);
    const bool animate = app.animate_mode && index < app.skeleton.ik.size();

    float mix = animate ? app.skeleton.ik[index].mix : data.mix;
    float softness = animate ? app.skeleton.ik[index].softness : data.softness;
    // The sign is shown as a tick: 1 is ticked, 0 and -1 are not. Writing back yields 1 or -1.
    bool bend = (animate ? app.skeleton.ik[index].bendDirection : data.bendDirection) > 0;
    bool compress = animate ? app.skeleton.ik[index].compress : data.compress;
    bool stretch = animate ? app.skeleton.ik[index].stretch : data.stretch;
    bool uniform = data.uniform;

    // `|=` evaluates its right side even when `group` is already true; with `||` the rows after a
    // changed one would not be drawn in that frame.
    bool group = false;
    group |= slider_field("Mix", mix, 0, 1);
    group |= number_field("Softness", softness, 0.5f);
    group |= check_field("Bend positive", bend);
    group |= check_field("Compress", compress);
    group |= check_field("Stretch", stretch);
    if (!app.animate_mode) {
        group |= check_field("Uniform", uniform);
        bool volumetric = data.volumetric;
        const bool vol_changed = check_field("Volumetrisch (scaleY gegenläufig)", volumetric);
        edit_document(app, vol_changed, Rebuild::Yes, [&] { data.volumetric = volumetric; });
    }
    int32_t order = data.order;
    const bool order_changed = int_field("##ik_order", order, 0.25f, INT32_MIN, INT32_MAX);
    probe_last_item("order");
    edit_document(app, order_changed, Rebuild::Yes, [&] { data.order = order; });

    if (group) {
        if (!animate) {
            edit_document(app, true, Rebuild::Yes, [&] {
                data.mix = mix;
                data.softness = softness;
                data.bendDirection = bend ? 1 : -1;
                data.compress = compress;
                data.stretch = stretch;
                data.uniform = uniform;
            });
        } else {
            app.set_pose_value(PoseValue::IkMix, index, mix);
            app.set_pose_value(PoseValue::IkSoftness, index, softness);
            app.set_pose_value(PoseValue::IkBend, index, bend ? 1 : -1);
            app.set_pose_value(PoseValue::IkCompress, index, compress);
            app.set_pose_value(PoseValue::IkStretch, index, stretch);
            // The five pose values are set before the key is made, and one changed row sets them
            // all.
            if (auto_keys(app)) key_edit(app, [&] { key_ik_constraint(app, index); });
        }
    }
    if (app.animate_mode && button_field("IK keyen")) key_edit(app, [&] { key_ik_constraint(app, index); });
    // Comes last because `data` refers into `document.ik`, where a deletion moves later elements
    // up.
    delete_constraint_button(app, ConstraintKind::Ik, index);
}

}  // namespace rw
