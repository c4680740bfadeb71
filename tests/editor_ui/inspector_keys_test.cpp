// The inspector's key buttons and animate-mode rows, the region-to-mesh button and the slider's combos,
// driven through their real widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include <imgui_internal.h>

#include "editor/ui/inspector/inspector.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::EditEffect;
using test::InspectorHarness;

// Gestures aim at inspector rows by section and label, and the results are read from the document,
// the runtime skeleton and the harness's undo and flag counters. The keying tests start in
// animate_at_key_time, which puts the editor at kTime in animate mode; the table-driven one then
// counts keys there before and after the gesture, with keys_at_time and a matcher. The order
// matters: select, draw so that the rows exist to be found, reset_effect, act, then read effect.
// Later gestures in a test add to the same counters until the next reset_effect.
constexpr float kTime = 0.2f;  // no key of the fixture's "walk" lies there

// The rich rig, but its bone-driven slider plays "morph": driving "walk" it would pose the walk's
// constraint and sequence keys at the slider's own time over the current one.
SkeletonData keys_document() {
    SkeletonData d = test::rich_document();
    d.sliders[0].animation = "morph";
    return d;
}

// Animate mode at the key time with something selected, drawn twice so the sections are there.
EditorApp& animate_at_key_time(InspectorHarness& h, bool auto_key, const std::function<void(EditorApp&)>& select) {
    // The reference stays good across restart(), which assigns a new EditorApp into the same
    // object. It must not outlive the harness.
    EditorApp& app = *h.app;
    app.animate_mode = true;
    app.auto_key = auto_key;
    app.time = kTime;
    select(app);
    h.frame();
    h.frame();
    return app;
}

// Accepts times between about 0.18 and 0.22, so a key stored slightly off 0.2 still counts, while
// one at 0.25 does not.
bool at_key_time(float t) { return std::fabs(t - kTime) < 0.02f; }

// Keys at kTime in the selected animation's timelines that `match` accepts; each timeline counts
// its keys at that time.
size_t keys_at_time(const EditorApp& app, const std::function<bool(const Timeline&)>& match) {
    size_t n = 0;
    // Needs a selected animation, as the result is dereferenced unchecked; the harness selects
    // animation 0 at construction and in restart().
    for (const Timeline& t : app.current_animation()->timelines) {
        if (!match(t)) continue;
        std::visit(
            [&](const auto& v) {
                // Timelines keep their times in one of two places, inside `curves` or directly in
                // `times`, and the member present is chosen at compile time. A type with neither
                // adds nothing. Each hit adds a bool, so 1 or 0.
                if constexpr (requires { v.curves.times; }) {
                    for (float time : v.curves.times) n += at_key_time(time);
                } else if constexpr (requires { v.times; }) {
                    for (float time : v.times) n += at_key_time(time);
                }
            },
            t.value);
    }
    return n;
}

// Builds a matcher for keys_at_time that wants the variant type, the kind and the target index to
// agree. The type alone is not enough: ConstraintTimeline serves path position, path spacing, path
// mix and transform mixes, which only kind() tells apart.
template <class T>
std::function<bool(const Timeline&)> of_kind(TimelineKind kind, size_t index) {
    // Captured by value, because the returned function is kept in the static case table long after
    // this call has ended.
    return [kind, index](const Timeline& t) {
        const auto* v = std::get_if<T>(&t.value);
        if (!v || t.kind() != kind) return false;
        // The index is compared with whichever owner the type has: slot first, then slider, else
        // constraint. A type with none of the three does not compile here.
        if constexpr (requires { v->slot; }) return v->slot == index;
        else if constexpr (requires { v->slider; }) return v->slider == index;
        else return v->constraint == index;
    };
}

// One row of the table below, filled by position, so the order of the fields is part of the
// table's format. The last two have defaults; a row that sets `nth` must also give `runtime`,
// since it comes first.
struct KeyCase {
    const char* name;
    std::function<void(EditorApp&)> select;
    const char* section;
    const char* label;
    const char* typed;  // a number typed into the field; null: a click
    std::function<bool(const Timeline&)> keyed;
    size_t keys;  // new keys at the key time
    std::function<bool(const EditorApp&)> runtime = [](const EditorApp&) { return true; };
    size_t nth = 0;  // the n-th widget of that label in the section
};

