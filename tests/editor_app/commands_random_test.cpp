/*
 * Two seeded random tests drive the editor's commands against one EditorApp and check the document
 * after every step. Each step draws a command number, runs it through a switch, and then asks
 * test::validate_indices for faults, where empty text means none. The first test runs many
 * structural commands on one document and now and then sends it through JSON; the second runs
 * user-like edits for several seeds and also compares the file contents and shown poses of both
 * formats. Between them, parting, reopen_difference and mesh_entries turn a document into
 * comparable text or a list to pick from. Commands that read the runtime need it rebuilt and posed
 * first, which the loops do themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "editor/app/checks.h"
#include "editor/app/commands/animations.h"
#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/create.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/files.h"
#include "editor/app/keys/bone_keys.h"
#include "editor/app/keys/constraint_keys.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/app/state.h"
#include "tests/editor_app/app_fakes.h"
#include "tests/editor_app/commands_fixture.h"
#include "tests/editor_app/shown_fixture.h"

namespace rw {
namespace {

// Random structural commands with undo and redo on the rich document: after every command each index
// must hold, and every 100 commands the document must survive a JSON save and load unchanged.
// RW_COMMANDS_SEED=<n> replays a seed.
TEST(RandomCommands, EveryIndexHoldsAndTheFileKeepsEverything) {
    const char* fromEnv = std::getenv("RW_COMMANDS_SEED");
    // strtoul gives 0 for text that is not a number, so such a value runs seed 0 instead of the
    // default.
    const uint32_t seed = fromEnv ? static_cast<uint32_t>(std::strtoul(fromEnv, nullptr, 10)) : 20261226u;
    constexpr int kCommands = 20000;
    std::mt19937 rng(seed);
    // Draws an index from 0 to n - 1, so pick(3) gives 0, 1 or 2. The zero case is split off
    // because n - 1 would wrap round to the largest size_t; it returns 0 without drawing from rng,
    // so callers guard the empty lists they must not index.
    const auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : size_t{0}; };
    // The draw runs from 0 to 99, so coin(30) is true for the 30 values 0 to 29.
    const auto coin = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // There are fewer names than the 12 animations the commands below allow, so creating and
    // renaming often ask for a name already in use. The pick(6) calls must match the length of
    // this list.
    const char* names[] = {"walk", "run", "morph", "idle", "walk2", "x"};

    EditorApp app;
    app.document = test::rich_document();
    app.rebuild_runtime();
    app.apply_pose_at(0);
    // Set before a command's own guards, so a failure message names the command drawn even when
    // its guard skipped it.
    std::string last;
    for (int step = 0; step < kCommands; ++step) {
        // What the playback step does between frames, here only before the commands that read the runtime.
        const size_t command = pick(22);
        // These numbers are the case labels below for create_morph, weights and fix_problem;
        // renumbering the cases means changing them here too. The other commands run with
        // needs_rebuild still set, so they are also exercised while the runtime lags behind the
        // document.
        if (app.needs_rebuild && (command == 16 || command == 17 || command == 18)) {
            app.rebuild_runtime();
            app.apply_pose_at(app.time);
        }
        SkeletonData& d = app.document;
        const size_t bones = d.bones.size(), slots = d.slots.size();
        // Keeps the document from growing without bound over the run: at 40 bones or 40 slots the
        // adding and duplicating commands do nothing until deletions or an undo bring the count
        // down.
        const bool small = bones < 40 && slots < 40;
        switch (command) {
            // Two labels make a command twice as likely; deleting bones, deleting slots and undo
            // each get 2 of the 22 draws.
            case 0: case 1: last = "delete_bones"; delete_bones(app, pick(bones)); break;
            case 2: case 3: last = "delete_slot"; if (slots) delete_slot(app, pick(slots)); break;
            case 4: last = "reattach_slot"; if (slots) reattach_slot(app, pick(slots), pick(bones)); break;
            case 5: last = "duplicate_slot"; if (slots && small) duplicate_slot(app, pick(slots)); break;
            case 6: last = "move_slot"; if (slots) move_slot_in_draw_order(app, pick(slots), coin(50) ? 1 : -1); break;
            case 7:
                last = "add_bone";
                // Three times in ten the same fixed text is passed, so later calls ask for it
                // again; otherwise the command gets no text.
                if (small) add_bone(app, pick(bones), 10, 5, coin(30) ? std::optional<std::string>("root") : std::nullopt);
                break;
            case 8: last = "add_slot"; if (small) add_slot(app, pick(bones), coin(30) ? std::optional<std::string>("leg") : std::nullopt); break;
            case 9: last = "add_physics"; if (d.physics.size() < 10) add_physics_constraint(app, pick(bones), "phys"); break;
            case 10: {
                last = "set_skin_attachment";
                if (!slots || d.skins.empty()) break;
                const size_t slot = pick(slots);
                // Pushed by the test before the edit, so that a later undo has the state from
                // before it to return to.
                app.push_undo();
                if (coin(50)) {
                    set_skin_attachment(app, pick(d.skins.size()), slot, "extra", test::make_region("extra"));
                } else {
                    // One list with a single bone and one with two, so the mesh mixes both kinds
                    // of weighting.
                    std::vector<std::vector<size_t>> weights{{pick(bones)}, {pick(bones), pick(bones)}};
                    // Two equal picks would list a bone twice; picks of 3 and 3 leave just {3}.
                    if (weights[1][0] == weights[1][1]) weights[1].pop_back();
                    set_skin_attachment(app, pick(d.skins.size()), slot, "extraMesh",
                                        coin(50) ? test::make_mesh("extraMesh", weights) : test::make_mesh("extraMesh"));
                }
                break;
            }
            // The first index may be one past the end: with 2 skins it is 0, 1 or 2. Both may also
            // name the same skin. Either way the document must still hold together afterwards.
            case 11: last = "merge_skin"; merge_skin(app, pick(d.skins.size() + 1), pick(d.skins.size())); break;
            case 12: last = "new_animation"; if (d.animations.size() < 12) new_animation(app, names[pick(6)]); break;
            case 13:
                last = "delete_animation";
                // With 3 animations this selects 0 to 3, and 3 names no animation, so deleting is
                // also tried with nothing valid selected.
                app.selected_animation = pick(d.animations.size() + 1);
                delete_animation(app);
                break;
            case 14:
                last = "rename_animation";
                app.selected_animation = pick(d.animations.size());
                rename_animation(app, names[pick(6)]);
                break;
            case 15:
                last = "duplicate_animation";
                app.selected_animation = pick(d.animations.size());
                if (d.animations.size() < 12) duplicate_animation(app);
                break;
            case 16: last = "create_morph"; if (slots && d.animations.size() < 12) create_morph(app, pick(slots), "m"); break;
            case 17: {
                last = "weights";
                if (!slots) break;
                const size_t slot = pick(slots);
                if (coin(50)) {
                    // The two picks may be the same bone, so the command also gets lists that
                    // repeat one.
                    auto_weights(app, slot, {pick(bones), pick(bones)});
                } else {
                    app.push_undo();
                    // The cast checks nothing, so pick(4) relies on the values 0 to 3 all being
                    // operations of WeightPaintOp.
                    app.brush.op = static_cast<WeightPaintOp>(pick(4));
                    app.brush.radius = 30;
                    // The brush lands at x from -30 to 29 and y from 0 to 59.
                    paint_weights(app, slot, pick(bones), static_cast<float>(pick(60)) - 30, static_cast<float>(pick(60)));
                }
                break;
            }
            case 18: {
                last = "fix_problem";
                // The checks run right before the pick, so the problem chosen describes the
                // document as it is now, not as it was some commands ago.
                run_checks(app);
                if (app.problems.empty()) break;
                const Problem& p = app.problems[pick(app.problems.size())];
                if (p.fix) fix_problem(app, *p.fix);
                break;
            }
            case 19: case 20: last = "undo"; app.undo(); break;
            // Only 21 is left for this label.
            default: last = "redo"; app.redo(); break;
        }
        const std::string faults = test::validate_indices(app.document);
        // An assertion that ends the test, since further commands on a document with broken
        // indices would only bury the step that broke it.
        ASSERT_EQ(faults, "") << "seed " << seed << ", step " << step << ", after " << last;
        // True at steps 99, 199 and so on; the last step, 19999, is among them, so the final
        // document is checked too.
        if (step % 100 == 99) {
            const auto trip = test::json_round_trip(app.document);
            // Checked before the comparisons, so a failed trip is reported by its own error and
            // not as a difference.
            ASSERT_EQ(trip.error, "") << "seed " << seed << ", step " << step << ", after " << last;
            ASSERT_EQ(trip.summary, trip.summaryRead) << "seed " << seed << ", step " << step << ", after " << last;
            ASSERT_EQ(trip.second, trip.third) << "seed " << seed << ", step " << step << ", after " << last;
        }
    }
}

// Where two texts part, with some context; empty when they are equal.
std::string parting(const std::string& a, const std::string& b) {
    if (a == b) return {};
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Starts up to 120 characters before the difference: parting at 500 shows both texts from 380,
    // which is 120 shared characters and up to 80 after them. As from never passes the end of the
    // shorter text, substr cannot throw for either.
    const size_t from = at > 120 ? at - 120 : 0;
    return a.substr(from, 200) + "\n---\n" + b.substr(from, 200);
}

// The document saved as JSON and as .rwt and opened again gives the same document: the same text, and
// every key at the same time to the bit (the text alone could hide a time both sides round alike). An
// attachment that several skins share in memory is one per skin in a file, with its keys in each, so the
// keys are counted as its JSON text reads back.
std::string reopen_difference(const SkeletonData& d) {
    const std::string expected = to_json_text(d), summary = test::document_summary(test::as_read(d));
    for (const char* file : {"edited.json", "edited.rwt"}) {
        // A new directory for each format, so neither file can be affected by the other.
        test::TempDir dir;
        auto saved = save_skeleton_file(dir / file, d, nullptr);
        if (!saved) return std::string(file) + ": " + saved.error().display();
        auto reopened = load_skeleton_file(dir / file);
        if (!reopened) return std::string(file) + ": " + reopened.error().display();
        // Both differences are worked out before the loop starts, and the summary is reported
        // first when both differ.
        for (const std::string& difference : {parting(summary, test::document_summary(reopened->document)),
                                              parting(expected, to_json_text(reopened->document))})
            if (!difference.empty()) return std::string(file) + " differs:\n" + difference;
    }
    return {};
}

// Every mesh entry of the document, as (skin, slot, name).
std::vector<std::tuple<size_t, size_t, std::string>> mesh_entries(const SkeletonData& d) {
    // The entries come in sorted order, so a seed picks the same mesh on each replay. Names are
    // copied into the list, which lets a caller edit the skins while still holding an entry.
    std::vector<std::tuple<size_t, size_t, std::string>> out;
    for (size_t k = 0; k < d.skins.size(); ++k)
        for (const auto& [key, a] : d.skins[k].sorted_entries())
            if (a->get<MeshAttachment>()) out.emplace_back(k, key.slot, key.name);
    return out;
}

// Random edits as a user makes them (bones added, deleted and hung under other parents, slots added,
// deleted and duplicated, skins switched and merged, weights brushed, setup vertices moved as the vertex
// tool does, linked meshes made across slots and skins, attachments deleted, keys set on frames), with
// undo and redo, on a document with two skins and linked meshes across slots; every few edits the
// document goes through both file formats and must show the same after each. Fixed seeds:
// RW_EDITS_SEED=<n> replays another one.
TEST(RandomEdits, SavedAsJsonAndRwtEveryDocumentReopensAsItWas) {
    std::vector<uint32_t> seeds = {1, 2, 3};
    // A seed from the environment replaces all three fixed ones, so just that one runs.
    if (const char* fromEnv = std::getenv("RW_EDITS_SEED")) seeds = {static_cast<uint32_t>(std::strtoul(fromEnv, nullptr, 10))};
    for (const uint32_t seed : seeds) {
        // The generator and the app are made anew for each seed, so a failing seed can be replayed
        // alone.
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : size_t{0}; };
        EditorApp app;
        app.document = test::as_read(test::linked_skins_document());
        app.rebuild_runtime();
        std::string last;
        for (int step = 0; step < 400; ++step) {
            const size_t command = pick(21);
            // Done before whichever command was drawn, because several below index
            // app.skeleton.slots with slot numbers taken from the document, and the two must
            // agree.
            if (app.needs_rebuild) {
                app.rebuild_runtime();
                app.apply_pose_at(app.time);
            }
            SkeletonData& d = app.document;
            const size_t bones = d.bones.size(), slots = d.slots.size();
            switch (command) {
                case 0: last = "add_bone"; if (bones < 30) add_bone(app, pick(bones), 10, 5); break;
                case 1: last = "add_slot"; if (slots < 30) add_slot(app, pick(bones)); break;
                case 2: last = "delete_bones"; delete_bones(app, pick(bones)); break;
                case 3: last = "delete_slot"; if (slots) delete_slot(app, pick(slots)); break;
                case 4: last = "duplicate_slot"; if (slots && slots < 30) duplicate_slot(app, pick(slots)); break;
                case 5: case 6: {
                    last = "set_bone_parent";
                    const size_t bone = pick(bones);
                    const std::vector<size_t> subtree = bone_descendants(d.bones, bone);
                    // No parent is always a choice, so the list is never empty. Bones in the
                    // subtree are left out, since hanging a bone under its own descendant would
                    // close a loop.
                    std::vector<std::optional<size_t>> choices = {std::nullopt};
                    for (size_t b = 0; b < bones; ++b)
                        if (std::find(subtree.begin(), subtree.end(), b) == subtree.end()) choices.push_back(b);
                    set_bone_parent(app, bone, choices[pick(choices.size())]);
                    break;
                }
                case 7: {
                    last = "skin switch";
                    show_skin(app, pick(d.skins.size()));
                    break;
                }
                case 8: {
                    last = "brush";
                    if (!slots) break;
                    app.push_undo();
                    app.brush.op = static_cast<WeightPaintOp>(pick(4));
                    app.brush.radius = 30;
                    paint_weights(app, pick(slots), pick(bones), float(pick(60)) - 30, float(pick(60)));
                    break;
                }
                case 9: last = "auto_weights"; if (slots) auto_weights(app, pick(slots), {pick(bones), pick(bones)}); break;
                case 10: case 11: case 12: case 13: {
                    if (d.animations.empty()) break;
                    // Stays on for the steps that follow, until a setup vertex move turns it off.
                    app.animate_mode = true;
                    app.selected_animation = pick(d.animations.size());
                    // Whole frames from 0 to 60 turned into seconds; at 30 frames per second,
                    // frame 45 is 1.5.
                    app.set_time(static_cast<float>(pick(61)) / d.fps);
                    app.push_undo();
                    if (command == 10) {
                        last = "key bone";
                        key_bone_channel(app, pick(bones), static_cast<BoneChannel>(pick(4)));
                    } else if (command == 11 && slots) {
                        last = "key attachment";
                        const size_t slot = pick(slots);
                        // Half the keys carry the slot's setup attachment, the other half none.
                        key_slot_attachment(app, slot, pick(2) ? d.slots[slot].attachment : std::nullopt);
                    } else if (command == 12) {
                        last = "key draw order";
                        key_draw_order(app);
                    } else if (!d.events.empty()) {
                        last = "key event";
                        key_event(app, pick(d.events.size()));
                    }
                    break;
                }
                case 14: last = "undo"; app.undo(); break;
                case 15: last = "redo"; app.redo(); break;
                case 16: last = "merge_skin"; merge_skin(app, pick(d.skins.size()), pick(d.skins.size())); break;
                case 17: {
                    last = "setup vertex move";
                    if (!slots) break;
                    // The move is meant for the setup vertices, so animate mode, which the key
                    // commands leave on, is turned off and the pose applied again before the shown
                    // attachment is read.
                    app.animate_mode = false;
                    app.apply_pose_at(app.time);
                    const size_t slot = pick(slots);
                    const auto shown = app.skeleton.slots[slot].attachment;
                    const VertexData* v = shown ? shown->vertex_data() : nullptr;
                    // Nothing shown, no vertices to pick from, or a linked mesh whose edit is
                    // refused: the step ends here, before an undo step is pushed.
                    if (!v || v->vertices.empty() || linked_mesh_edit_refusal(*shown)) break;
                    const auto place = attachment_edit_place(app, slot, *shown);
                    if (!place) break;
                    // The edit goes into a copy, because the store below takes both the attachment
                    // as shown and the moved one.
                    Attachment moved = *shown;
                    std::visit(
                        [&](auto& a) {
                            // Only alternatives built on VertexData have vertices; for the others
                            // the branch is not compiled. One number of the list moves by -3 to 3,
                            // and 0 stores an edit that changes nothing.
                            if constexpr (std::is_base_of_v<VertexData, std::decay_t<decltype(a)>>)
                                a.vertices[pick(a.vertices.size())] += float(pick(7)) - 3;
                        },
                        moved.value);
                    app.push_undo();
                    store_attachment_edit(app, slot, *shown, *place, std::move(moved));
                    break;
                }
                case 18: {
                    last = "link a mesh";
                    const auto meshes = mesh_entries(d);
                    if (meshes.empty() || !slots) break;
                    // These names refer into the local list and not into the document, so they
                    // stay valid through the edit below.
                    const auto& [k, slot, name] = meshes[pick(meshes.size())];
                    const auto parent = d.skins[k].get_attachment(slot, name);
                    app.push_undo();
                    // A new entry: one that replaced the parent itself would link the mesh to itself.
                    const std::string linkName = "link" + std::to_string(step);
                    // Skin and slot are drawn apart from the parent's own, so a link may land in
                    // another skin, another slot, or both.
                    set_skin_attachment(app, pick(d.skins.size()), pick(slots), linkName,
                                        test::make_linked(linkName, parent));
                    break;
                }
                case 19: {
                    last = "delete_shown_attachment";
                    if (!slots) break;
                    const size_t slot = pick(slots);
                    if (const auto shown = app.skeleton.slots[slot].attachment) delete_shown_attachment(app, slot, *shown);
                    break;
                }
                // The step number keeps the names apart, and at most 4 skins exist before creation
                // stops.
                default: last = "create_skin"; if (d.skins.size() < 4) create_skin(app, "S" + std::to_string(step)); break;
            }
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", after " + last;
            ASSERT_EQ(test::validate_indices(app.document), "") << where;
            // True at steps 19, 39 and so on up to 399, so each seed ends with a full check.
            if (step % 20 == 19) {
                ASSERT_EQ(reopen_difference(app.document), "") << where;
                // The check above compares the stored data; this one compares what the reloaded
                // documents show at three times, with the same poses of the live document as the
                // measure for both formats.
                const test::Reloaded reloaded = test::reload(app.document);
                ASSERT_EQ(reloaded.error, "") << where;
                // Brushed weights keep four decimals in a file, which bones far apart magnify.
                constexpr float tolerance = 0.02f;
                const auto now = test::shown(app.document, {0, 0.5f, 1});
                ASSERT_EQ(test::shown_difference(now, test::shown(*reloaded.json, {0, 0.5f, 1}), tolerance), "")
                    << where << ", JSON";
                ASSERT_EQ(test::shown_difference(now, test::shown(*reloaded.rwt, {0, 0.5f, 1}), tolerance), "")
                    << where << ", .rwt";
            }
        }
    }
}

}  // namespace
}  // namespace rw
