// Every inspector row driven through its real widget: where the value lands, and whether the edit took
// one undo snapshot, marked the document modified and asked for a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "editor/ui/inspector/inspector.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::EditEffect;
using test::InspectorHarness;

// Selects how the test drives the widget: Number and Text are clicked and typed into, Toggle gets
// a single click, and Combo is clicked open before one of its entries is clicked.
enum class Input { Number, Toggle, Text, Combo };

// One edit of one row. The test calls select, finds the widget by section and label, feeds it
// text, then asks landed about the document and compares the effect with expected. Labels must
// match what the inspector shows, including the German ones.
struct RowCase {
    const char* name;
    // Runs before the effect is reset, so it may also change the document to make a row appear
    // without those changes counting as part of the edit.
    std::function<void(EditorApp&)> select;
    const char* section;
    const char* label;
    Input input;
    // Toggles leave this empty, as they are only clicked and the text is not used.
    const char* text;  // typed (Number, Text), or the entry chosen (Combo)
    // Judges the state after the edit. Several predicates also check a neighbouring field: "bone
    // x" wants x 12 with y still 0, so a value that lands in both fields fails.
    std::function<bool(const EditorApp&)> landed;
    EditEffect expected;
    // Counted from 0. "region scale y" uses 1, because the first "Y" of the attachment section is
    // the position and the second the scale. Likewise "mapping to max" takes the second "bis", the
    // first being the source range's.
    size_t nth = 0;  // the n-th widget of that label in the section
};