// Fills the `runtime` place in a row that has no runtime check but needs to reach `nth` behind it.
bool anything(const EditorApp&) { return true; }

const std::vector<KeyCase>& key_cases() {
    // Built once, on the first call. The rows hold no state of a run: select and the checks get
    // the editor as an argument, so the same table works after each restart.
    static const std::vector<KeyCase> cases = {
        {"deform of an unweighted mesh", [](EditorApp& a) { a.selection.slot = 3; }, "attachment", "Deform keyen",
         nullptr, of_kind<DeformTimeline>(TimelineKind::Deform, 3), 1},
        {"deform of a weighted mesh, first key", [](EditorApp& a) { a.selection.slot = 1; }, "attachment",
         "Deform keyen", nullptr, of_kind<DeformTimeline>(TimelineKind::Deform, 1), 1},
        {"path key: position, spacing and mixes", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Path, 0}; },
         "path", "Path keyen", nullptr,
         [](const Timeline& t) {
             // One button writes three timelines, so the matcher accepts all three and the case
             // expects 3 new keys, one in each. A missing mix key, say, would give 2 and fail.
             return of_kind<ConstraintTimeline>(TimelineKind::PathConstraintPosition, 0)(t) ||
                    of_kind<ConstraintTimeline>(TimelineKind::PathConstraintSpacing, 0)(t) ||
                    of_kind<ConstraintTimeline>(TimelineKind::PathConstraintMix, 0)(t);
         },
         3},
        {"path position with auto-key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Path, 0}; },
         "path", "Position", "0.5", of_kind<ConstraintTimeline>(TimelineKind::PathConstraintPosition, 0), 1,
         [](const EditorApp& a) { return a.skeleton.path[0].position == 0.5f && a.document.path[0].position == 0; }},
        {"path mix x with auto-key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Path, 1}; }, "path",
         "Mix X", "0.25", of_kind<ConstraintTimeline>(TimelineKind::PathConstraintMix, 1), 1,
         [](const EditorApp& a) { return a.skeleton.path[1].mixX == 0.25f && a.document.path[1].mixX == 1; }},
        {"ik key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Ik, 0}; }, "ik", "IK keyen", nullptr,
         of_kind<IkConstraintTimeline>(TimelineKind::IkConstraint, 0), 1},
        {"transform mixes key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Transform, 0}; },
         "transform", "Mixes keyen", nullptr, of_kind<ConstraintTimeline>(TimelineKind::TransformConstraint, 0), 1},
        {"physics reset key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Physics, 0}; }, "physics",
         "Reset-Key", nullptr, of_kind<PhysicsResetTimeline>(TimelineKind::PhysicsConstraintReset, 0), 1},
        {"physics strength key", [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Physics, 0}; },
         "physics", "key", nullptr,
         [](const Timeline& t) {
             // of_kind does not look at the property, so this matcher is written out. The
             // constraint is an optional: a timeline that names no constraint compares unequal to
             // 0 and is not counted.
             const auto* p = std::get_if<PhysicsConstraintTimeline>(&t.value);
             return p && p->constraint == std::optional<size_t>(0) && p->property == PhysicsProperty::Strength;
         },
         1, anything, 1},
        {"slot colour key", [](EditorApp& a) { a.selection.slot = 2; }, "slot", "key", nullptr,
         of_kind<ColorTimeline>(TimelineKind::Rgba, 2), 1},
        {"slider value", [](EditorApp& a) { a.selection.slider = 1; }, "sliders", "Wert keyen", nullptr,
         of_kind<SliderTimeline>(TimelineKind::Slider, 1), 1},
        {"slider mix, a new timeline", [](EditorApp& a) { a.selection.slider = 1; }, "sliders", "Mix keyen", nullptr,
         of_kind<SliderTimeline>(TimelineKind::SliderMix, 1), 1},
    };
    return cases;
}

