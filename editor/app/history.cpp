#include <algorithm>
#include <utility>

#include "editor/app/state.h"

namespace rw {

// A copy of SkeletonData shares its animations and attachments (shared_ptr<const T>), so a snapshot
// costs the lists and texts only; edits replace what they change.
void EditorApp::push_undo() {
    undo_stack.push_back(document);
    if (undo_stack.size() > kUndoLimit) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
}

static void exchange(EditorApp& app, std::vector<SkeletonData>& from, std::vector<SkeletonData>& to) {
    if (from.empty()) return;
    to.push_back(std::move(app.document));
    app.document = std::move(from.back());
    from.pop_back();
    app.repair_selection();
}

void EditorApp::undo() { exchange(*this, undo_stack, redo_stack); }

void EditorApp::redo() { exchange(*this, redo_stack, undo_stack); }

void EditorApp::new_document() {
    document = default_document();
    ++generation;
    atlas.reset();
    file_path.reset();
    modified = false;
    textures = TextureCache{};
    selection = Selection{};
    selected_animation.reset();
    // Overrides and hidden slots name bones and slots of the old document: drop them as a load does.
    clear_pose_overrides();
    hidden_slots.clear();
    collapsed_bones.clear();
    undo_stack.clear();
    redo_stack.clear();
    rebuild_runtime();
}

void EditorApp::rebuild_runtime() {
    std::optional<size_t> skin = skeleton.skin;
    if (!skin || *skin >= document.skins.size()) skin = document.defaultSkin;

    Skeleton fresh(std::make_shared<const SkeletonData>(document));
    if (fresh.skin != skin) {
        fresh.set_skin(skin);
        fresh.set_slots_to_setup_pose();
    }
    // The slider values a user set survive; sliders added at the end start at their default.
    const size_t kept = std::min(fresh.sliders.size(), skeleton.sliders.size());
    for (size_t i = 0; i < kept; ++i) {
        fresh.sliders[i].value = skeleton.sliders[i].value;
        if (i < fresh.sliderValues.size()) fresh.sliderValues[i] = skeleton.sliders[i].value;
    }
    // Held constraint and slot values name list positions: when a list changed length they may name
    // another element now.
    const auto same_lists = [&](const Skeleton& a, const Skeleton& b) {
        return a.ik.size() == b.ik.size() && a.transform.size() == b.transform.size() &&
               a.path.size() == b.path.size() && a.physics.size() == b.physics.size() && a.slots.size() == b.slots.size();
    };
    if (!same_lists(skeleton, fresh)) {
        value_overrides.clear();
        attachment_overrides.clear();
        deform_overrides.clear();
    }
    skeleton = std::move(fresh);
    needs_rebuild = false;

    restart_preview();
}

}  // namespace rw
