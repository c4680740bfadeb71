#pragma once
// The left panel (the rig's tree, the draw order, constraints, events, skins) and the right panel (the
// inspector of the selection, sliders, onion skin).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/app/state.h"

namespace rw {

// Left panel.
void hierarchy_panel(EditorApp& app);
// `slots_by_bone`: per bone its slots in ascending order (computed once per frame, like the children).
void bone_tree_node(EditorApp& app, size_t bone, const std::vector<std::vector<size_t>>& children,
                    const std::vector<std::vector<size_t>>& slots_by_bone);
void bone_row(EditorApp& app, size_t bone);
void bone_context_menu(EditorApp& app, size_t bone);
void event_row(EditorApp& app, size_t event);
void draw_order_heading(EditorApp& app);
void draw_order_row(EditorApp& app, size_t slot, size_t position, size_t count, const std::string& name,
                    const std::string& folder_suffix, const std::string& attachment);

// Right panel.
void properties_panel(EditorApp& app);
void skeleton_section(EditorApp& app);
void bone_section(EditorApp& app, size_t bone);
void event_section(EditorApp& app, size_t event);
void slot_section(EditorApp& app, size_t slot);
void attachment_sections(EditorApp& app, size_t slot, const std::shared_ptr<const Attachment>& attachment);
void constraint_section(EditorApp& app, ConstraintKind kind, size_t index);
void ik_section(EditorApp& app, size_t index);
void transform_section(EditorApp& app, size_t index);
void path_section(EditorApp& app, size_t index);
void physics_section(EditorApp& app, size_t index);
void sliders_section(EditorApp& app);
void onion_skin_section(EditorApp& app);

// Removes a constraint with its timelines and skin entries (later ones of its kind move up); the
// caller takes the undo snapshot.
void remove_constraint(SkeletonData& document, ConstraintKind kind, size_t index);

// The name of the attachment the runtime slot shows; none when it shows nothing.
std::optional<std::string> shown_attachment_name(const EditorApp& app, size_t slot);

}  // namespace rw