// Runs the whole table through one harness. For example, "path position with auto-key" types 0.5:
// the position timeline gains one key at 0.2, the skeleton shows 0.5, the document's setup value
// stays 0, and undo brings the count back.
TEST(InspectorKeys, KeyButtonsAndAutoKeyedRowsKeyOnceWithOneSnapshot) {
    InspectorHarness h;
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh document and an empty history, so keys and snapshots of the case
        // before cannot be counted here.
        h.restart(keys_document());
        EditorApp& app = animate_at_key_time(h, true, c.select);
        // The expectation is relative to this count, taken after the selection and before the
        // gesture.
        const size_t before = keys_at_time(app, c.keyed);
        h.reset_effect();
        // `nth` applies to clicks only; a typed row goes to the first widget of its label.
        const bool done = c.typed ? h.type_number(c.section, c.label, c.typed) : h.click_row(c.section, c.label, c.nth);
        ASSERT_TRUE(done) << "no widget " << c.section << "/" << c.label;
        EXPECT_EQ(keys_at_time(app, c.keyed), before + c.keys);
        // The gesture has changed the animation; another frame lets the editor pose the skeleton
        // from it before the runtime value is read.
        h.frame();
        EXPECT_TRUE(c.runtime(app)) << "the value shows after the key";
        const EditEffect e = h.effect();
        EXPECT_EQ(e.undo, 1u);
        EXPECT_TRUE(e.modified);
        app.undo();
        EXPECT_EQ(keys_at_time(app, c.keyed), before) << "one Ctrl+Z takes the key back";
    }
}

// Without auto-key a typed pose value goes to the skeleton alone: spacing becomes 7 there and
// stays 0 in the document, with no snapshot and no modified flag.
TEST(InspectorKeys, AnimateRowsWithoutAutoKeyPoseOnly) {
    InspectorHarness h(keys_document());
    EditorApp& app = animate_at_key_time(h, false, [](EditorApp& a) { a.selection.constraint = {ConstraintKind::Path, 0}; });
    const auto position = of_kind<ConstraintTimeline>(TimelineKind::PathConstraintPosition, 0);
    h.reset_effect();
    ASSERT_TRUE(h.type_number("path", "Spacing", "7"));
    EXPECT_EQ(app.skeleton.path[0].spacing, 7);
    EXPECT_EQ(app.document.path[0].spacing, 0);
    EXPECT_EQ(keys_at_time(app, position), 0u);
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);
    // The rotation offset is no pose value: it writes the document even in animate mode.
    ASSERT_TRUE(h.type_number("path", "Offset Rotation", "12"));
    EXPECT_EQ(app.document.path[0].rotation, 12);
    // The counters still run from the reset before the spacing edit. That edit took no snapshot,
    // so the single one seen here belongs to the rotation offset.
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().rebuild);
}

TEST(InspectorKeys, HeldDeformIsKeyedOrResetFromTheMeshSection) {
    InspectorHarness h(keys_document());
    // "leg", an unweighted mesh with deform keys at 0 and 1.
    EditorApp& app = animate_at_key_time(h, false, [](EditorApp& a) { a.selection.slot = 3; });
    // A copy of the deform the animation gives at 0.2, between the keys at 0 and 1. Later
    // comparisons need it to stay put while the skeleton is posed anew.
    std::vector<float> moved = app.skeleton.slots[3].deform;
    ASSERT_FALSE(moved.empty());
    moved[0] += 40;
    app.set_pose_deform(3, moved);
    h.frame();
    h.frame();
    // Two frames have been drawn since the deform was set, so this also shows that the held value
    // survives the posing done in each of them.
    EXPECT_EQ(app.skeleton.slots[3].deform, moved);
    ASSERT_TRUE(h.click_row("attachment", "Mesh zurücksetzen (Deform löschen)"));
    EXPECT_NE(app.skeleton.slots[3].deform, moved) << "back to the animation's deform";

    // The reset button has dropped the held deform, so it is set again for the keying half, and
    // the counters are cleared after it.
    app.set_pose_deform(3, moved);
    h.reset_effect();
    ASSERT_TRUE(h.click_row("attachment", "Deform keyen"));
    EXPECT_EQ(h.effect().undo, 1u);
    // With the override gone, the moved vertices seen after the next frame can only come from the
    // new key.
    EXPECT_TRUE(app.deform_overrides.empty());
    h.frame();
    EXPECT_EQ(app.skeleton.slots[3].deform, moved) << "the key holds what was moved";
}

