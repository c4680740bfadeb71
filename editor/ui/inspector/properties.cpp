// The inspector at the top of the right panel: the skeleton's own values, then whatever the selection
// names, always in the same order.
#include <imgui.h>

#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

void properties_panel(EditorApp& app) {
    begin_inspector_frame();
    strong_text("Eigenschaften");
    set_probe_section("skeleton");
    const bool open = ImGui::CollapsingHeader("Skeleton");
    probe_last_item("Skeleton");
    if (open) {
        ImGui::Indent();
        skeleton_section(app);
        ImGui::Unindent();
    }
    const Selection& sel = app.selection;
    if (!sel.bones.empty() && sel.bones.front() < app.document.bones.size()) bone_section(app, sel.bones.front());
    if (sel.slot && *sel.slot < app.document.slots.size() && *sel.slot < app.skeleton.slots.size()) {
        ImGui::Separator();
        slot_section(app, *sel.slot);
    }
    if (app.selection.constraint) {
        ImGui::Separator();
        constraint_section(app, app.selection.constraint->kind, app.selection.constraint->index);
    }
    if (app.selection.event && *app.selection.event < app.document.events.size())
        event_section(app, *app.selection.event);
}

}  // namespace rw
