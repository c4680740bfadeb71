// Every structure, skin, animation and key command on one document that holds linked meshes across
// slots, two skins with own and shared meshes, an image sequence and keys of every slot, draw-order and
// constraint kind: what the runtime shows after the command is what its JSON and its .rwt reopen show,
// in every skin and animation at the keyed times, and one undo gives back the start exactly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/app/commands/animations.h"
#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/create.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/keys/constraint_keys.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/ui/viewport/picking.h"
#include "tests/editor_app/shown_fixture.h"
#include "tests/editor_ui/inspector_harness.h"
#include "tests/editor_ui/tools_fixture.h"

namespace rw {
namespace {


// Bones: 0 root, 1 hip, 2 torso, 3 arm, 4 hand, 5 leg, 6 foot, 7 tail, 8 target.
// Slots: 0 body (region with a 3-frame sequence), 1 arm (weighted m = arm, lm = armLinked), 2 hand (two
// colours), 3 leg (unweighted u = leg, legLinked), 4 foot (footLinked → legLinked), 5 path, 6 clip, 7 tail,
// 8 lk (lnk → leg). Skin B holds its own arm and leg.
constexpr size_t kArm = 1, kHand = 2, kLeg = 3, kLk = 8, kDefault = 0, kB = 1;

// The document is built on the first call and the same object is handed to later callers by const
// reference. A case has to edit a copy, which Runner::start gives it.
const SkeletonData& start_document() {
    static const SkeletonData start = test::as_read(test::linked_skins_document());
    return start;
}

// 0.25 and 0.85 are also the times at which most key cases set their key, so a new key is sampled
// right where it sits and again at the times around it.
const std::vector<float> kTimes = {0, 0.25f, 0.5f, 0.85f, 1};

// The keyed animation "walk", wherever the file put it.
size_t walk_index() {
    const auto& list = start_document().animations;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == "walk") return i;
    // ADD_FAILURE records the failure without ending the test, so callers go on with index 0 when
    // no animation is called walk.
    ADD_FAILURE() << "no walk";
    return 0;
}

// Where a case runs: the app functions alone, the canvas with its tools, or the inspector's rows.
struct Runner {
    // The on_ functions open their app on this document. The test fills it before the run, either
    // with the plain start or with the state that Case::before left.
    SkeletonData start;
    // A case fills one of these three owners and app then points into it, so app is valid no
    // longer than the Runner itself.
    std::unique_ptr<EditorApp> plain;
    std::unique_ptr<test::Canvas> canvas;
    std::unique_ptr<test::InspectorHarness> inspector;
    EditorApp* app = nullptr;