// Follows a choice through its two stages. First it is an override: the skeleton shows "pointer"
// while the document's setup attachment stays "hand" and no snapshot is taken. Keying then moves
// it into the animation and empties the overrides, and what is shown must not change.
TEST(InspectorKeys, AttachmentChosenWithoutAutoKeyStaysUntilKeyed) {
    InspectorHarness h(keys_document());
    // "hand", which shows "hand" or "pointer".
    EditorApp& app = animate_at_key_time(h, false, [](EditorApp& a) { a.selection.slot = 2; });
    h.reset_effect();
    ASSERT_TRUE(h.click_row("slot", "att"));
    // The combo's list is a window of its own and has to be drawn before an entry in it can be
    // clicked.
    h.frame();
    ASSERT_TRUE(h.click_text("pointer", "##Combo"));
    h.frame();
    h.frame();
    EXPECT_EQ(shown_attachment_name(app, 2), std::optional<std::string>("pointer"));
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_EQ(app.document.slots[2].attachment, "hand");

    ASSERT_TRUE(h.click_row("slot", "Attachment keyen"));
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(app.attachment_overrides.empty());
    h.frame();
    EXPECT_EQ(shown_attachment_name(app, 2), std::optional<std::string>("pointer")) << "now from the key";
}

// Auto-key is on, yet the three fields take no snapshot; only the button writes. Typing 9 for a
// 3-frame sequence ends at index 2, and that clamped index is what the key must hold.
TEST(InspectorKeys, SequenceRowKeysTheChosenFrameModeAndDelay) {
    InspectorHarness h(keys_document());
    // "body", a region with a 3-frame sequence.
    EditorApp& app = animate_at_key_time(h, true, [](EditorApp& a) { a.selection.slot = 0; });
    h.reset_effect();
    // Frame, mode and delay are editor state until keyed; the frame shows at once.
    ASSERT_TRUE(h.type_number("attachment", "Frame", "9"));
    EXPECT_EQ(app.skeleton.slots[0].sequenceIndex, 2) << "clamped to the last frame";
    ASSERT_TRUE(h.click_row("attachment", "seqmodecb"));
    h.frame();
    ASSERT_TRUE(h.click_text("pingpong", "##Combo"));
    ASSERT_TRUE(h.type_number("attachment", "Delay", "0.3"));
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);

    ASSERT_TRUE(h.click_row("attachment", "Sequenz keyen"));
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().modified);
    const SequenceTimeline* keyed = nullptr;
    for (const Timeline& t : app.current_animation()->timelines)
        if (const auto* s = std::get_if<SequenceTimeline>(&t.value))
            if (s->slot == 0) keyed = s;
    ASSERT_NE(keyed, nullptr);
    // The new key lies between the two the fixture has for this slot, at 0 and 0.5, so it is
    // expected at index 1 of three. Overwriting one of them would leave two.
    ASSERT_EQ(keyed->times.size(), 3u);
    EXPECT_TRUE(at_key_time(keyed->times[1]));
    EXPECT_EQ(keyed->frames[1].index, 2);
    EXPECT_EQ(keyed->frames[1].mode, SequenceMode::Pingpong);
    EXPECT_NEAR(keyed->frames[1].delay, 0.3f, 1e-6f);
    // Compares the attachment handle itself, so the timeline must refer to the skin's own
    // attachment and not to an equal copy.
    EXPECT_EQ(keyed->attachment, app.document.skins[0].get_attachment(0, "body"));
}

