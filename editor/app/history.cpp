#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/app/state.h"

namespace rw {

// A copy of SkeletonData shares its animations and attachments (shared_ptr<const T>), so a snapshot
// costs the lists and texts only; edits replace what they change.
void EditorApp::push_undo() {
    undo_stack.push_back(document);
    if (undo_stack.size() > kUndoLimit) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
}

// A reparent can reorder the bones: the bone selection and the closed hierarchy rows follow the bones
// by name (names are unique in a document) into the other snapshot's order.
static void follow_bone_order(EditorApp& app, const SkeletonData& before) {
    const std::vector<BoneData>& now = app.document.bones;
    const bool same = before.bones.size() == now.size() &&
                      std::equal(now.begin(), now.end(), before.bones.begin(),
                                 [](const BoneData& a, const BoneData& b) { return a.name == b.name; });
    if (same) return;
    std::map<std::string_view, size_t> index;
    for (size_t i = 0; i < now.size(); ++i) index.emplace(now[i].name, i);
    const auto moved = [&](size_t old) -> std::optional<size_t> {
        if (old >= before.bones.size()) return std::nullopt;
        const auto it = index.find(before.bones[old].name);
        return it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
    };
    std::vector<size_t> selected;
    for (size_t b : app.selection.bones)
        if (const auto m = moved(b)) selected.push_back(*m);
    app.selection.bones = std::move(selected);
    std::set<size_t> collapsed;
    for (size_t b : app.collapsed_bones)
        if (const auto m = moved(b)) collapsed.insert(*m);
    app.collapsed_bones = std::move(collapsed);
}

static void exchange(EditorApp& app, std::vector<SkeletonData>& from, std::vector<SkeletonData>& to) {
    if (from.empty()) return;
    to.push_back(std::move(app.document));
    app.document = std::move(from.back());
    from.pop_back();
    follow_bone_order(app, to.back());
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