    EditorApp& on_app() {
        plain = std::make_unique<EditorApp>();
        plain->document = start;
        // The document was assigned straight into its field, so the runtime has to be rebuilt from
        // it before a case reads a.skeleton.
        plain->rebuild_runtime();
        plain->selected_animation = walk_index();
        return *(app = plain.get());
    }
    test::Canvas& on_canvas(size_t skin) {
        canvas = std::make_unique<test::Canvas>(start);
        app = &canvas->app;
        app->selected_animation = walk_index();
        // The skin is shown before the frame is run, so that the tools and vertex_at meet the
        // attachments of that skin rather than those shown at opening.
        show_skin(*app, skin);
        canvas->next_frame();
        return *canvas;
    }
    test::InspectorHarness& on_inspector(size_t skin, size_t slot) {
        inspector = std::make_unique<test::InspectorHarness>(start);
        app = inspector->app.get();
        app->selected_animation = walk_index();
        show_skin(*app, skin);
        // Skin and slot are set before the two frames run, because the rows a case clicks
        // afterwards belong to this selection.
        app->selection.slot = slot;
        inspector->frame();
        inspector->frame();
        return *inspector;
    }
    // Animate mode on "walk" at the time, the pose applied, as the timeline bar leaves it.
    EditorApp& animating(float time) {
        // The push at the end is the one undo step the test counts for a key case, so it has to
        // happen before the key is written. A case that pushed again would end with two steps and
        // fail.
        EditorApp& a = on_app();
        a.animate_mode = true;
        a.set_time(time);
        a.apply_pose_at(time);
        a.push_undo();  // the key gesture's
        return a;
    }
};

// The world position of a vertex the slot shows now.
Vec2 vertex_at(const EditorApp& app, size_t slot, size_t vertex) {
    // World vertices lie flat as x, y pairs, so vertex n needs more than 2n + 1 floats: vertex 2
    // reads indices 4 and 5 and needs at least six.
    const auto world = slot_world_vertices(app.skeleton, slot);
    EXPECT_TRUE(world && world->size() > 2 * vertex + 1);
    // EXPECT_TRUE does not leave the function, so the same condition is tested again here to keep
    // the read below within the array.
    if (!world || world->size() <= 2 * vertex + 1) return {};
    return {(*world)[2 * vertex], (*world)[2 * vertex + 1]};
}

void drag_vertex(Runner& r, size_t skin, size_t slot, size_t vertex) {
    test::Canvas& c = r.on_canvas(skin);
    c.app.tool = Tool::Vertices;
    c.app.selection.slot = slot;
    // Read after on_canvas, since the skin chosen there decides which mesh the slot shows and
    // where its vertices lie.
    const Vec2 at = vertex_at(c.app, slot, vertex);
    // The drag starts exactly on the vertex and is given two further points, the last one 3 along
    // x and 1.5 along y from the start. The test still expects one undo step, so the gesture as a
    // whole must count as one edit.
    c.drag(at, {{at.x + 1, at.y + 0.5f}, {at.x + 3, at.y + 1.5f}});
}

// One click of the Add brush on vertex 0 of the slot, with a single bone selected. The tool, brush
// and selection must be in place before the click, which carries nothing but a position.
void dab(Runner& r, size_t skin, size_t slot, size_t bone) {
    test::Canvas& c = r.on_canvas(skin);
    c.app.tool = Tool::Weights;
    c.app.brush = {30, 0.3f, WeightPaintOp::Add};
    c.app.selection.slot = slot;
    c.app.selection.bones = {bone};
    c.click(vertex_at(c.app, slot, 0));
}

void merged(Runner& r, size_t from, size_t into) { merge_skin(r.on_app(), from, into); }

// A third skin that holds the very attachments of the default skin.
constexpr size_t kC = 2;
// The start holds two skins, which the test asserts, so the created skin gets index 2 and kC
// matches it. A third skin in the start document would make kC name the wrong one.
void merged_into_c(EditorApp& a) {
    create_skin(a, "C");
    merge_skin(a, kDefault, kC);
}

// An aggregate, so an entry can stop after name and run and take the defaults for the rest. An
// entry that needs its own tolerance must still give before, as nullptr if it has none.
struct Case {
    const char* name;
    std::function<void(Runner&)> run;
    // Edits made before the case, which its undo does not take back.
    std::function<void(EditorApp&)> before = nullptr;
    // A file keeps weights at four decimals; keyed offsets that differ per bone magnify that.
    float tolerance = 2e-3f;
};

// The entries do not depend on each other, because the test gives each its own Runner. A new entry
// must open its app through one of the on_ functions, or through animating, change the JSON text
// and leave exactly one undo step.
const Case kCases[] = {
    {"delete bone leg", [](Runner& r) { delete_bones(r.on_app(), 5); }},
    {"delete bone tail", [](Runner& r) { delete_bones(r.on_app(), 7); }},
    {"delete bone arm", [](Runner& r) { delete_bones(r.on_app(), 3); }},
    {"delete slot leg", [](Runner& r) { delete_slot(r.on_app(), kLeg); }},
    {"delete slot arm", [](Runner& r) { delete_slot(r.on_app(), kArm); }},
    {"delete slot lk", [](Runner& r) { delete_slot(r.on_app(), kLk); }},
    {"delete the default skin's u",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         // The skin has to be shown first: the attachment passed on the next line is read from the
         // runtime slot, so it is whatever the shown skin put there.
         show_skin(a, kDefault);
         delete_shown_attachment(a, kLeg, *a.skeleton.slots[kLeg].attachment);
     }},
    {"delete B's own u",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kB);
         delete_shown_attachment(a, kLeg, *a.skeleton.slots[kLeg].attachment);
     }},
    {"delete m under B",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kB);
         // The attachment is dereferenced without a check, so a case of this form needs a slot
         // that shows something in the chosen skin.
         delete_shown_attachment(a, kArm, *a.skeleton.slots[kArm].attachment);
     }},
    {"reattach leg to torso", [](Runner& r) { reattach_slot(r.on_app(), kLeg, 2); }},
    {"reattach lk to hip", [](Runner& r) { reattach_slot(r.on_app(), kLk, 1); }},
    {"reattach arm to root", [](Runner& r) { reattach_slot(r.on_app(), kArm, 0); }},
    {"duplicate leg", [](Runner& r) { duplicate_slot(r.on_app(), kLeg); }},
    {"duplicate lk", [](Runner& r) { duplicate_slot(r.on_app(), kLk); }},
    {"duplicate arm", [](Runner& r) { duplicate_slot(r.on_app(), kArm); }},
    {"new skin", [](Runner& r) { create_skin(r.on_app(), "C"); }},
    {"merge default into B", [](Runner& r) { merged(r, kDefault, kB); }},
    {"merge B into default", [](Runner& r) { merged(r, kB, kDefault); }},
    {"draw order: leg up", [](Runner& r) { move_slot_in_draw_order(r.on_app(), kLeg, 1); }},
    {"draw order: lk down", [](Runner& r) { move_slot_in_draw_order(r.on_app(), kLk, -1); }},
    {"reparent leg under torso", [](Runner& r) { set_bone_parent(r.on_app(), 5, 2); }},
    {"reparent tail under target", [](Runner& r) { set_bone_parent(r.on_app(), 7, 8); }},
    {"reparent hip to a root", [](Runner& r) { set_bone_parent(r.on_app(), 1, std::nullopt); }},
    {"vertex tool: the default skin's u", [](Runner& r) { drag_vertex(r, kDefault, kLeg, 1); }},
    {"vertex tool: B's own u", [](Runner& r) { drag_vertex(r, kB, kLeg, 1); }},
    {"vertex tool: m under the default skin", [](Runner& r) { drag_vertex(r, kDefault, kArm, 2); }},
    {"vertex tool: B's own m", [](Runner& r) { drag_vertex(r, kB, kArm, 2); }},
    {"vertex tool: path", [](Runner& r) { drag_vertex(r, kDefault, 5, 2); }},
    {"weight dab: m", [](Runner& r) { dab(r, kDefault, kArm, 4); }},
    {"weight dab: m under B", [](Runner& r) { dab(r, kB, kArm, 4); }},
    {"weight dab: u binds it", [](Runner& r) { dab(r, kDefault, kLeg, 6); }, nullptr, 1e-2f},
    {"auto-weights: u", [](Runner& r) { auto_weights(r.on_app(), kLeg, {5, 6}); }},
    {"auto-weights: B's u",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kB);
         auto_weights(a, kLeg, {5, 6});
     }},
    {"auto-weights: m", [](Runner& r) { auto_weights(r.on_app(), kArm, {3}); }},
    {"region to mesh", [](Runner& r) { r.on_inspector(kDefault, 0).click_row("attachment", "In Mesh umwandeln (3×3)"); }},
    {"region to mesh under B", [](Runner& r) { r.on_inspector(kB, 0).click_row("attachment", "In Mesh umwandeln (3×3)"); }},
    {"create attachment into lk", [](Runner& r) {
         EditorApp& a = r.on_app();
         // create_attachment is given no slot, so the selection set here is what directs it to lk.
         a.selection.slot = kLk;
         create_attachment(a, "extra", 1, "extra");
     }},
    {"morph on leg", [](Runner& r) { create_morph(r.on_app(), kLeg, "bulge"); }},
    {"morph on lk", [](Runner& r) { create_morph(r.on_app(), kLk, "bulge"); }},
    {"new animation", [](Runner& r) { new_animation(r.on_app(), "jump"); }},
    {"duplicate animation", [](Runner& r) { duplicate_animation(r.on_app()); }},
    {"rename animation", [](Runner& r) { rename_animation(r.on_app(), "stroll"); }},
    {"delete animation", [](Runner& r) { delete_animation(r.on_app()); }},
    {"key attachment: m shows lm", [](Runner& r) { key_slot_attachment(r.animating(0.25f), kArm, "armLinked"); }},
    {"key attachment: lk shows nothing", [](Runner& r) { key_slot_attachment(r.animating(0.85f), kLk, std::nullopt); }},
    {"key deform: lnk",
     [](Runner& r) {
         EditorApp& a = r.animating(0.25f);
         std::vector<float> v = a.skeleton.slots[kLk].attachment->vertex_data()->vertices;
         // Just the first float moves, by 2. v is a copy, so the mesh in the skeleton keeps its
         // shape and the change reaches the document through the key alone.
         v[0] += 2;
         key_deform(a, kLk, v);
     }},
    {"key deform: m under B",
     [](Runner& r) {
         // These steps are those of animating with show_skin put in between, so that the pose is
         // applied, and the deform keyed, while B is shown.
         EditorApp& a = r.on_app();
         show_skin(a, kB);
         a.animate_mode = true;
         a.set_time(0.85f);
         a.apply_pose_at(0.85f);
         a.push_undo();
         key_deform(a, kArm, std::vector<float>(8, 1.5f));
     }},
    {"key sequence", [](Runner& r) { key_sequence(r.animating(0.25f), 0, SequenceMode::Once, 1, 0.2f); }},
    {"key colour of the two-colour slot",
     [](Runner& r) {
         EditorApp& a = r.animating(0.25f);
         // key_slot_color is passed the slot but no colour, so the colour is put on the runtime
         // slot first. This comes after animating has applied the pose, which could otherwise set
         // the slot's colour again.
         a.skeleton.slots[kHand].color = Color{0.1f, 0.2f, 0.3f, 0.4f};
         key_slot_color(a, kHand);
     }},
    {"key draw order", [](Runner& r) { key_draw_order(r.animating(0.25f)); }},
    {"key draw-order folder", [](Runner& r) { key_draw_order_folder(r.animating(0.85f), "legs"); }},
    {"key IK", [](Runner& r) { key_ik_constraint(r.animating(0.25f), 1); }},
    {"key path", [](Runner& r) { key_path_constraint(r.animating(0.25f), 0); }},
    {"key slider", [](Runner& r) { key_slider(r.animating(0.25f), 1, false); }},
    {"key whole order after a folder key", [](Runner& r) { key_draw_order(r.animating(0.85f)); },
     [](EditorApp& a) {
         // This folder key belongs to the start state: no undo step is pushed for it here, and the
         // undo under test must bring the document back to the state that still holds it.
         a.animate_mode = true;
         a.set_time(0.85f);
         a.apply_pose_at(0.85f);
         key_draw_order_folder(a, "legs");
     }},
    {"key deform of lm after keying it shown",
     [](Runner& r) {
         // The key that before wrote at 1.5 is in the document by now, so applying the pose at 1.5
         // makes the arm slot show armLinked. key_deform takes only the slot and so keys that
         // mesh.
         EditorApp& a = r.animating(1.5f);
         key_deform(a, kArm, std::vector<float>(8, 0.5f));
     },
     [](EditorApp& a) {
         a.animate_mode = true;
         a.set_time(1.5f);
         a.apply_pose_at(1.5f);
         key_slot_attachment(a, kArm, "armLinked");
     }},
    {"create attachment u over u", [](Runner& r) {
         EditorApp& a = r.on_app();
         a.selection.slot = kLeg;
         // The leg slot already has an attachment of this name, so the command meets an occupied
         // place, and undo must bring the earlier mesh back.
         create_attachment(a, "leg", 1, "leg");
     }},
    {"create attachment m over m under B", [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kB);
         a.selection.slot = kArm;
         create_attachment(a, "arm", 0, "arm");
     }},
    {"merged skin C: vertex tool on u", [](Runner& r) { drag_vertex(r, kC, kLeg, 1); }, merged_into_c},
    {"merged skin C: vertex tool on m", [](Runner& r) { drag_vertex(r, kC, kArm, 2); }, merged_into_c},
    {"merged skin C: weight dab on m", [](Runner& r) { dab(r, kC, kArm, 4); }, merged_into_c},
    {"merged skin C: auto-weights on u",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kC);
         // auto_weights gets a slot and bones but no skin, so the shown skin settles which skin's
         // mesh is meant.
         auto_weights(a, kLeg, {5, 6});
     },
     merged_into_c},
    {"merged skin C: region to mesh",
     [](Runner& r) { r.on_inspector(kC, 0).click_row("attachment", "In Mesh umwandeln (3×3)"); }, merged_into_c},
    {"merged skin C: delete u",
     [](Runner& r) {
         EditorApp& a = r.on_app();
         show_skin(a, kC);
         delete_shown_attachment(a, kLeg, *a.skeleton.slots[kLeg].attachment);
     },
     merged_into_c},
    {"merged skin C: vertex tool on u under the default skin", [](Runner& r) { drag_vertex(r, kDefault, kLeg, 1); },
     merged_into_c},
};

