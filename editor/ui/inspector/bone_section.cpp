// The first selected bone: name, local transform (setup bone, or pose override in animate mode), keys,
// length, inherit mode, skin flag, colour and parent.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/app/commands/structure.h"
#include "editor/app/keys/bone_keys.h"
#include "editor/expr/expr.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// The index in this list is cast to and from Inherit, so the order must follow the enum.
const std::vector<std::string> kInheritNames = {"Normal", "OnlyTranslation", "NoRotationOrReflection", "NoScale",
                                                "NoScaleOrReflection"};

// Skips the bone's own index, so that its current name does not count as taken.
bool name_taken_by_other_bone(const SkeletonData& doc, size_t bone, const std::string& name) {
    for (size_t i = 0; i < doc.bones.size(); ++i)
        if (i != bone && doc.bones[i].name == name) return true;
    return false;
}

}  // namespace

// n must be a valid index into the document's bones. The posed skeleton is checked separately
// wherever it is read, since its bone count can differ. Most rows follow one pattern: a local copy
// is edited and edit_document gets the change flag and a lambda that writes the value back, so the
// document is written only inside that call.
void bone_section(EditorApp& app, size_t n) {
    set_probe_section("bone");
    ImGui::PushID("bone_section");
    ImGui::Separator();
    strong_text("Bone: " + app.document.bones[n].name);

    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    std::string name;
    // The tests run from cheap to intrusive: accept_rename is asked only after the text was
    // committed and really differs from the current name.
    if (commit_text_field("##bone_name", app.document.bones[n].name, name) && name != app.document.bones[n].name &&
        accept_rename(app, name, [&](const std::string& t) { return name_taken_by_other_bone(app.document, n, t); }))
        edit_document(app, true, Rebuild::Yes, [&] { app.document.bones[n].name = name; });

    // The variables of this bone's number fields.
    set_expr_variable("boneLength", app.document.bones[n].length);
    // These values exist only for a bone that the posed skeleton has. Without one, the world
    // variables are not set here.
    if (n < app.skeleton.bones.size()) {
        const Bone& posed = app.skeleton.bones[n];
        set_expr_variable("worldX", posed.worldX);
        set_expr_variable("worldY", posed.worldY);
        // The angle of the bone's x axis, converted from radians to degrees by 57.29578. With a =
        // 0 and c = 1 the result is 90.
        set_expr_variable("worldRotation", std::atan2(posed.c, posed.a) * 57.29578f);
    }

    // The seven current values: the pose override, else the posed bone in animate mode, else the setup.
    BoneLocal values = bone_local(app.document.bones[n]);
    if (const PoseOverride* p = find_pose_override(app, n))
        values = bone_local(*p);
    else if (app.animate_mode && n < app.skeleton.bones.size())
        values = bone_local(app.skeleton.bones[n]);

    // Remembers which group the changed field belongs to. Both fields of a pair name the same
    // channel, so changing only Y of the scale still edits Scale as a whole.
    std::optional<BoneChannel> channel;
    const auto field = [&](const char* label, float& v, float speed, BoneChannel c) {
        if (number_field(label, v, speed)) channel = c;
    };
    ImGui::PushItemWidth(fields_width({"Scale X", "Y"}));
    field("X", values.x, 0.5f, BoneChannel::Translate);
    ImGui::SameLine();
    // The hidden suffixes "##pos", "##scale" and "##shear" give the three Y fields different ids;
    // with the plain label they would collide.
    field("Y##pos", values.y, 0.5f, BoneChannel::Translate);
    ImGui::PopItemWidth();
    field("Rotation", values.rotation, 0.5f, BoneChannel::Rotate);
    ImGui::PushItemWidth(fields_width({"Scale X", "Y"}));
    field("Scale X", values.scaleX, 0.01f, BoneChannel::Scale);
    ImGui::SameLine();
    field("Y##scale", values.scaleY, 0.01f, BoneChannel::Scale);
    field("Shear X", values.shearX, 0.5f, BoneChannel::Shear);
    ImGui::SameLine();
    field("Y##shear", values.shearY, 0.5f, BoneChannel::Shear);
    ImGui::PopItemWidth();
    if (channel) {
        // Setup mode writes the bone; animate mode writes a pose override, which reaches the document
        // only through auto-key.
        if (!app.animate_mode || auto_keys(app)) begin_edit(app, true);
        // All seven values are passed on, and the channel tells which of them the user edited. The
        // undo step above has to come before this call, since it must capture the state before the
        // change.
        set_bone_transform(app, n, values, *channel);
    }

    if (app.animate_mode) {
        ImGui::TextUnformatted("Key:");
        static constexpr std::pair<const char*, BoneChannel> keys[] = {
            {"Rot", BoneChannel::Rotate}, {"Pos", BoneChannel::Translate}, {"Scale", BoneChannel::Scale},
            {"Shear", BoneChannel::Shear}};
        for (const auto& [label, c] : keys) {
            ImGui::SameLine();
            // A structured binding cannot be captured by reference in C++17, so c is copied into
            // the lambda under its own name.
            if (small_button_field(label)) key_edit(app, [&, c = c] { key_bone_channel(app, n, c); });
        }
    }

    BoneData& bone = app.document.bones[n];
    float length = bone.length;
    const bool length_changed = number_field("Länge", length, 0.5f);
    // Zero or less is stored as 0, so typing -5 gives a bone of length 0.
    edit_document(app, length_changed, Rebuild::Yes, [&] { bone.length = length > 0 ? length : 0; });

    size_t inherit = static_cast<size_t>(bone.inherit);
    // The min keeps the closed text within the five names even if the stored value is larger.
    const bool inherit_changed =
        choice_combo("##tmode", kInheritNames[std::min<size_t>(inherit, 4)], kInheritNames, inherit);
    probe_last_item("tmode");
    edit_document(app, inherit_changed, Rebuild::Yes, [&] { bone.inherit = static_cast<Inherit>(inherit); });

    bool skin_required = bone.skinRequired;
    const bool skin_changed = check_field("Skin-abhängig", skin_required);
    edit_document(app, skin_changed, Rebuild::Yes, [&] { bone.skinRequired = skin_required; });

    ImGui::TextUnformatted("Farbe");
    ImGui::SameLine();
    Color color = bone.color;
    const bool color_changed = color_field("##bone_color", color, true);
    probe_last_item("Farbe");
    edit_document(app, color_changed, Rebuild::Yes, [&] { bone.color = color; });

    // The parent choice offers neither the bone nor its descendants, so no cycle can be made.
    const std::vector<size_t> subtree = bone_descendants(app.document.bones, n);
    // names and indices grow together: a position in the filtered list leads back to the bone's
    // index in the document. With five bones, where bone 2 has the child 3, the choices for bone 2
    // are 0, 1 and 4, and picking the third entry gives indices[2] = 4.
    std::vector<std::string> names;
    std::vector<size_t> indices;
    std::optional<size_t> chosen;
    for (size_t i = 0; i < app.document.bones.size(); ++i) {
        if (std::find(subtree.begin(), subtree.end(), i) != subtree.end()) continue;
        // chosen is a position in the filtered list, not a bone index. An empty parent equals no
        // index, so a root bone leaves it unset.
        if (bone.parent == i) chosen = names.size();
        names.push_back(app.document.bones[i].name);
        indices.push_back(i);
    }
    const std::string closed =
        "Parent: " + (bone.parent && *bone.parent < app.document.bones.size() ? app.document.bones[*bone.parent].name
                                                                               : std::string("-"));
    const bool parent_changed = optional_choice_combo("##parent", closed, "-", names, chosen);
    probe_last_item("parent");
    // "-" passes an empty parent, which makes the bone a root. The bone reference and the lists
    // above are not used after this call, so the command is free to change the bone list.
    if (parent_changed) set_bone_parent(app, n, chosen ? std::optional<size_t>(indices[*chosen]) : std::nullopt);

    if (app.selection.bones.size() > 1)
        ImGui::Text("%zu Bones ausgewählt", app.selection.bones.size());
    ImGui::PopID();
}

}  // namespace rw
