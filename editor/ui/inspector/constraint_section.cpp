// The common frame of the selected constraint: dispatch by kind, and its deletion.
#include <imgui.h>

#include "editor/app/commands/remap.h"
#include "editor/ui/inspector/constraint_common.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

// Fills only the map of the list concerned and leaves the others at their default. With three
// constraints and index 1 removed, 0 stays and 2 becomes 1. An index past the end returns before
// anything is applied, so the document stays as it was.
void remove_constraint(SkeletonData& doc, ConstraintKind kind, size_t index) {
    // The shared renumbering drops the constraint's timelines and skin entries and moves the later
    // constraints' keys and skin entries with them.
    DocumentRemap remap;
    switch (kind) {
        case ConstraintKind::Ik:
            if (index >= doc.ik.size()) return;
            remap.ik = index_remap(doc.ik.size(), {index});
            break;
        case ConstraintKind::Transform:
            if (index >= doc.transform.size()) return;
            remap.transform = index_remap(doc.transform.size(), {index});
            break;
        case ConstraintKind::Path:
            if (index >= doc.path.size()) return;
            remap.path = index_remap(doc.path.size(), {index});
            break;
        case ConstraintKind::Physics:
            if (index >= doc.physics.size()) return;
            remap.physics = index_remap(doc.physics.size(), {index});
            break;
        default: return;
    }
    apply_remap(doc, remap);
}

// The undo state is taken before the removal. The selection has to be cleared afterwards, because
// its index would now name the constraint that moved up, or none at all. The edit mark comes last,
// once the document has its new form.
void delete_constraint_button(EditorApp& app, ConstraintKind kind, size_t index) {
    if (!button_field("Constraint löschen")) return;
    app.push_undo();
    remove_constraint(app.document, kind, index);
    app.selection.constraint.reset();
    app.mark_document_edited();
}

// The index comes from the selection and may outlast the constraint it named, for example after
// the list got shorter. Each case checks it against its own list and draws nothing when it no
// longer fits.
void constraint_section(EditorApp& app, ConstraintKind kind, size_t index) {
    ImGui::PushID("constraint_section");
    switch (kind) {
        case ConstraintKind::Ik:
            if (index < app.document.ik.size()) ik_section(app, index);
            break;
        case ConstraintKind::Transform:
            if (index < app.document.transform.size()) transform_section(app, index);
            break;
        case ConstraintKind::Path:
            if (index < app.document.path.size()) path_section(app, index);
            break;
        case ConstraintKind::Physics:
            if (index < app.document.physics.size()) physics_section(app, index);
            break;
        default: break;
    }
    ImGui::PopID();
}

}  // namespace rw