// This selector and those below use fixed positions in the harness's document, and the predicates
// repeat the same numbers. If a bone, slot, event or constraint is inserted ahead of them there,
// both sides have to be changed together.
void select_bone(EditorApp& app) { app.selection.bones = {3}; }
void select_slot(EditorApp& app) { app.selection.slot = 6; }  // the clipping slot
void select_event(EditorApp& app) { app.selection.event = 1; }
// The index counts within the array of the given kind, so index 0 here is ik[0], while the same 0
// with another kind is transform[0], path[0] or physics[0].
void select_ik(EditorApp& app) { app.selection.constraint = ConstraintRef{ConstraintKind::Ik, 0}; }
void select_tf(EditorApp& app) { app.selection.constraint = ConstraintRef{ConstraintKind::Transform, 0}; }
void select_path(EditorApp& app) { app.selection.constraint = ConstraintRef{ConstraintKind::Path, 0}; }
void select_phys(EditorApp& app) { app.selection.constraint = ConstraintRef{ConstraintKind::Physics, 0}; }
void select_slider(EditorApp& app) { app.selection.slider = 1; }
// The rows of the skeleton section belong to the document or the editor as a whole, so their cases
// need nothing selected.
void nothing(EditorApp&) {}
void select_path_slot(EditorApp& app) { app.selection.slot = 5; }
void select_hand_slot(EditorApp& app) { app.selection.slot = 2; }
void select_body_slot(EditorApp& app) { app.selection.slot = 0; }  // a region with a 3-frame sequence
// Slot 2 showing its point attachment.
void select_pointer(EditorApp& app) {
    app.document.slots[2].attachment = "pointer";
    // The slot was changed directly in the document, not through an editor command, so the runtime
    // is rebuilt by hand before the inspector is drawn. This happens before the effect is reset
    // and does not count as the rebuild the case expects.
    app.rebuild_runtime();
    app.selection.slot = 2;
}
// The event with a sound, so that its volume and balance rows show.
void select_sounding_event(EditorApp& app) {
    app.document.events[1].audio = "clap.wav";
    app.selection.event = 1;
}
// The transform constraint with one mapping: its section opens by itself.
void select_mapped_tf(EditorApp& app) {
    // A default mapping is enough, since each mapping case changes one field of it. The predicates
    // read mappings[0], so this has to be the first mapping of that constraint.
    app.document.transform[0].mappings.push_back(TransformMapping{});
    app.selection.constraint = ConstraintRef{ConstraintKind::Transform, 0};
}
// An atlas with the hand's image and another one.
void select_hand_with_atlas(EditorApp& app) {
    Atlas atlas;
    atlas.pages.push_back(AtlasPage{});
    atlas.pages[0].width = atlas.pages[0].height = 64;
    atlas.add_region("hand", 0, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    // The second region is the entry that "region image" picks. Choosing one that differs from the
    // hand's own image makes the change visible in both the path and the region pointer.
    atlas.add_region("glove", 0, 8, 0, 16, 8, 0, 0, 16, 8, 0);
    app.atlas = std::move(atlas);
    app.selection.slot = 2;
}
// Looks the attachment up on each call, so a predicate sees the state after the edit. The result
// is dereferenced unchecked, so skin 0 must hold "clip" at slot 6. For "clip end" the optional is
// compared as a whole: choosing the slot "leg" must give 3, and an unset end simply compares
// unequal.
const ClippingAttachment* clip_of(const EditorApp& a) {
    return a.document.skins[0].get_attachment(6, "clip")->get<ClippingAttachment>();
}
// The two path toggles start from opposite states: one click turns closed on, while constantSpeed
// is on at first and is turned off.
const PathAttachment* path_of(const EditorApp& a) {
    return a.document.skins[0].get_attachment(5, "path")->get<PathAttachment>();
}
// The key stays "hand" even after "region image" has chosen "glove": that row changes the path and
// the region, not the name under which the skin holds the attachment. The predicate tests the
// region pointer before reading its name.
const RegionAttachment* hand_of(const EditorApp& a) {
    return a.document.skins[0].get_attachment(2, "hand")->get<RegionAttachment>();
}
// The sequence cases dereference body_of(a)->sequence directly, so the body must come with one.
// "sequence removed" instead expects the optional to be empty after the click.
const RegionAttachment* body_of(const EditorApp& a) {
    return a.document.skins[0].get_attachment(0, "body")->get<RegionAttachment>();
}

// The three values are the number of undo snapshots, whether the document is marked modified and
// whether a rebuild is asked for. This one is for edits that change what the runtime is built
// from, such as bones, slots and constraints.
constexpr EditEffect kDocRebuild{1, true, true};
// For fields of the document such as its name, FPS and credits: the edit can be undone and needs
// saving, but asks for no rebuild.
constexpr EditEffect kDocOnly{1, true, false};
// For preview mix and speed, which live in the editor and not in the document, and for the click
// on "Property-Mappings". They must leave no undo step and must not mark the document modified.
constexpr EditEffect kEditorOnly{0, false, false};

// For values that come out of a division, such as a step of 1/120. The tolerance still tells the
// rates apart: 1/120 is about 0.0083 and 1/240 about 0.0042, which is far more than 0.0001. Values
// that are stored as typed are compared exactly, with numbers such as 0.5 and 0.25 that a float
// holds without rounding.
bool near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// Besides plain edits the table pins the limits of the rows. An FPS of 0 or -5 becomes 30 and
// 100000000 becomes 1000, a bone length of -5 becomes 0, a volume of 7 becomes 2 and 9 digits
// become 6. A simulation rate of 0 is taken as 1, giving a step of 1, and 1000 as 240. A mass of
// 20 is held at 10, so its inverse is 0.1 and not 0.05.
const std::vector<RowCase>& setup_cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The lambdas capture nothing and get the app as an argument, which lets one table serve a
    // harness that is restarted between cases.
    static const std::vector<RowCase> cases = {
        // Skeleton section (opened by the test).
        {"skeleton name", nothing, "skeleton", "skeleton_name", Input::Text, "neu",
         [](const EditorApp& a) { return a.document.name == "neu"; }, kDocOnly},
        {"fps", nothing, "skeleton", "FPS", Input::Number, "24",
         [](const EditorApp& a) { return a.document.fps == 24; }, kDocOnly},
        {"fps zero counts as 30", nothing, "skeleton", "FPS", Input::Number, "0",
         [](const EditorApp& a) { return a.document.fps == 30; }, kDocOnly},
        {"fps negative counts as 30", nothing, "skeleton", "FPS", Input::Number, "-5",
         [](const EditorApp& a) { return a.document.fps == 30; }, kDocOnly},
        {"fps huge is capped", nothing, "skeleton", "FPS", Input::Number, "100000000",
         [](const EditorApp& a) { return a.document.fps == 1000; }, kDocOnly},
        {"audio folder", nothing, "skeleton", "Audio-Ordner", Input::Text, "sounds",
         [](const EditorApp& a) { return a.document.audio == "sounds"; }, kDocOnly},
        {"blank credits unset", nothing, "skeleton", "Credits", Input::Text, "   ",
         [](const EditorApp& a) { return !a.document.credits; }, kDocOnly},
        {"credits link", nothing, "skeleton", "Credits-Link", Input::Text, "https://x.org",
         [](const EditorApp& a) { return a.document.creditsUrl == "https://x.org"; }, kDocOnly},
        {"preview mix", nothing, "skeleton", "Mix-Dauer (Vorschau)", Input::Number, "0.5",
         [](const EditorApp& a) { return a.preview_mix == 0.5f; }, kEditorOnly},
        {"speed", nothing, "skeleton", "Geschwindigkeit", Input::Number, "2",
         [](const EditorApp& a) { return a.speed == 2; }, kEditorOnly},
        // Bone section: bone 3 "arm".
        {"bone name", select_bone, "bone", "bone_name", Input::Text, "upperArm",
         [](const EditorApp& a) { return a.document.bones[3].name == "upperArm"; }, kDocRebuild},
        {"bone x", select_bone, "bone", "X", Input::Number, "12",
         [](const EditorApp& a) { return a.document.bones[3].x == 12 && a.document.bones[3].y == 0; }, kDocRebuild},
        {"bone y", select_bone, "bone", "Y", Input::Number, "7",
         [](const EditorApp& a) { return a.document.bones[3].y == 7 && a.document.bones[3].x == 30; }, kDocRebuild},
        {"bone rotation", select_bone, "bone", "Rotation", Input::Number, "33",
         [](const EditorApp& a) { return a.document.bones[3].rotation == 33; }, kDocRebuild},
        {"bone scale x", select_bone, "bone", "Scale X", Input::Number, "2",
         [](const EditorApp& a) { return a.document.bones[3].scaleX == 2 && a.document.bones[3].scaleY == 1; },
         kDocRebuild},
        {"bone scale y", select_bone, "bone", "Y", Input::Number, "3",
         [](const EditorApp& a) { return a.document.bones[3].y == 3; }, kDocRebuild},
        {"bone shear x", select_bone, "bone", "Shear X", Input::Number, "4",
         [](const EditorApp& a) { return a.document.bones[3].shearX == 4; }, kDocRebuild},
        {"bone length", select_bone, "bone", "Länge", Input::Number, "44",
         [](const EditorApp& a) { return a.document.bones[3].length == 44; }, kDocRebuild},
        {"negative length is 0", select_bone, "bone", "Länge", Input::Number, "-5",
         [](const EditorApp& a) { return a.document.bones[3].length == 0; }, kDocRebuild},
        {"skin required", select_bone, "bone", "Skin-abhängig", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.bones[3].skinRequired; }, kDocRebuild},
        {"bone inherit", select_bone, "bone", "tmode", Input::Combo, "NoScale",
         [](const EditorApp& a) { return a.document.bones[3].inherit == Inherit::NoScale; }, kDocRebuild},
        {"bone parent", select_bone, "bone", "parent", Input::Combo, "root",
         [](const EditorApp& a) { return a.document.bones[3].parent == std::optional<size_t>(0); }, kDocRebuild},
        // Event 1 "clap" with a sound.
        {"event volume", select_sounding_event, "event", "Volume", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.events[1].volume == 0.5f; }, kDocRebuild},
        {"event volume at most 2", select_sounding_event, "event", "Volume", Input::Number, "7",
         [](const EditorApp& a) { return a.document.events[1].volume == 2; }, kDocRebuild},
        {"event balance", select_sounding_event, "event", "Balance", Input::Number, "-0.5",
         [](const EditorApp& a) { return a.document.events[1].balance == -0.5f; }, kDocRebuild},
        // Event section: event 1 "clap".
        {"event name", select_event, "event", "event_name", Input::Text, "snap",
         [](const EditorApp& a) { return a.document.events[1].name == "snap"; }, kDocRebuild},
        {"event int", select_event, "event", "int", Input::Number, "5",
         [](const EditorApp& a) { return a.document.events[1].int_ == 5; }, kDocRebuild},
        {"event float", select_event, "event", "float", Input::Number, "1.5",
         [](const EditorApp& a) { return a.document.events[1].float_ == 1.5f; }, kDocRebuild},
        {"event string", select_event, "event", "string", Input::Text, "hey",
         [](const EditorApp& a) { return a.document.events[1].string == "hey"; }, kDocRebuild},
        {"event audio", select_event, "event", "Audio", Input::Text, "clap.wav",
         [](const EditorApp& a) { return a.document.events[1].audio == "clap.wav"; }, kDocRebuild},
        // Slot section: slot 6 "clip" with its clipping attachment.
        {"slot name", select_slot, "slot", "slot_name", Input::Text, "mask",
         [](const EditorApp& a) { return a.document.slots[6].name == "mask"; }, kDocRebuild},
        {"two colour", select_slot, "slot", "Two-Color (dark)", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.slots[6].dark == Color{0, 0, 0, 1}; }, kDocRebuild},
        {"folder trimmed", select_slot, "slot", "slot_folder", Input::Text, "  front ",
         [](const EditorApp& a) { return a.document.slots[6].folder == "front"; }, kDocRebuild},
        {"clip inverse", select_slot, "attachment", "Invers (Inhalt ausblenden)", Input::Toggle, "",
         [](const EditorApp& a) {
             // A toggle case states the value after exactly one click and so depends on the
             // starting value. Here inverse has to start off. Cases with a negated predicate, such
             // as the clamp of a mapping or the additive flag of a slider, need a flag that starts
             // on.
             return a.document.skins[0].get_attachment(6, "clip")->get<ClippingAttachment>()->inverse;
         },
         kDocRebuild},
        {"clip end", select_slot, "attachment", "clipend", Input::Combo, "leg",
         [](const EditorApp& a) { return clip_of(a)->end == std::optional<size_t>(3); }, kDocRebuild},
        {"slot blend", select_slot, "slot", "blend", Input::Combo, "Additive",
         [](const EditorApp& a) { return a.document.slots[6].blend == BlendMode::Additive; }, kDocRebuild},
        // Slot 5 "path", slot 2 "hand" (a region), the point "pointer", slot 0 "body" (a sequence).
        {"path closed", select_path_slot, "attachment", "Geschlossen", Input::Toggle, "",
         [](const EditorApp& a) { return path_of(a)->closed; }, kDocRebuild},
        {"path constant speed", select_path_slot, "attachment", "Konstante Geschwindigkeit", Input::Toggle, "",
         [](const EditorApp& a) { return !path_of(a)->constantSpeed; }, kDocRebuild},
        {"region x", select_hand_slot, "attachment", "X", Input::Number, "11",
         [](const EditorApp& a) { return hand_of(a)->x == 11; }, kDocRebuild},
        {"region y", select_hand_slot, "attachment", "Y", Input::Number, "12",
         [](const EditorApp& a) { return hand_of(a)->y == 12; }, kDocRebuild},
        {"region rotation", select_hand_slot, "attachment", "Rotation", Input::Number, "30",
         [](const EditorApp& a) { return hand_of(a)->rotation == 30; }, kDocRebuild},
        {"region scale y", select_hand_slot, "attachment", "Y", Input::Number, "2",
         [](const EditorApp& a) { return hand_of(a)->scaleY == 2; }, kDocRebuild, 1},
        {"region height", select_hand_slot, "attachment", "H", Input::Number, "40",
         [](const EditorApp& a) { return hand_of(a)->height == 40; }, kDocRebuild},
        {"region image", select_hand_with_atlas, "attachment", "regionpath", Input::Combo, "glove",
         [](const EditorApp& a) { return hand_of(a)->path == "glove" && hand_of(a)->region && hand_of(a)->region->name == "glove"; },
         kDocRebuild},
        {"point rotation", select_pointer, "attachment", "Rotation", Input::Number, "45",
         [](const EditorApp& a) {
             // "pointer" shares slot 2 with "hand", and the slot's current attachment decides
             // which of them the section shows. That is why this case uses select_pointer, and why
             // the lookup names the key and not just the slot.
             return a.document.skins[0].get_attachment(2, "pointer")->get<PointAttachment>()->rotation == 45;
         },
         kDocRebuild},
        {"sequence start", select_body_slot, "attachment", "Start", Input::Number, "5",
         [](const EditorApp& a) { return body_of(a)->sequence->start == 5; }, kDocRebuild},
        {"sequence digits at most 6", select_body_slot, "attachment", "Stellen", Input::Number, "9",
         [](const EditorApp& a) { return body_of(a)->sequence->digits == 6; }, kDocRebuild},
        {"sequence setup frame", select_body_slot, "attachment", "Setup-Frame", Input::Number, "2",
         [](const EditorApp& a) { return body_of(a)->sequence->setupIndex == 2; }, kDocRebuild},
        {"sequence removed", select_body_slot, "attachment", "Sequenz entfernen", Input::Toggle, "",
         [](const EditorApp& a) { return !body_of(a)->sequence; }, kDocRebuild},
        {"clip convex hull", select_slot, "attachment", "Konvexe Hülle (schneller)", Input::Toggle, "",
         [](const EditorApp& a) {
             // The same clipping attachment as in "clip inverse", but another flag. With separate
             // predicates, a checkbox wired to the other flag fails its own case.
             return a.document.skins[0].get_attachment(6, "clip")->get<ClippingAttachment>()->convexHull;
         },
         kDocRebuild},
        // IK 0.
        {"ik softness", select_ik, "ik", "Softness", Input::Number, "3",
         [](const EditorApp& a) { return a.document.ik[0].softness == 3; }, kDocRebuild},
        {"ik bend", select_ik, "ik", "Bend positive", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.ik[0].bendDirection == -1; }, kDocRebuild},
        {"ik compress", select_ik, "ik", "Compress", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.ik[0].compress; }, kDocRebuild},
        {"ik stretch", select_ik, "ik", "Stretch", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.ik[0].stretch; }, kDocRebuild},
        {"ik uniform", select_ik, "ik", "Uniform", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.ik[0].uniform; }, kDocRebuild},
        {"ik volumetric", select_ik, "ik", "Volumetrisch (scaleY gegenläufig)", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.ik[0].volumetric; }, kDocRebuild},
        {"ik order", select_ik, "ik", "ik_order", Input::Number, "9",
         [](const EditorApp& a) { return a.document.ik[0].order == 9; }, kDocRebuild},
        {"ik mix", select_ik, "ik", "Mix", Input::Number, "0.25",
         [](const EditorApp& a) { return a.document.ik[0].mix == 0.25f; }, kDocRebuild},
        // Transform 0.
        {"tf mix rotate", select_tf, "transform", "Mix Rotate", Input::Number, "0.25",
         [](const EditorApp& a) { return a.document.transform[0].mixRotate == 0.25f; }, kDocRebuild},
        {"tf source local", select_mapped_tf, "transform", "Quelle im lokalen Raum lesen", Input::Toggle, "",
         [](const EditorApp& a) { return !a.document.transform[0].sourceLocal; }, kDocRebuild},
        {"mapping from", select_mapped_tf, "transform", "mapfrom", Input::Combo, "x",
         [](const EditorApp& a) { return a.document.transform[0].mappings[0].from == TransformProperty::X; },
         kDocRebuild},
        {"mapping to", select_mapped_tf, "transform", "mapto", Input::Combo, "scaleX",
         [](const EditorApp& a) { return a.document.transform[0].mappings[0].to == TransformProperty::ScaleX; },
         kDocRebuild},
        {"mapping from min", select_mapped_tf, "transform", "von", Input::Number, "-2",
         [](const EditorApp& a) { return a.document.transform[0].mappings[0].fromMin == -2; }, kDocRebuild},
        {"mapping from max", select_mapped_tf, "transform", "bis", Input::Number, "3",
         [](const EditorApp& a) { return a.document.transform[0].mappings[0].fromMax == 3; }, kDocRebuild},
        {"mapping to max", select_mapped_tf, "transform", "bis", Input::Number, "4",
         [](const EditorApp& a) { return a.document.transform[0].mappings[0].toMax == 4; }, kDocRebuild, 1},
        {"mapping clamp", select_mapped_tf, "transform", "Begrenzen (clamp)", Input::Toggle, "",
         [](const EditorApp& a) { return !a.document.transform[0].mappings[0].clamp; }, kDocRebuild},
        {"tf mix y", select_tf, "transform", "Mix Y", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.transform[0].mixY == 0.5f; }, kDocRebuild},
        {"tf offset rotation", select_tf, "transform", "Offset Rotation", Input::Number, "15",
         [](const EditorApp& a) { return a.document.transform[0].rotation == 15; }, kDocRebuild},
        {"tf offset x", select_tf, "transform", "Offset X", Input::Number, "6",
         [](const EditorApp& a) { return a.document.transform[0].x == 6; }, kDocRebuild},
        {"tf offset scale x", select_tf, "transform", "Offset Scale X", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.transform[0].scaleX == 0.5f; }, kDocRebuild},
        {"tf offset shear y", select_tf, "transform", "Offset Shear Y", Input::Number, "8",
         [](const EditorApp& a) { return a.document.transform[0].shearY == 8; }, kDocRebuild},
        {"tf local", select_tf, "transform", "Local", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.transform[0].local; }, kDocRebuild},
        {"tf relative", select_tf, "transform", "Relative", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.transform[0].relative; }, kDocRebuild},
        {"tf add mapping", select_tf, "transform", "Property-Mappings", Input::Toggle, "",
         [](const EditorApp&) { return true; }, kEditorOnly},
        // Path 0.
        {"path position", select_path, "path", "Position", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.path[0].position == 0.5f; }, kDocRebuild},
        {"path spacing", select_path, "path", "Spacing", Input::Number, "4",
         [](const EditorApp& a) { return a.document.path[0].spacing == 4; }, kDocRebuild},
        {"path mix x", select_path, "path", "Mix X", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.path[0].mixX == 0.5f; }, kDocRebuild},
        {"path offset rotation", select_path, "path", "Offset Rotation", Input::Number, "20",
         [](const EditorApp& a) { return a.document.path[0].rotation == 20; }, kDocRebuild},
        // Physics 0.
        {"physics x", select_phys, "physics", "X", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.physics[0].x == 0.5f; }, kDocRebuild},
        {"physics shear x", select_phys, "physics", "Shear X", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.physics[0].shearX == 0.5f; }, kDocRebuild},
        {"physics rate 120", select_phys, "physics", "Simulations-FPS", Input::Number, "120",
         [](const EditorApp& a) { return near(a.document.physics[0].step, 1.0f / 120); }, kDocRebuild},
        {"physics rate 0 is 1", select_phys, "physics", "Simulations-FPS", Input::Number, "0",
         [](const EditorApp& a) { return a.document.physics[0].step == 1; }, kDocRebuild},
        {"physics rate 1000 is 240", select_phys, "physics", "Simulations-FPS", Input::Number, "1000",
         [](const EditorApp& a) { return near(a.document.physics[0].step, 1.0f / 240); }, kDocRebuild},
        {"physics limit", select_phys, "physics", "Limit", Input::Number, "300",
         [](const EditorApp& a) { return a.document.physics[0].limit == 300; }, kDocRebuild},
        {"physics strength", select_phys, "physics", "Stärke", Input::Number, "50",
         [](const EditorApp& a) { return a.document.physics[0].strength == 50; }, kDocRebuild},
        {"physics mass above 10", select_phys, "physics", "Masse", Input::Number, "20",
         [](const EditorApp& a) { return near(a.document.physics[0].massInverse, 0.1f); }, kDocRebuild},
        {"physics wind", select_phys, "physics", "Wind", Input::Number, "-20",
         [](const EditorApp& a) { return a.document.physics[0].wind == -20; }, kDocRebuild},
        {"physics strength global", select_phys, "physics", "Stärke", Input::Toggle, "",
         [](const EditorApp&) { return true; }, kDocRebuild},
        {"physics order", select_phys, "physics", "Reihenfolge", Input::Number, "2",
         [](const EditorApp& a) { return a.document.physics[0].order == 2; }, kDocRebuild},
        // Slider 1 "morphSlider", its settings open.
        {"slider name", select_slider, "sliders", "slname", Input::Text, "smile",
         [](const EditorApp& a) { return a.document.sliders[1].name == "smile"; }, kDocRebuild},
        {"slider max", select_slider, "sliders", "Max", Input::Number, "4",
         [](const EditorApp& a) { return a.document.sliders[1].max == 4; }, kDocRebuild},
        {"slider default", select_slider, "sliders", "Default", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.sliders[1].default_ == 0.5f; }, kDocRebuild},
        {"slider additive", select_slider, "sliders", "Additiv", Input::Toggle, "",
         [](const EditorApp& a) { return !a.document.sliders[1].additive; }, kDocRebuild},
        {"slider loop", select_slider, "sliders", "Wert umbrechen (Loop)", Input::Toggle, "",
         [](const EditorApp& a) { return a.document.sliders[1].loop; }, kDocRebuild},
        {"slider mix", select_slider, "sliders", "Mix", Input::Number, "0.5",
         [](const EditorApp& a) { return a.document.sliders[1].mix == 0.5f; }, kDocRebuild},
    };
    // The order of the entries carries no meaning, because the test restarts the harness before
    // each one. A new row can be added anywhere in the table.
    return cases;
}

