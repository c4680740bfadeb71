// A key that adds a timeline puts it where a reload puts it: the runtime applies timelines in list
// order, so what the window shows after the key must be what the reopened file shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/app/commands/animations.h"
#include "editor/app/keys/slot_keys.h"
#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "keys_fixture.h"
#include "tests/format/pose_probe.h"

namespace rw::test {
namespace {

// Slot tip shows a region and can show the mesh m (deform keys at 8/30 s) or the region seq (a sequence);
// slot duo has a dark colour animated by rgba2; body, rail, arm, tip2 where rail and arm form folder f;
// slot lk shows a region and can show lnk, linked to mesh pm of slot base.
constexpr const char* kDocument = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 4, "rotation": 30}],
  "slots": [
    {"name": "tip", "bone": "arm", "attachment": "a"},
    {"name": "duo", "bone": "root", "attachment": "r", "dark": "102030"},
    {"name": "body", "bone": "root", "attachment": "r"},
    {"name": "rail", "bone": "root", "attachment": "r", "folder": "f"},
    {"name": "arm", "bone": "root", "attachment": "r", "folder": "f"},
    {"name": "base", "bone": "arm", "attachment": "pm"},
    {"name": "lk", "bone": "arm", "attachment": "x"}
  ],
  "skins": [{"name": "default", "attachments": {
    "tip": {"a": {"width": 4, "height": 4},
            "m": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 0, 10],
                  "hull": 3},
            "seq": {"width": 8, "height": 8, "sequence": {"count": 4}}},
    "duo": {"r": {"width": 2, "height": 2}},
    "body": {"r": {"width": 2, "height": 2}},
    "rail": {"r": {"width": 2, "height": 2}},
    "arm": {"r": {"width": 2, "height": 2}},
    "base": {"pm": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 6, 0, 0, 6],
                    "hull": 3}},
    "lk": {"x": {"width": 3, "height": 3}, "lnk": {"type": "linkedmesh", "parent": "pm", "slot": "base"}}
  }}],
  "animations": {"anim": {
    "slots": {"duo": {"rgba2": [{"time": 0, "light": "ff0000ff", "dark": "000000"},
                                {"time": 1, "light": "00ff00ff", "dark": "ffffff"}]}},
    "attachments": {"default": {"tip": {"m": {"deform": [{"time": 0.26666667, "vertices": [3, 4, 5, 6, 7, 8]}]}}}}
  }}
})";

// Positions in the slots array of kDocument: tip is first, duo second and lk seventh. Inserting or
// reordering slots there means changing these, as well as the drawOrder list in the draw-order
// case.
constexpr size_t kTip = 0, kDuo = 1, kLk = 6;

// Builds the editor the way rig_app does, but on kDocument. The document and the selected
// animation are set before rebuild, because rebuild creates the runtime skeleton from the one and
// poses it with the other.
EditorApp order_app() {
    EditorApp app;
    auto read = read_skeleton_json_text(kDocument, nullptr, 1);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so works only in a void
    // function.
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
    if (read.ok()) app.document = std::move(*read);
    app.selected_animation = animation_index(app.document, "anim");
    app.animate_mode = true;
    rebuild(app);
    return app;
}

// Changes the attachment of the running skeleton's slot only. No key is made and the document
// stays as it is, so a case can have a slot show something other than its setup attachment before
// keying it.
void show(EditorApp& app, size_t slot, const std::string& name) {
    app.skeleton.slots[slot].attachment = app.document.skins[0].get_attachment(slot, name);
}