TEST(InspectorKeys, RegionBecomesAMeshWhereItLives) {
    struct Case {
        const char* name;
        size_t shown_skin, home_skin;
    };
    for (const Case& c : {Case{"default skin", 0, 0}, Case{"the alt skin's own hand", 1, 1}}) {
        SCOPED_TRACE(c.name);
        InspectorHarness h;
        EditorApp& app = *h.app;
        app.skeleton.set_skin(c.shown_skin);
        // Comes after the skin change, so that the slots take their setup attachments from the
        // skin now active.
        app.skeleton.set_slots_to_setup_pose();
        app.selection.slot = 2;  // "hand"
        h.frame();
        h.frame();
        // Copied by value, because the conversion replaces the attachment in the skin and the path
        // is compared afterwards.
        const RegionAttachment region = *app.document.skins[c.home_skin].get_attachment(2, "hand")->get<RegionAttachment>();
        // There are two skins in play, 0 and 1, so 1 - home_skin is the one that must stay
        // untouched.
        const auto other = app.document.skins[1 - c.home_skin].get_attachment(2, "hand");
        h.reset_effect();
        ASSERT_TRUE(h.click_row("attachment", "In Mesh umwandeln (3×3)"));
        const auto converted = app.document.skins[c.home_skin].get_attachment(2, "hand");
        ASSERT_TRUE(converted);
        const MeshAttachment* mesh = converted->get<MeshAttachment>();
        ASSERT_NE(mesh, nullptr);
        // A 3×3 grid has 9 vertices with x and y each, so 18 floats. Its 2×2 cells give 8
        // triangles with 3 indices each, so 24.
        EXPECT_EQ(mesh->worldVerticesLength, 18u);
        EXPECT_EQ(mesh->triangles.size(), 24u);
        EXPECT_EQ(mesh->path, region.path);
        EXPECT_EQ(app.document.skins[1 - c.home_skin].get_attachment(2, "hand"), other) << "the other skin keeps its own";
        const EditEffect e = h.effect();
        EXPECT_EQ(e.undo, 1u);
        EXPECT_TRUE(e.modified);
        EXPECT_TRUE(e.rebuild);
        EXPECT_EQ(test::validate_indices(app.document), "");
        h.frame();
        // Either label proves that the section now draws a mesh.
        EXPECT_TRUE(h.has("attachment", "Deform keyen") || h.has("attachment", "Auto-Weights (ausgewählte Bones)"))
            << "the mesh section follows";
        app.undo();
        EXPECT_NE(app.document.skins[c.home_skin].get_attachment(2, "hand")->get<RegionAttachment>(), nullptr);
    }
}

TEST(InspectorKeys, SliderCombosChooseAnimationBoneAndProperty) {
    InspectorHarness h;
    EditorApp& app = *h.app;
    app.selection.slider = 1;  // "morphSlider", manual, animation "morph"
    h.frame();
    h.frame();
    EXPECT_FALSE(h.has("sliders", "slprop")) << "no property without a bone";

    // Opens a combo, picks an entry and expects exactly one snapshot per choice, hence the reset
    // inside. A failed ASSERT leaves only this lambda: the test goes on with its next line.
    const auto choose = [&](const char* combo, const char* entry) {
        h.reset_effect();
        ASSERT_TRUE(h.click_row("sliders", combo)) << combo;
        h.frame();
        ASSERT_TRUE(h.click_text(entry, "##Combo")) << entry;
        const EditEffect e = h.effect();
        EXPECT_EQ(e.undo, 1u) << entry;
        EXPECT_TRUE(e.modified) << entry;
        EXPECT_TRUE(e.rebuild) << entry;
    };
    choose("slanim", "walk");
    EXPECT_EQ(app.document.sliders[1].animation, "walk");
    choose("slbone", "hand");
    EXPECT_EQ(app.document.sliders[1].bone, std::optional<size_t>(4));
    h.frame();
    choose("slprop", "scaleX");
    EXPECT_EQ(app.document.sliders[1].property, TransformProperty::ScaleX);
    ASSERT_TRUE(h.type_number("sliders", "Offset", "2"));
    EXPECT_EQ(app.document.sliders[1].offset, 2);
    ASSERT_TRUE(h.type_number("sliders", "Skalierung", "0.5"));
    EXPECT_EQ(app.document.sliders[1].scale, 0.5f);
    // Choosing the manual entry clears the optional bone, and the property row, drawn only for a
    // bone-driven slider, has to vanish with it.
    choose("slbone", "– manuell –");
    EXPECT_FALSE(app.document.sliders[1].bone);
    h.frame();
    EXPECT_FALSE(h.has("sliders", "slprop"));
    EXPECT_EQ(test::validate_indices(app.document), "");
}

