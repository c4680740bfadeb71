// The bone section's Parent combo: every choice keeps parents before their children, so the document
// saves as JSON and .rwt and reopens as it was, and every reference keeps naming the same bone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/app/commands/structure.h"
#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::InspectorHarness;

// An index past the end reads as "?", so a stale reference shows up as a differing line in a
// comparison instead of reading outside the vector.
std::string bone_name(const SkeletonData& d, size_t b) { return b < d.bones.size() ? d.bones[b].name : "?"; }

// Every bone reference of the document by name, sorted; the parent of `except` is left out.
std::vector<std::string> bone_references(const SkeletonData& d, const std::string& except) {
    std::vector<std::string> out;
    const auto name = [&](size_t b) { return bone_name(d, b); };
    // The moved bone's parent is written as "*" because it is the one link meant to change. Its x
    // and rotation stay in the line, so a reparent that rewrote the local values would show.
    for (const BoneData& b : d.bones)
        out.push_back("bone " + b.name + " < " + (b.name == except ? "*" : b.parent ? name(*b.parent) : "-") + " " +
                      std::to_string(b.x) + " " + std::to_string(b.rotation));
    for (const SlotData& s : d.slots) out.push_back("slot " + s.name + " " + name(s.bone));
    const auto list = [&](const std::vector<size_t>& bones) {
        std::string text;
        for (size_t b : bones) text += " " + name(b);
        return text;
    };
    for (const auto& c : d.ik) out.push_back("ik " + c.name + list(c.bones) + " > " + name(c.target));
    for (const auto& c : d.transform) out.push_back("transform " + c.name + list(c.bones) + " > " + name(c.target));
    for (const auto& c : d.path) out.push_back("path " + c.name + list(c.bones));
    for (const auto& c : d.physics) out.push_back("physics " + c.name + " " + name(c.bone));
    for (const auto& s : d.sliders) out.push_back("slider " + s.name + " " + (s.bone ? name(*s.bone) : "-"));
    for (const Skin& skin : d.skins) {
        out.push_back("skin " + skin.name + list(skin.bones));
        for (const auto& [key, a] : skin.attachments) {
            const VertexData* v = a->vertex_data();
            // Attachments without vertex data, or whose vertices carry no bone list, hold no bone
            // indices and add no line.
            if (!v || !v->bones) continue;
            std::vector<size_t> bones;
            // The list is runs of a count followed by that many bone indices. With {2, 3, 4, 1,
            // 5}, i = 0 gives bones 3 and 4, i moves on by 3 to the run giving bone 5, then
            // reaches 5 and stops. The counts must not be turned into names, as they are not
            // indices.
            for (size_t i = 0; i < v->bones->size(); i += (*v->bones)[i] + 1)
                for (size_t k = 1; k <= (*v->bones)[i]; ++k) bones.push_back((*v->bones)[i + k]);
            out.push_back("weights " + skin.name + "/" + key.name + list(bones));
        }
    }
    for (const auto& a : d.animations)
        for (const Timeline& t : a->timelines)
            if (const auto* bt = t.get<BoneTimeline>())
                out.push_back("keys " + a->name + " " + std::to_string(static_cast<int>(bt->kind)) + " " + name(bt->bone) +
                              " " + std::to_string(bt->curves.frame_count()));
    // A reparent may reorder the bones, and the lines follow that order. Sorting makes the lists
    // before and after comparable, while the names inside one line keep their stored order.
    std::sort(out.begin(), out.end());
    return out;
}

// A new document with "arm" and then "hand" added under root.
SkeletonData two_bones_under_root() {
    EditorApp app;
    add_bone(app, 0, 10, 0, "arm");
    add_bone(app, 0, 20, 0, "hand");
    return app.document;
}

struct ParentCase {
    const char* name;
    // A factory instead of a finished document, so that each case edits its own copy.
    std::function<SkeletonData()> document;
    const char* bone;
    const char* parent;  // the entry of the combo, "-" for none
};

