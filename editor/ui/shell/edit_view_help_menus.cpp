// The "Bearbeiten", "Ansicht" and "Hilfe" menus. Edit items close their menu and run a command or open
// a dialog with its presets; View items change view settings in place and keep the menu open.
#include <imgui.h>

#include "editor/app/commands/structure.h"
#include "editor/app/files.h"
#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/shell/shell.h"

namespace rw {

namespace {

// Draws the contents of menus that menu_bar has already opened, so these functions run in the
// middle of a frame, once per frame while their menu is open. A row both draws and acts: its call
// returns true in the frame it is clicked, and the command runs right there, before the rows below
// are drawn. What the edit rows allow follows from the undo stacks, the mode and the selection,
// whose indices are checked against the document before use. Key names in the labels are plain
// text; no key is read here.
bool item(const char* label, bool enabled = true) { return ImGui::MenuItem(label, nullptr, false, enabled); }

// "Bone hinzufügen": under the first selected bone, else the first root bone, 50 units along its x axis.
void add_bone_here(EditorApp& app) {
    // Selected indices past the end of the document are skipped: with 5 bones and a selection
    // yielding 9, then 2, the parent is bone 2.
    std::optional<size_t> parent;
    for (size_t b : app.selection.bones)
        if (b < app.document.bones.size()) {
            parent = b;
            break;
        }
    // The parent links come from the skeleton but the index is used on the document, so the search
    // stays within the shorter list. Without a match, add_bone gets an empty parent.
    if (!parent)
        for (size_t i = 0; i < app.skeleton.bones.size() && i < app.document.bones.size(); ++i)
            if (!app.skeleton.bones[i].parent) {
                parent = i;
                break;
            }
    const size_t bone = add_bone(app, parent, 50, 0);
    // Replaces the whole selection, so the next bone added from the menu hangs under this one and
    // repeated use builds a chain.
    app.selection.bones = {bone};
}

// Empty for an index past the end as well as for no selection, so edit_menu can dereference the
// result without a second range check.
std::optional<size_t> selected_slot(const EditorApp& app) {
    if (app.selection.slot && *app.selection.slot < app.document.slots.size()) return app.selection.slot;
    return std::nullopt;
}

std::optional<size_t> first_selected_bone(const EditorApp& app) {
    for (size_t b : app.selection.bones)
        if (b < app.document.bones.size()) return b;
    return std::nullopt;
}

}  // namespace

void edit_menu(EditorApp& app) {
    const std::optional<size_t> slot = selected_slot(app);
    const std::optional<size_t> bone = first_selected_bone(app);
    if (item("Rückgängig   Strg+Z", !app.undo_stack.empty())) app.undo();
    if (item("Wiederholen   Strg+Y", !app.redo_stack.empty())) app.redo();
    ImGui::Separator();
    // A disabled row never returns true, so `*slot` is not reached while the optional is empty.
    if (item("Slot duplizieren   Strg+D", slot && !app.animate_mode)) duplicate_slot(app, *slot);
    if (item("Bone hinzufügen")) add_bone_here(app);
    // The new slot becomes the selection, but `slot` was read above, so the attachment row sees it
    // from the next frame on.
    if (item("Slot hinzufügen", bone.has_value())) app.selection.slot = add_slot(app, *bone);
    if (item("Attachment hinzufügen…", slot.has_value())) open_attachment_dialog(app);
    ImGui::Separator();
    if (item("IK-Constraint… (Bones auswählen, Ziel wählen)")) open_ik_dialog(app);
    if (item("Transform-Constraint…")) open_transform_dialog(app);
    if (item("Path-Constraint… (Slot mit Pfad wählen)")) open_path_dialog(app);
    if (item("Physik-Constraint… (Bone auswählen)", bone.has_value())) open_physics_dialog(app);
    ImGui::Separator();
    if (item("Skins zusammenführen…")) open_merge_skins_dialog(app);
    if (item("Probleme anzeigen…")) open_problems_window(app);
    ImGui::Separator();
    if (item("Event anlegen…")) open_event_dialog(app);
    if (item("Skin anlegen…")) open_skin_dialog(app);
    if (item("Slider anlegen…")) open_slider_dialog(app);
}

void view_menu(EditorApp& app, float canvas_height) {
    ViewOptions& v = app.view;
    ImGui::Checkbox("Bilder", &v.show_images);
    ImGui::Checkbox("Bones", &v.show_bones);
    ImGui::Checkbox("Bone-Namen", &v.bone_names);
    ImGui::Checkbox("Mesh-Triangles", &v.mesh_triangles);
    ImGui::Checkbox("Mesh-Hülle", &v.mesh_hull);
    ImGui::Checkbox("Region-Umrisse", &v.region_outlines);
    ImGui::Checkbox("Bounding Boxes", &v.bounding_boxes);
    ImGui::Checkbox("Pfade", &v.paths);
    ImGui::Checkbox("Clipping", &v.clipping);
    ImGui::Checkbox("Points", &v.points);
    ImGui::Checkbox("Raster", &v.grid);
    ImGui::SliderFloat("Bone-Größe", &v.bone_scale, 0.3f, 3.0f);
    ImGui::Checkbox("Viewport spiegeln   Strg+M", &v.mirror);
    ImGui::Checkbox("Weights anzeigen (gewählter Bone)", &v.show_weights);
    ImGui::Checkbox("Physik live simulieren (auch ohne Play)", &app.simulate_physics);
    ImGui::Checkbox("Event-Audio abspielen", &app.audio.enabled);
    if (ImGui::Button("Physik zurücksetzen"))
        for (PhysicsConstraint& c : app.skeleton.physics) c.reset_simulation(app.skeleton.time);
    ImGui::Separator();
    // Checkbox writes the new value before it returns true, and does so just in the frame of the
    // click, so the pages are loaded once per change with the new filter already set.
    if (ImGui::Checkbox("Pixel-Art-Filter (nearest)", &app.textures.nearest))
        // Warnings about pages that fail now were given when the atlas was loaded.
        (void)load_page_textures(app.textures, app.services.textures, app.atlas_page_paths());
    if (ImGui::Button("Alles einpassen   F")) app.fit_view(canvas_height);
}

void help_menu(EditorApp& app) {
    if (item("Über Rigwright")) open_about_dialog(app);
    // Without a URL service the link is still drawn and a click does nothing. A failed open is
    // reported through the status text.
    if (dialog_rows::link_text(kMakerUrl, kMakerUrl) && app.services.urls)
        if (Status opened = app.services.urls->open_url(kMakerUrl); !opened)
            app.status = "Link konnte nicht geöffnet werden: " + opened.error();
}

}  // namespace rw