// The buttons that change the editor rather than the document, or open something.
TEST(InspectorKeys, EditorButtonsDialogsAndSequenceCreation) {
    InspectorHarness h(keys_document());
    EditorApp& app = *h.app;

    // Onion skin tint, slider settings and the slider's animation: editor state, no snapshot.
    ASSERT_TRUE(h.click_row("onion", "Onion Skin"));
    h.reset_effect();
    // Read before the click, since the check is that the box toggles, whatever it started as.
    const bool tint = app.onion_skin.tint;
    ASSERT_TRUE(h.click_row("onion", "Einfärben (rot = vorher, grün = nachher)"));
    EXPECT_NE(app.onion_skin.tint, tint);
    ASSERT_TRUE(h.click_row("sliders", "⚙"));
    EXPECT_EQ(app.selection.slider, std::optional<size_t>(0));
    ASSERT_TRUE(h.click_row("sliders", "⚙"));
    EXPECT_FALSE(app.selection.slider);
    // A time other than 0, so that the check below can see the pencil button move it back to the
    // start.
    app.time = 0.5f;
    ASSERT_TRUE(h.click_row("sliders", "✏", 1));  // "morphSlider" edits "morph"
    EXPECT_EQ(app.current_animation()->name, "morph");
    EXPECT_TRUE(app.animate_mode);
    EXPECT_EQ(app.time, 0);
    EXPECT_EQ(h.effect().undo, 0u);
    EXPECT_FALSE(h.effect().modified);

    // "Simulation zurücksetzen" restarts the runtime's simulation only.
    app.selection.constraint = ConstraintRef{ConstraintKind::Physics, 0};
    h.frame();
    // Cleared by hand first; a flag still set from before would let the check pass without the
    // button doing anything.
    app.skeleton.physics[0].reset = false;
    ASSERT_TRUE(h.click_row("physics", "Simulation zurücksetzen"));
    EXPECT_TRUE(app.skeleton.physics[0].reset);
    EXPECT_EQ(h.effect().undo, 0u);

    // "Morph-Target anlegen…" opens the slider dialog for a morph of the mesh.
    app.animate_mode = false;
    app.selection.constraint.reset();
    app.selection.slot = 1;
    h.frame();
    ASSERT_TRUE(h.click_row("attachment", "Morph-Target anlegen…"));
    EXPECT_EQ(app.dialog, DialogKind::CreateSlider);
    EXPECT_EQ(app.dialog_text, "morph");
    EXPECT_EQ(app.dialog_choice, std::numeric_limits<size_t>::max());
    app.dialog = DialogKind::None;

    // "Auto-Weights (ausgewählte Bones)" binds to the selected bones that still exist, and says so.
    app.selection.bones = {1, 999};
    const std::string mesh = app.skeleton.slots[1].attachment->name();
    ASSERT_TRUE(h.click_row("attachment", "Auto-Weights (ausgewählte Bones)"));
    EXPECT_EQ(app.status, "Mesh '" + mesh + "' an 1 Bones gebunden");

    // A region without a sequence gets eight empty frames, stored where it lives.
    app.selection.slot = 2;
    h.frame();
    // Opens the sequence part of the section. This happens before the reset, so only the create
    // button is measured.
    ASSERT_TRUE(h.click_row("attachment", "sequence"));
    h.reset_effect();
    ASSERT_TRUE(h.click_row("attachment", "Sequenz anlegen (8 Frames)"));
    const auto* hand = app.document.skins[0].get_attachment(2, "hand")->get<RegionAttachment>();
    ASSERT_TRUE(hand->sequence);
    EXPECT_EQ(hand->sequence->regions.size(), 8u);
    EXPECT_EQ(hand->sequence->start, 1);
    EXPECT_EQ(hand->sequence->digits, 2);
    EXPECT_EQ(h.effect().undo, 1u);
    EXPECT_TRUE(h.effect().modified);

    // "▶ Audio testen" plays the event's sound; a missing file is said in the status line.
    app.document.events[1].audio = "clap.wav";
    app.selection.slot.reset();
    app.selection.event = 1;
    h.frame();
    ASSERT_TRUE(h.click_row("event", "▶ Audio testen"));
    // rfind with position 0 tests for a prefix. Either message is accepted, so the test holds on
    // machines with and without an audio output.
    EXPECT_EQ(app.status.rfind("Audio nicht gefunden: ", 0) == 0 || app.status.rfind("Kein Audio-Ausgang: ", 0) == 0, true)
        << app.status;
}

