/*
 * Fixes the values a new editor and its default document start with, the texts of tools and
 * dialogs, and how undo repairs a selection that no longer fits the document. Most tests build an
 * app without any services, which works because drawing and sound are optional; the logo test
 * passes in a fake texture service to see the upload. The undo test swaps a large document for a
 * smaller one and separates the indices that undo corrects from those it leaves alone. A changed
 * default or label has to be changed here as well.
 */
#include <gtest/gtest.h>

#include "editor/app/state.h"
#include "tests/editor_app/app_fakes.h"

using namespace rw;

namespace {

// The host hands the app around by value.
static_assert(std::is_move_constructible_v<EditorApp> && std::is_move_assignable_v<EditorApp>);

TEST(EditorState, FreshAppStartsFromTheDefaults) {
    EditorApp app;
    EXPECT_EQ(app.status, "Willkommen bei Rigwright");
    ASSERT_EQ(app.document.bones.size(), 1u);
    EXPECT_EQ(app.document.bones[0].name, "root");
    ASSERT_EQ(app.document.skins.size(), 1u);
    EXPECT_EQ(app.document.skins[0].name, "default");
    EXPECT_TRUE(app.document.animations.empty());
    // The skeleton has already been built from the default document by the constructor, so a new
    // app can be posed without a rebuild; needs_rebuild is accordingly false below.
    EXPECT_EQ(app.skeleton.bones.size(), 1u);
    EXPECT_EQ(app.skeleton.data->name, "skeleton");
    EXPECT_EQ(app.anim_state.data.defaultMix, 0.25f);
    EXPECT_TRUE(app.anim_state.data.mixes.empty());

    EXPECT_EQ(app.time, 0);
    EXPECT_EQ(app.zoom, 0.5f);
    EXPECT_EQ(app.view_pan, (std::array<float, 2>{0, 300}));
    EXPECT_EQ(app.speed, 1.0f);
    EXPECT_EQ(app.preview_mix, 0.25f);
    EXPECT_EQ(app.project_dir, ".");
    EXPECT_FALSE(app.file_path);
    EXPECT_FALSE(app.atlas);
    EXPECT_FALSE(app.selected_animation);
    EXPECT_EQ(app.dialog_numbers, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(app.dialog_choice, 0u);
    EXPECT_EQ(app.dialog, DialogKind::None);
    EXPECT_EQ(app.tool, Tool::Select);
    EXPECT_EQ(app.curve_preset, CurvePreset::EaseInOut);
    // modified, needs_rebuild, animate_mode, playing, dialog_flag, isolate; looping, snap, auto-key, physics
    EXPECT_EQ((std::array<bool, 6>{app.modified, app.needs_rebuild, app.animate_mode, app.playing, app.dialog_flag,
                                   app.isolate}),
              (std::array<bool, 6>{}));
    // These four start switched on, unlike the six flags before them. The arrays are compared by
    // position, so a flag added to one side needs its value at the same place on the other.
    EXPECT_EQ((std::array<bool, 4>{app.looping, app.snap_to_frames, app.auto_key, app.simulate_physics}),
              (std::array<bool, 4>{true, true, true, true}));
    EXPECT_TRUE(app.audio.enabled);
    // Sound is enabled, yet no output is open: the mixer appears only with the first sound played.
    EXPECT_FALSE(app.audio.mixer);
    EXPECT_TRUE(app.undo_stack.empty() && app.redo_stack.empty() && app.event_log.empty() && app.problems.empty());
    EXPECT_TRUE(app.pose_overrides.empty() && app.hidden_slots.empty());
    EXPECT_TRUE(app.selection.bones.empty() && app.selection.keys.empty() && !app.selection.slot);

    const ViewOptions& v = app.view;
    EXPECT_EQ(v.bone_scale, 1.0f);
    // Thirteen switches compared in the order listed. Off at the start are mesh triangles, region
    // outlines, bone names, mirror and weights; the other eight are on.
    EXPECT_EQ((std::array<bool, 13>{v.show_bones, v.show_images, v.mesh_triangles, v.mesh_hull, v.region_outlines,
                                    v.bounding_boxes, v.paths, v.clipping, v.points, v.grid, v.bone_names, v.mirror,
                                    v.show_weights}),
              (std::array<bool, 13>{true, true, false, true, false, true, true, true, true, true, false, false, false}));
    EXPECT_EQ(app.brush.radius, 60.0f);
    EXPECT_EQ(app.brush.strength, 0.5f);
    EXPECT_EQ(app.brush.op, WeightPaintOp::Add);
    const OnionSkinSettings& o = app.onion_skin;
    EXPECT_EQ(std::tie(o.frames_before, o.frames_after, o.step), std::make_tuple(2u, 2u, 2u));
    EXPECT_EQ(o.opacity, 0.35f);
    EXPECT_FALSE(o.enabled);
    EXPECT_TRUE(o.tint);
    EXPECT_TRUE(app.textures.textures.empty());
    EXPECT_FALSE(app.textures.nearest);
}

TEST(EditorState, DefaultDocument) {
    const SkeletonData d = default_document();
    EXPECT_EQ(d.name, "skeleton");
    ASSERT_EQ(d.bones.size(), 1u);
    const BoneData& root = d.bones[0];
    EXPECT_FALSE(root.parent);
    EXPECT_EQ(root.color, (Color{0.61f, 0.61f, 0.61f, 1}));
    EXPECT_EQ(std::tie(root.length, root.x, root.y, root.rotation, root.shearX, root.shearY),
              std::make_tuple(0.f, 0.f, 0.f, 0.f, 0.f, 0.f));
    // Scale is the one part of the root's transform that starts at 1 instead of 0, as a scale of 0
    // would collapse everything attached to the bone.
    EXPECT_EQ(std::tie(root.scaleX, root.scaleY), std::make_tuple(1.f, 1.f));
    EXPECT_FALSE(root.skinRequired);
    EXPECT_EQ(root.inherit, Inherit::Normal);
    // The index is optional. Comparing it with 0 also proves that it is set, because an empty
    // optional equals no value.
    EXPECT_EQ(d.defaultSkin, 0u);
    EXPECT_TRUE(d.slots.empty() && d.events.empty() && d.animations.empty() && d.sliders.empty());
    EXPECT_TRUE(d.ik.empty() && d.transform.empty() && d.path.empty() && d.physics.empty());
    EXPECT_EQ(d.fps, 30.0f);
    EXPECT_EQ(d.referenceScale, 0.0f);
    EXPECT_EQ(std::tie(d.x, d.y, d.width, d.height), std::make_tuple(0.f, 0.f, 0.f, 0.f));
    // These optional texts must be unset, which is not the same as being set to an empty string.
    EXPECT_FALSE(d.images || d.audio || d.credits || d.creditsUrl);
    EXPECT_EQ(d.version, "");
}

TEST(EditorState, LogoIsUploadedWithLinearFilteringAndTheIconDecodes) {
    test::FakeTextures textures;
    EditorApp app(AppServices{.textures = &textures});
    // The upload happens in the constructor, before any frame is drawn, and the logo is the only
    // texture sent.
    ASSERT_EQ(textures.uploads.size(), 1u);
    EXPECT_EQ(textures.uploads[0].name, "rwt_logo");
    EXPECT_FALSE(textures.uploads[0].nearest);
    ASSERT_TRUE(app.logo);
    EXPECT_GT(app.logo->width, 0u);

    EXPECT_FALSE(EditorApp().logo);  // headless: no texture, no message
    const auto icon = load_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 256u);
    // Four bytes per pixel, so 256 by 256 gives 262144 bytes. The cast makes the multiplication
    // run in size_t.
    EXPECT_EQ(icon->pixels.size(), size_t(icon->width) * icon->height * 4);
}

TEST(EditorState, LabelsAndTitles) {
    EXPECT_EQ(tool_label(Tool::CreateBone), "Bone+");
    EXPECT_EQ(tool_hint(Tool::Weights), "Weights malen (W)");
    EXPECT_EQ(tool_hint(Tool::Pan), "Pan (H)");
    EXPECT_EQ(curve_preset_label(CurvePreset::EaseInOut), "Ease in/out");
    EXPECT_EQ(dialog_title(DialogKind::About), "\u00dcber Rigwright");
    EXPECT_EQ(dialog_title(DialogKind::MergeSkins), "Skins zusammenf\u00fchren");
    EXPECT_EQ(dialog_title(DialogKind::None), "");
    // Pins the numeric value, so inserting or removing a dialog kind ahead of this one fails the
    // test.
    EXPECT_EQ(static_cast<int>(DialogKind::MergeSkins), 17);
    std::string shown;
    // Joining the labels checks their order as well as their text.
    for (WeightPaintOp op : kWeightPaintOpsShown) shown += std::string(weight_paint_op_label(op)) + " ";
    EXPECT_EQ(shown, "+ \u2212 = ~ ");
}

// Builds a document with the given numbers of bones, slots and empty animations. The default
// document already brings the root, so the loop starts at 1 and asking for 0 bones still gives
// one. For example, 5 bones are the root and b1 to b4, all direct children of the root.
SkeletonData with_bones(size_t bones, size_t slots, size_t animations) {
    SkeletonData d = default_document();
    for (size_t i = 1; i < bones; ++i) {
        BoneData b;
        b.name = "b" + std::to_string(i);
        b.parent = 0;
        d.bones.push_back(b);
    }
    for (size_t i = 0; i < slots; ++i) {
        SlotData s;
        s.name = "s" + std::to_string(i);
        d.slots.push_back(s);
    }
    for (size_t i = 0; i < animations; ++i)
        d.animations.push_back(std::make_shared<const Animation>("a" + std::to_string(i), std::vector<Timeline>{}, 1));
    return d;
}

TEST(EditorState, SelectionRepairAfterUndo) {
    struct Case {
        const char* name;
        size_t animationsBefore, animationsAfter, selected;
        std::optional<size_t> expected;
    };
    const Case cases[] = {
        {"no animations left", 3, 0, 2, std::nullopt},
        {"fewer animations", 3, 2, 2, 0},
        {"index still valid", 3, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app;
        // push_undo records the document as it is at that moment, so the smaller one has to be in
        // place first and is replaced by the larger one only afterwards.
        app.document = with_bones(2, 1, c.animationsAfter);  // the older document, with fewer bones
        app.push_undo();
        app.document = with_bones(5, 3, c.animationsBefore);
        // Out of order on purpose: the repair has to drop 4 and 3, which a document of two bones
        // lacks, and keep 1 and 0 in the order they were selected.
        app.selection.bones = {4, 1, 3, 0};
        app.selection.slot = 2;
        app.selection.vertex = 7;
        app.selection.skin = 5;
        app.selection.event = 3;
        app.selection.slider = 2;
        app.selection.constraint = ConstraintRef{ConstraintKind::Ik, 4};
        app.selection.attachment = "gone";
        app.selection.keys = {{0, 1}};
        app.selected_animation = c.selected;
        app.pose_overrides.push_back(PoseOverride{4});
        app.hidden_slots = {2};
        app.time = 0.5f;

        app.undo();
        EXPECT_EQ(app.selection.bones, (std::vector<size_t>{1, 0}));
        // Slot 2 does not exist in a document with one slot, so the selection is cleared and not
        // moved to another slot.
        EXPECT_FALSE(app.selection.slot);
        // With two animations left, index 2 is out of range and falls back to the first one, not
        // the nearest; index 1 stays, and with none left nothing is selected.
        EXPECT_EQ(app.selected_animation, c.expected);
        // Selected keys are dropped altogether, without checking which of them might still exist.
        EXPECT_TRUE(app.selection.keys.empty());
        EXPECT_TRUE(app.modified && app.needs_rebuild);
        // Left for their users to check against the document.
        EXPECT_EQ(app.selection.vertex, 7u);
        EXPECT_EQ(app.selection.skin, 5u);
        EXPECT_EQ(app.selection.event, 3u);
        EXPECT_EQ(app.selection.slider, 2u);
        EXPECT_EQ(app.selection.constraint, (ConstraintRef{ConstraintKind::Ik, 4}));
        EXPECT_EQ(app.selection.attachment, "gone");
        EXPECT_EQ(app.pose_overrides.size(), 1u);
        // Slot 2 stays in the hidden set although the restored document has only slot 0, so code
        // reading the set must not use its entries as indices unchecked.
        EXPECT_EQ(app.hidden_slots, std::set<size_t>{2});
        EXPECT_EQ(app.time, 0.5f);
    }
}

}  // namespace