// Runs each key sequence on a fresh editor, then writes the document as JSON and as .rwt, reads
// both back and compares their poses with those of the edited document in memory. A timeline
// inserted at the wrong place in memory gives a different pose wherever two timelines affect the
// same slot.
TEST(KeyOrder, WhatAKeyShowsIsWhatTheReopenedFileShows) {
    struct Case {
        const char* name;
        std::function<void(EditorApp&)> keys;
    };
    const Case cases[] = {
        {"attachment key onto a mesh with deform keys",
         [](EditorApp& app) {
             // Later than the deform key at 8/30, so that key is already in effect when the slot
             // switches from a to m.
             app.time = 0.5f;
             key_slot_attachment(app, kTip, "m");
         }},
        {"sequence keys, then the attachment that has the sequence",
         [](EditorApp& app) {
             // The setup attachment a has no sequence, so the slot has to show seq before a
             // sequence frame is keyed.
             show(app, kTip, "seq");
             key_sequence(app, kTip, SequenceMode::Hold, 3, 0);
             app.time = 0.5f;
             key_slot_attachment(app, kTip, "seq");
         }},
        {"colour key on a slot with rgba2 keys",
         [](EditorApp& app) {
             app.time = 0.5f;
             // Blue stands apart from the rgba2 keys: between red at 0 and green at 1 the light
             // colour has no blue at 0.5, so the pose tells which timeline had the last word.
             app.skeleton.slots[kDuo].color = {0, 0, 1, 1};
             key_slot_color(app, kDuo);
         }},
        {"folder key, then the whole order",
         [](EditorApp& app) {
             key_draw_order_folder(app, "f");  // rail before arm
             // The full reverse puts arm (4) before rail (3), the opposite of the folder key. The
             // two timelines disagree about the same pair, so the result depends on which is
             // applied last.
             app.skeleton.drawOrder = {6, 5, 4, 3, 2, 1, 0};
             key_draw_order(app);
         }},
        {"a linked mesh's deform, then its attachment",
         [](EditorApp& app) {
             app.time = 1.5f;
             show(app, kLk, "lnk");
             // Six numbers are x and y for the three vertices that lnk takes from its parent mesh
             // pm.
             key_deform(app, kLk, {1, 1, 9, 1, 1, 9});
             key_slot_attachment(app, kLk, "lnk");
         }},
        {"a morph on a slot showing a linked mesh, then the attachment",
         [](EditorApp& app) {
             show(app, kLk, "lnk");
             // The time is left at 0 in this case, so the keys made after the morph share the
             // first frame.
             create_morph(app, kLk, "puff");
             key_deform(app, kLk, {0, 0, 8, 0, 0, 8});
             key_slot_attachment(app, kLk, "lnk");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorApp app = order_app();
        c.keys(app);
        const std::string text = to_json_text(app.document);
        auto fromJson = read_skeleton_json_text(text, nullptr, 1);
        // Stops the test here on a failed read, because the comparisons below dereference the
        // result.
        ASSERT_TRUE(fromJson.ok()) << fromJson.error().message;
        auto fromRwt = read_rwt_skeleton(write_rwt_skeleton(app.document, true), nullptr, 1);
        ASSERT_TRUE(fromRwt.ok()) << fromRwt.error().message;
        EXPECT_EQ(first_pose_difference(app.document, *fromJson), "") << "JSON";
        EXPECT_EQ(first_pose_difference(app.document, *fromRwt), "") << ".rwt";
        // Checks that a second write is stable. It adds to the pose comparison rather than
        // replacing it, since text grouped by slot and attachment need not reveal the order of the
        // list in memory.
        EXPECT_EQ(to_json_text(*fromJson), text);
        keep_for_round_trip(c.name, app.document);
    }
}

// A selected key is stored as a timeline index plus a frame index, so inserting a timeline ahead
// of it has to shift the stored index.
TEST(KeyOrder, TheKeySelectionFollowsItsTimeline) {
    EditorApp app = order_app();
    const Animation& before = selected(app);
    size_t deform = SIZE_MAX;
    for (size_t i = 0; i < before.timelines.size(); ++i)
        if (before.timelines[i].kind() == TimelineKind::Deform) deform = i;
    ASSERT_NE(deform, SIZE_MAX);
    // Selects frame 0, the only key of the deform timeline.
    app.selection.keys = {{deform, 0}};
    key_slot_attachment(app, kTip, "m");  // read before the deform keys
    const Animation& after = selected(app);
    ASSERT_EQ(after.timelines.size(), before.timelines.size() + 1);
    // Looks the timeline up through the selection, not through the old index: if deform was at i,
    // the selection must now say i + 1.
    EXPECT_EQ(after.timelines[app.selection.keys[0].timeline].kind(), TimelineKind::Deform);
    // The new timeline took the old index, so a selection left unchanged would now point at the
    // attachment key.
    EXPECT_EQ(after.timelines[deform].kind(), TimelineKind::Attachment);
}

}  // namespace
}  // namespace rw::test