// Opens a colour field's picker and clicks into its saturation-value square, near the left edge and
// high up: a light grey unlike the fixture's colours (grey bones, white slots, black dark colours).
bool pick_light_grey(InspectorHarness& h, const char* section, const char* label) {
    // False means that the row was not drawn or, further down, that no popup opened; the caller's
    // ASSERT then stops the test.
    if (!h.click_row(section, label)) return false;
    h.frame();
    h.frame();
    ImGuiWindow* picker = nullptr;
    // ImGui names its popup windows with this prefix and keeps closed windows in the list, so only
    // active ones count. With several open, the last in the list wins.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).rfind("##Popup_", 0) == 0) picker = w;
    if (!picker) return false;
    h.click_at(ImVec2(picker->Pos.x + 14, picker->Pos.y + 70));
    h.key(ImGuiKey_Escape);
    h.click_at(ImVec2(700, 400));  // outside: the picker closes
    return true;
}

// Three cases edit the document and expect a snapshot, the modified flag and a rebuild. The fourth
// holds the colour in animate mode without auto-key: the skeleton changes, the document stays
// white and the effect is {0, false, false}.
TEST(InspectorKeys, ColourFieldsThroughTheirPicker) {
    struct Case {
        const char* name;
        std::function<void(EditorApp&)> select;
        const char* section;
        const char* label;
        std::function<bool(const EditorApp&)> changed;
        EditEffect expected;
    };
    // The fixture's colours. The checks ask only that the colour has left its start value, so the
    // exact shade under the click does not matter. The lambdas refer to these by reference, so
    // they must live as long as the cases.
    const Color grey{0.61f, 0.61f, 0.61f, 1}, white{1, 1, 1, 1}, black{0, 0, 0, 1};
    const std::vector<Case> cases = {
        {"bone colour", [](EditorApp& a) { a.selection.bones = {3}; }, "bone", "bone_color",
         [&](const EditorApp& a) { return !(a.document.bones[3].color == grey); }, {1, true, true}},
        {"slot colour", [](EditorApp& a) { a.selection.slot = 2; }, "slot", "slot_color",
         [&](const EditorApp& a) { return !(a.document.slots[2].color == white); }, {1, true, true}},
        {"dark colour", [](EditorApp& a) {
             // Written straight into the document so that the dark field has a colour to edit. It
             // runs before reset_effect and is not counted as part of the pick.
             a.document.slots[2].dark = Color{0, 0, 0, 1};
             a.selection.slot = 2;
         },
         "slot", "dark", [&](const EditorApp& a) { return !(*a.document.slots[2].dark == black); }, {1, true, true}},
        {"slot colour in animate mode, held", [](EditorApp& a) {
             a.animate_mode = true;
             a.auto_key = false;
             a.selection.slot = 2;
         },
         "slot", "slot_color",
         [&](const EditorApp& a) {
             return !(a.skeleton.slots[2].color == white) && a.document.slots[2].color == white;
         },
         {0, false, false}},
    };
    InspectorHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.restart(keys_document());
        c.select(*h.app);
        h.frame();
        h.frame();
        h.reset_effect();
        ASSERT_TRUE(pick_light_grey(h, c.section, c.label));
        h.frame();
        EXPECT_TRUE(c.changed(*h.app));
        // Read after the picker has closed, so it covers opening, picking and closing together.
        const EditEffect e = h.effect();
        EXPECT_EQ(e.undo, c.expected.undo) << "one snapshot for the whole pick";
        EXPECT_EQ(e.modified, c.expected.modified);
        EXPECT_EQ(e.rebuild, c.expected.rebuild);
    }
}

}  // namespace
}  // namespace rw