// Takes each row through the same steps: restart, select, draw, reset the effect, drive the
// widget, then check the value and the effect. The trace puts the case's name into a failure
// message, which is needed because all cases share these lines.
TEST(InspectorRows, SetupModeRowsReachTheirFieldWithOneSnapshot) {
    InspectorHarness h;
    for (const RowCase& c : setup_cases()) {
        SCOPED_TRACE(c.name);
        h.restart();
        // Selection comes after the restart and before the frame, so that the frame draws the
        // sections belonging to it. The app is reached through h.app each time instead of through
        // a reference kept across restarts.
        c.select(*h.app);
        h.frame();
        // The section's header works as a switch, so it is clicked only while the FPS row is
        // absent. Clicking it when the section is already open would close it and hide the rows
        // the case needs.
        if (std::string(c.section) == "skeleton" && !h.has("skeleton", "FPS")) {
            ASSERT_TRUE(h.click_row("skeleton", "Skeleton"));
        }
        // Draws once more so that the rows of a section just opened exist before one of them is
        // looked up.
        h.frame();
        // Whatever the selector or opening the section did is dropped here. From this point on a
        // snapshot, a modified mark or a rebuild can only come from driving the widget.
        h.reset_effect();
        // "Y" appears twice in the bone section: the scale row's is the second.
        const size_t nth = std::string(c.name) == "bone scale y" ? 1 : 0;
        // The strength's global flag is the second "Stärke".
        const size_t which = std::string(c.name) == "physics strength global" ? 1 : std::max(nth, c.nth);
        bool done = false;
        switch (c.input) {
            case Input::Number:
                done = h.click_row(c.section, c.label, which, true);
                // Typed only when the row was found and clicked. Otherwise the text could go to
                // whatever has the focus, and the failure would no longer point to the missing
                // row.
                if (done) h.type_text(c.text);
                break;
            case Input::Text:
                done = h.click_row(c.section, c.label, which);
                if (done) h.type_text(c.text);
                break;
            case Input::Toggle: done = h.click_row(c.section, c.label, which); break;
            // Takes two clicks with a frame between them, since the entries exist only once the
            // list is open. The entry's result replaces done only if the row itself was found, so
            // a missing row and a missing entry both end as a failure.
            case Input::Combo:
                done = h.click_row(c.section, c.label, which);
                h.frame();
                if (done) done = h.click_text(c.text, "##Combo");
                break;
        }
        // Without the widget there is nothing to check, so this ends the test at once and the
        // cases after it do not run. The checks below use EXPECT, so a wrong value or effect is
        // reported and the loop goes on.
        ASSERT_TRUE(done) << "no widget " << c.section << "/" << c.label;
        // "bone scale y" is judged here and not by its predicate in the table, which reads the
        // bone's y. The value 3 has to arrive in scaleY, the field behind the second "Y" row.
        const bool landed = std::string(c.name) == "bone scale y" ? h.app->document.bones[3].scaleY == 3
                                                                    : c.landed(*h.app);
        EXPECT_TRUE(landed);
        // Read after the widget has been driven to the end, so it covers the whole edit. Typing a
        // text of several characters, such as "upperArm", must still give one snapshot and not one
        // for each key.
        const EditEffect e = h.effect();
        EXPECT_EQ(e.undo, c.expected.undo);
        EXPECT_EQ(e.modified, c.expected.modified);
        // Checked in both directions: a bone edit that asks for no rebuild fails, and so does a
        // change of the credits that asks for one.
        EXPECT_EQ(e.rebuild, c.expected.rebuild);
    }
}

}  // namespace
}  // namespace rw