TEST(BoneParentCombo, EveryChoiceKeepsParentsFirstAndTheFileReopensAsItWas) {
    const ParentCase cases[] = {
        {"later sibling (new document)", two_bones_under_root, "arm", "hand"},
        {"earlier bone", test::rich_document, "foot", "torso"},
        {"later bone, a subtree with slots, IK, path, physics, weights and keys", test::rich_document, "arm", "target"},
        {"later bone, the subtree holds most of the rig", test::rich_document, "hip", "tail"},
        {"later bone, a subtree with a slider, linked meshes and deform keys", test::rich_document, "leg", "tail"},
        {"to root", test::rich_document, "leg", "-"},
    };
    for (const ParentCase& c : cases) {
        SCOPED_TRACE(c.name);
        InspectorHarness h(c.document());
        EditorApp& app = *h.app;
        // A reference, not a copy: doc and index_of see the document as it is after the edit and
        // again after the undo. Indices taken earlier may then name another bone, so they are
        // looked up anew by name.
        const SkeletonData& doc = app.document;
        const auto index_of = [&](const std::string& name) {
            for (size_t i = 0; i < doc.bones.size(); ++i)
                if (doc.bones[i].name == name) return i;
            return doc.bones.size();
        };
        app.selection.bones = {index_of(c.bone)};
        // A selected key of the first bone timeline, and the moved bone's row closed.
        std::string keyedBone;
        // keyedBone stays empty when there is no current animation or its first timeline is not a
        // bone timeline, and the key check further down is then skipped.
        const auto animation = app.current_animation();
        if (animation && !animation->timelines.empty())
            if (const auto* bt = animation->timelines[0].get<BoneTimeline>()) {
                app.selection.keys = {{0, 1}};
                keyedBone = bone_name(doc, bt->bone);
            }
        app.collapsed_bones = {index_of(c.bone)};
        // Both records are taken before the combo is touched: the names show that the references
        // kept their meaning, the text that undo brings the whole document back.
        const std::vector<std::string> before = bone_references(doc, c.bone);
        const std::string beforeText = to_json_text(doc);
        h.frame();
        // Reset after the first frame, so that the effect checked later counts only what choosing
        // the entry causes.
        h.reset_effect();

        ASSERT_TRUE(h.click_row("bone", "parent"));
        // The list of the combo is a window of its own, so a frame has to run between opening it
        // and clicking an entry.
        h.frame();
        ASSERT_TRUE(h.click_text(c.parent, "##Combo"));
        h.frame();

        const size_t moved = index_of(c.bone);
        ASSERT_LT(moved, doc.bones.size());
        EXPECT_EQ(doc.bones[moved].parent ? bone_name(doc, *doc.bones[moved].parent) : "-", c.parent);
        EXPECT_EQ(test::validate_indices(doc), "");
        EXPECT_EQ(bone_references(doc, c.bone), before);
        EXPECT_EQ(app.selection.bones, std::vector<size_t>{moved});
        EXPECT_TRUE(h.seen_in("##inspector").contains(std::string("Bone: ") + c.bone));
        if (!keyedBone.empty()) {
            ASSERT_EQ(app.selection.keys.size(), 1u);
            // The timeline is reached through the selected key's own index, so the check is about
            // the bone the key belongs to, wherever its timeline stands.
            const auto* bt = app.current_animation()->timelines[app.selection.keys[0].timeline].get<BoneTimeline>();
            ASSERT_TRUE(bt);
            EXPECT_EQ(bone_name(doc, bt->bone), keyedBone);
        }
        EXPECT_EQ(app.collapsed_bones, std::set<size_t>{moved});
        EXPECT_EQ(h.effect().undo, 1u);
        EXPECT_TRUE(h.effect().modified);

        const std::string afterText = to_json_text(doc);
        auto fromJson = read_skeleton_json_text(afterText, nullptr, 1);
        ASSERT_TRUE(fromJson) << fromJson.error().display();
        EXPECT_EQ(to_json_text(*fromJson), afterText);
        // The binary form is read back and written as JSON too, so one text serves to compare both
        // formats with the edited document.
        auto fromRwt = read_rwt_skeleton(write_rwt_skeleton(doc, true), nullptr, 1);
        ASSERT_TRUE(fromRwt) << fromRwt.error().display();
        EXPECT_EQ(to_json_text(*fromRwt), afterText);

        app.undo();
        EXPECT_EQ(to_json_text(doc), beforeText);
        EXPECT_EQ(app.selection.bones, std::vector<size_t>{index_of(c.bone)}) << "the selection follows the bone back";
        EXPECT_EQ(app.collapsed_bones, std::set<size_t>{index_of(c.bone)});
    }
}

// The open state of a bone's row follows the bone when a reparent renumbers the bones.
TEST(BoneParentCombo, TheHierarchyKeepsClosedRowsWithTheirBones) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    // Finds the first matching row among the current probes and returns a copy. Without a match it
    // is empty, which is how the test sees that a row is hidden.
    const auto row = [&](const std::string& label) -> std::optional<RowProbe> {
        for (const RowProbe& p : row_probes())
            if (p.section == "hierarchy" && p.label == label) return p;
        return std::nullopt;
    };
    // Closing "arm" by its arrow hides "hand" below it.
    h.frame();
    const auto arm = row("arm");
    ASSERT_TRUE(arm);
    ASSERT_TRUE(row("hand"));
    // The arrow lies left of the label, so the click goes 0.6 of the font size left of the row's
    // left edge, at half its height. With a font size of 20 that is 12 pixels.
    h.click(ImVec2(arm->min.x - 0.6f * ImGui::GetFontSize(), (arm->min.y + arm->max.y) / 2));
    h.frame();
    EXPECT_FALSE(row("hand"));
    EXPECT_EQ(app.collapsed_bones, std::set<size_t>{3});

    // "hip" moves with its subtree under "target": "arm" gets another index and stays closed, while the
    // bone that takes its old index stays open.
    app.selection.bones = {1};
    ASSERT_TRUE(h.click_row("bone", "parent"));
    h.frame();
    ASSERT_TRUE(h.click_text("target", "##Combo"));
    h.frame();
    h.frame();
    // If "arm" still had index 3, a closed state kept by plain index would pass as well. This
    // makes sure that the bones were really renumbered.
    ASSERT_NE(app.document.bones[3].name, "arm");
    ASSERT_TRUE(row("arm"));
    EXPECT_FALSE(row("hand"));
    for (const char* shown : {"root", "hip", "torso", "leg", "foot", "tail", "target"}) EXPECT_TRUE(row(shown)) << shown;

    // Opening it again shows its child.
    const auto again = row("arm");
    h.click(ImVec2(again->min.x - 0.6f * ImGui::GetFontSize(), (again->min.y + again->max.y) / 2));
    h.frame();
    EXPECT_TRUE(row("hand"));
    EXPECT_TRUE(app.collapsed_bones.empty());
}

}  // namespace
}  // namespace rw
