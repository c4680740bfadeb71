#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "editor/app/checks.h"
#include "editor/app/commands/animations.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"

namespace rw {
namespace {

// Random structural commands with undo and redo on the rich document: after every command each index
// must hold, and every 100 commands the document must survive a JSON save and load unchanged.
// RW_COMMANDS_SEED=<n> replays a seed.
TEST(RandomCommands, EveryIndexHoldsAndTheFileKeepsEverything) {
    const char* fromEnv = std::getenv("RW_COMMANDS_SEED");
    const uint32_t seed = fromEnv ? static_cast<uint32_t>(std::strtoul(fromEnv, nullptr, 10)) : 20261226u;
    constexpr int kCommands = 20000;
    std::mt19937 rng(seed);
    const auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : size_t{0}; };
    const auto coin = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const char* names[] = {"walk", "run", "morph", "idle", "walk2", "x"};

    EditorApp app;
    app.document = test::rich_document();
    app.rebuild_runtime();
    app.apply_pose_at(0);
    std::string last;
    for (int step = 0; step < kCommands; ++step) {
        // What the playback step does between frames, here only before the commands that read the runtime.
        const size_t command = pick(22);
        if (app.needs_rebuild && (command == 16 || command == 17 || command == 18)) {
            app.rebuild_runtime();
            app.apply_pose_at(app.time);
        }
        SkeletonData& d = app.document;
        const size_t bones = d.bones.size(), slots = d.slots.size();
        const bool small = bones < 40 && slots < 40;
        switch (command) {
            case 0: case 1: last = "delete_bones"; delete_bones(app, pick(bones)); break;
            case 2: case 3: last = "delete_slot"; if (slots) delete_slot(app, pick(slots)); break;
            case 4: last = "reattach_slot"; if (slots) reattach_slot(app, pick(slots), pick(bones)); break;
            case 5: last = "duplicate_slot"; if (slots && small) duplicate_slot(app, pick(slots)); break;
            case 6: last = "move_slot"; if (slots) move_slot_in_draw_order(app, pick(slots), coin(50) ? 1 : -1); break;
            case 7:
                last = "add_bone";
                if (small) add_bone(app, pick(bones), 10, 5, coin(30) ? std::optional<std::string>("root") : std::nullopt);
                break;
            case 8: last = "add_slot"; if (small) add_slot(app, pick(bones), coin(30) ? std::optional<std::string>("leg") : std::nullopt); break;
            case 9: last = "add_physics"; if (d.physics.size() < 10) add_physics_constraint(app, pick(bones), "phys"); break;
            case 10: {
                last = "set_skin_attachment";
                if (!slots || d.skins.empty()) break;
                const size_t slot = pick(slots);
                app.push_undo();
                if (coin(50)) {
                    set_skin_attachment(app, pick(d.skins.size()), slot, "extra", test::make_region("extra"));
                } else {
                    std::vector<std::vector<size_t>> weights{{pick(bones)}, {pick(bones), pick(bones)}};
                    if (weights[1][0] == weights[1][1]) weights[1].pop_back();
                    set_skin_attachment(app, pick(d.skins.size()), slot, "extraMesh",
                                        coin(50) ? test::make_mesh("extraMesh", weights) : test::make_mesh("extraMesh"));
                }
                break;
            }
            case 11: last = "merge_skin"; merge_skin(app, pick(d.skins.size() + 1), pick(d.skins.size())); break;
            case 12: last = "new_animation"; if (d.animations.size() < 12) new_animation(app, names[pick(6)]); break;
            case 13:
                last = "delete_animation";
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
                    auto_weights(app, slot, {pick(bones), pick(bones)});
                } else {
                    app.push_undo();
                    app.brush.op = static_cast<WeightPaintOp>(pick(4));
                    app.brush.radius = 30;
                    paint_weights(app, slot, pick(bones), static_cast<float>(pick(60)) - 30, static_cast<float>(pick(60)));
                }
                break;
            }
            case 18: {
                last = "fix_problem";
                run_checks(app);
                if (app.problems.empty()) break;
                const Problem& p = app.problems[pick(app.problems.size())];
                if (p.fix) fix_problem(app, *p.fix);
                break;
            }
            case 19: case 20: last = "undo"; app.undo(); break;
            default: last = "redo"; app.redo(); break;
        }
        const std::string faults = test::validate_indices(app.document);
        ASSERT_EQ(faults, "") << "seed " << seed << ", step " << step << ", after " << last;
        if (step % 100 == 99) {
            const auto trip = test::json_round_trip(app.document);
            ASSERT_EQ(trip.error, "") << "seed " << seed << ", step " << step << ", after " << last;
            ASSERT_EQ(trip.summary, trip.summaryRead) << "seed " << seed << ", step " << step << ", after " << last;
            ASSERT_EQ(trip.second, trip.third) << "seed " << seed << ", step " << step << ", after " << last;
        }
    }
}

}  // namespace
}  // namespace rw