// For each case the test prepares a start, runs the command, checks the result against its
// reopened forms, then undoes once and compares with the start. Failures carry the case name and
// the app's status text through SCOPED_TRACE.
TEST(WholeDocument, EveryCommandReopensAsShownAndUndoesExactly) {
    const SkeletonData& plain = start_document();
    // The start itself is checked first with ASSERT where later steps rely on it: the constants kB
    // and kC hold only for two skins.
    ASSERT_EQ(test::validate_indices(plain), "");
    ASSERT_EQ(plain.skins.size(), 2u);
    test::expect_reopens_as_shown(plain, kTimes);
    // Text and shown state of the plain start are computed once and serve as the baseline for the
    // cases that have no before.
    const std::string plainText = to_json_text(plain);
    const auto plainShown = test::shown(plain, kTimes);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new Runner per case keeps edits, selection and undo steps of one case out of the next.
        Runner r;
        r.start = plain;
        std::string startText = plainText;
        std::vector<test::ShownItem> prepared;
        if (c.before) {
            // The preparation runs in an app of its own, and only its document is carried over.
            // Its undo stack is dropped with it, so the later count of one step covers the command
            // alone.
            EditorApp first;
            first.document = r.start;
            first.rebuild_runtime();
            first.selected_animation = walk_index();
            c.before(first);
            r.start = first.document;
            startText = to_json_text(r.start);
            test::expect_reopens_as_shown(r.start, kTimes);
            prepared = test::shown(r.start, kTimes);
        }
        // An empty start text could match another empty text in the undo check, so the test stops
        // here instead.
        ASSERT_NE(startText, "");
        const auto& before = c.before ? prepared : plainShown;
        c.run(r);
        // app stays null if a case called none of the on_ functions, and the next line
        // dereferences it.
        ASSERT_TRUE(r.app);
        EditorApp& app = *r.app;
        SCOPED_TRACE("status: " + app.status);
        EXPECT_EQ(app.undo_stack.size(), 1u) << "one step";
        // Without this check a command that does nothing would pass the reopen and undo
        // comparisons.
        EXPECT_NE(to_json_text(app.document), startText) << "the command changed the document";
        EXPECT_EQ(test::validate_indices(app.document), "");
        test::expect_reopens_as_shown(app.document, kTimes, c.tolerance);
        app.undo();
        EXPECT_EQ(to_json_text(app.document), startText) << "one undo";
        // The tolerance is 0 here, unlike in the reopen check: undo restores the state in memory
        // and passes through no rounded file.
        EXPECT_EQ(test::shown_difference(test::shown(app.document, kTimes), before, 0), "");
    }
}

}  // namespace
}  // namespace rw
