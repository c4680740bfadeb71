// The Godot export of the bird demo (18 animations) and of a generated character-sized rig with 18
// animations, each beside the posing it cannot avoid: the same skeleton posed at the same sample
// times with nothing baked into text or written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/animation/state.h"
#include "core/skeleton.h"
#include "editor/app/files.h"
#include "pipeline/godot/bake.h"
#include "pipeline/godot/export.h"
#include "pipeline/godot/scene.h"

namespace rw {
namespace {

// Bone 0 is the root, so the other 63 bones form fifteen chains of four and a last one of three.
// Slots take the odd bones 1 to 63.
constexpr size_t kBones = 64, kSlots = 32, kAnimations = 18;
constexpr float kFps = 30;

// Builds five evenly spaced keys from 0 to duration, with values made from seed so that a rerun
// gets the same curves. With one channel and seed 0 the values are 0, 27, 54, 81 and 9, since 12 %
// 11 wraps to 1. One channel is scaled by 9, several by 0.4.
CurveTimeline keyed(size_t channels, size_t seed, float duration) {
    CurveTimeline c(channels);
    for (size_t k = 0; k <= 4; ++k) {
        std::vector<float> values(channels);
        for (size_t ch = 0; ch < channels; ++ch) values[ch] = float((seed * 5 + k * 3 + ch) % 11) * (channels == 1 ? 9 : 0.4f);
        std::vector<Curve> curves(channels);
        // Only keys 1 and 3 get a bezier; the others keep the default Curve. The handles lie 0.05
        // and 0.1 s after the key, which stays inside the segment because the shortest one used
        // here is 0.6 / 4 = 0.15 s.
        if (k % 2) curves.assign(channels, Curve::bezier(float(k) * duration / 4 + 0.05f, values[0], float(k) * duration / 4 + 0.1f, values[0]));
        c.set_frame(float(k) * duration / 4, values, curves);
    }
    return c;
}

// 64 bones in limbs of four, 32 slots of regions and weighted meshes on one page, one deformed mesh,
// and 18 animations of 0.6 to 2.3 s keying most bones, colours, attachments, draw order and events.
SkeletonData character() {
    SkeletonData d;
    d.name = "hero";
    d.fps = kFps;
    for (size_t i = 0; i < kBones; ++i) {
        BoneData b;
        b.name = "bone" + std::to_string(i);
        // Bones 1, 5, 9 and so on hang from the root and the rest from the bone before them, so a
        // parent always has a lower index than its child. Bone 6 has parent 5, bone 5 has parent
        // 0.
        if (i > 0) b.parent = i % 4 == 1 ? 0 : i - 1;
        b.length = 20;
        b.x = i % 4 == 1 ? float(i % 7) * 3 - 9 : 20;
        b.rotation = float(i % 9) * 15;
        d.bones.push_back(b);
    }
    Skin skin("default");
    for (size_t s = 0; s < kSlots; ++s) {
        SlotData slot;
        slot.name = "slot" + std::to_string(s);
        slot.bone = (s * 2 + 1) % kBones;
        slot.attachment = "a";
        d.slots.push_back(slot);
        if (s % 4 == 0) {
            MeshAttachment mesh;
            mesh.name = mesh.path = "a";
            // Giving bones a value, even an empty list, is what marks this mesh as weighted; the
            // cape below leaves it unset.
            mesh.bones = std::vector<uint32_t>{};
            for (size_t v = 0; v < 12; ++v) {
                // One vertex adds three entries here (an influence count of 2, then two bone
                // indices) and six floats to vertices (x, y and weight for each bone). The weights
                // of 0.5 add up to 1, and the two arrays must stay in step.
                mesh.bones->insert(mesh.bones->end(), {2, uint32_t(slot.bone), uint32_t((slot.bone + 1) % kBones)});
                mesh.vertices.insert(mesh.vertices.end(), {float(v) * 2, 5, 0.5f, float(v), -5, 0.5f});
                mesh.regionUVs.insert(mesh.regionUVs.end(), {float(v) / 12, float(v % 2)});
            }
            for (uint16_t t = 0; t + 2 < 12; ++t) mesh.triangles.insert(mesh.triangles.end(), {t, uint16_t(t + 1), uint16_t(t + 2)});
            mesh.uvs = mesh.regionUVs;
            mesh.hull = 24;
            // Counts the x and y of 12 posed vertices, not the 72 floats stored in vertices, which
            // hold two weighted influences per vertex.
            mesh.worldVerticesLength = 24;
            skin.set_attachment(s, "a", Attachment{mesh});
        } else {
            RegionAttachment r;
            r.name = r.path = "a";
            r.width = 30, r.height = 20;
            RegionAttachment::update_region(r);
            skin.set_attachment(s, "a", Attachment{r});
            // The second attachment reuses the geometry already computed for "a", so only the name
            // and path change. The swap timelines below switch to it by this name.
            r.name = r.path = "b";
            skin.set_attachment(s, "b", Attachment{r});
        }
    }
    MeshAttachment cape;
    cape.name = cape.path = "cape";
    // An unweighted 4 x 4 grid with plain x, y pairs: 16 vertices make 32 floats, the length that
    // the UVs and the deform keys must match.
    for (size_t v = 0; v < 16; ++v) cape.vertices.insert(cape.vertices.end(), {float(v % 4) * 10, float(v / 4) * 10});
    cape.regionUVs.assign(32, 0.5f);
    cape.uvs = cape.regionUVs;
    cape.worldVerticesLength = 32;
    for (uint16_t t = 0; t + 2 < 16; ++t) cape.triangles.insert(cape.triangles.end(), {t, uint16_t(t + 1), uint16_t(t + 2)});
    skin.set_attachment(0, "cape", Attachment{cape});
    // Fetched before the skin is moved into d on the next line, because the deform timelines of
    // all animations need it afterwards.
    const auto capeShared = skin.get_attachment(0, "cape");
    d.skins.push_back(std::move(skin));
    d.defaultSkin = 0;
    EventData step;
    step.name = "step";
    d.events.push_back(step);

    for (size_t a = 0; a < kAnimations; ++a) {
        auto anim = std::make_shared<Animation>();
        anim->name = "anim" + std::to_string(a);
        // Lengths run 0.6, 0.95, 1.3 and so on to 2.35 s, then repeat every six animations.
        const float duration = 0.6f + float(a % 6) * 0.35f;
        // Even animations key each bone from a % 3 on, odd ones every second bone. Animation 1
        // therefore keys bones 1, 3, 5 and so on, and animation 3 keys 0, 2, 4 and so on.
        for (size_t b = a % 3; b < kBones; b += 1 + a % 2) {
            Timeline rotate{BoneTimeline(TimelineKind::Rotate, b)};
            rotate.get<BoneTimeline>()->curves = keyed(1, a + b, duration);
            anim->timelines.push_back(std::move(rotate));
            if (b % 3 == 0) {
                Timeline translate{BoneTimeline(TimelineKind::Translate, b)};
                translate.get<BoneTimeline>()->curves = keyed(2, a * 3 + b, duration);
                anim->timelines.push_back(std::move(translate));
            }
        }
        // Visits slots 1, 6, 11, 16, 21, 26 and 31, giving each a colour fade over the whole
        // length and an attachment swap halfway.
        for (size_t s = 1; s < kSlots; s += 5) {
            Timeline colour{ColorTimeline(TimelineKind::Rgba, s)};
            CurveTimeline c(4);
            const std::vector<float> from = {1, 1, 1, 1}, to = {1, 0.5f, 0.5f, 0.25f};
            c.set_frame(0, from, {});
            c.set_frame(duration, to, {});
            colour.get<ColorTimeline>()->curves = c;
            anim->timelines.push_back(std::move(colour));
            AttachmentTimeline swap;
            swap.slot = s;
            swap.times = {0, duration / 2};
            swap.names = {std::string("a"), std::string("b")};
            anim->timelines.push_back(Timeline{swap});
        }
        DeformTimeline deform;
        deform.slot = 0;
        deform.attachment = capeShared;
        deform.times = {0, duration};
        deform.vertices = {std::vector<float>(32, 0.0f), std::vector<float>(cape.vertices.size(), 2.0f)};
        for (size_t i = 0; i < deform.vertices[1].size(); ++i) deform.vertices[1][i] += cape.vertices[i];
        deform.curves = {Curve{}, Curve{}};
        if (a % 2 == 0) anim->timelines.push_back(Timeline{deform});
        DrawOrderTimeline order;
        order.times = {duration / 3};
        std::vector<size_t> reversed(kSlots);
        // The single key, a third of the way in, turns the whole order round: position 0 gets slot
        // 31 and position 31 gets slot 0.
        for (size_t s = 0; s < kSlots; ++s) reversed[s] = kSlots - 1 - s;
        order.orders = {reversed};
        anim->timelines.push_back(Timeline{order});
        EventTimeline events;
        Event e;
        e.name = "step";
        events.times = {0, duration / 2};
        events.events = {e, e};
        anim->timelines.push_back(Timeline{events});
        anim->duration = duration;
        // Must follow the last push to timelines, so that the ids cover the complete list.
        anim->rebuild_property_ids();
        d.animations.push_back(anim);
    }
    return d;
}

// The bird demo (18 animations) when it can be found beside the program, else none.
const std::optional<LoadedProject>& bird() {
    // The static runs the search and the load once, on the first call. A failure is remembered
    // too, so later calls return the same empty result without touching the disk again.
    static const std::optional<LoadedProject> p = []() -> std::optional<LoadedProject> {
        const auto path = resource_path_candidates("assets/demo/bird/bird.json");
        if (!path) return std::nullopt;
        auto loaded = load_skeleton_file(*path);
        if (!loaded) return std::nullopt;
        return std::move(*loaded);
    }();
    return p;
}

// The project to export: the bird demo, or the generated character.
LoadedProject project_for(const std::string& which) {
    // Asking for "bird" without the demo falls through to the generated character. The benchmarks
    // check bird() first and skip, so that generated numbers are not reported under the bird's
    // name.
    if (which == "bird" && bird()) return *bird();
    LoadedProject p;
    p.document = character();
    p.project_dir = ".";
    return p;
}

// Poses the skeleton exactly as the bake does, sample by sample, and keeps only a checksum.
void BM_PoseSamples(benchmark::State& state, const std::string& which) {
    if (which == "bird" && !bird()) return state.SkipWithError("assets/demo/bird not found");
    const auto definition = std::make_shared<const SkeletonData>(project_for(which).document);
    const float fps = definition->fps > 0 ? definition->fps : 30;
    size_t samples = 0;
    for (auto _ : state) {
        float sum = 0;
        // Reset on each round so that the counter gives the samples of one pass over all
        // animations, not a total that grows with the iterations.
        samples = 0;
        for (const auto& animation : definition->animations) {
            // Each animation starts from a new skeleton and state, so no pose, time or physics
            // carries over from the one before.
            Skeleton skeleton(definition);
            AnimationState anim(AnimationStateData{});
            anim.set_animation(0, animation, true);
            const float d = std::max(animation->duration, 0.0f);
            const size_t n = godot_sample_count(d, fps);
            float baked = 0;
            for (size_t k = 0; k < n; ++k) {
                // The clamp keeps a sample past the end on the end itself: at 30 fps, k = 29 gives
                // 0.967 s, which becomes 0.95 in an animation of 0.95 s.
                const float t = std::min(float(k) / fps, d);
                // Adding d plays one whole loop before the first sample, so the samples are taken
                // from the second pass. For 0.6 s the first sample comes after about 36 steps.
                const float target = d + t;
                // Advances in steps of at most 1/60 s, two per sample at 30 fps. The small
                // tolerance stops float rounding from adding a sliver of a step. A zero-length
                // animation has a target of 0 and takes no step.
                while (baked < target - 0.000001f) {
                    const float step = std::min(target - baked, 1.0f / 60.0f);
                    const bool first = baked == 0;
                    skeleton.time += step;
                    anim.update(step);
                    // Both setup calls must come before apply, so that what this animation does
                    // not key returns to its setup value instead of keeping the previous step's.
                    skeleton.set_bones_to_setup_pose();
                    skeleton.set_slots_to_setup_pose();
                    anim.apply(skeleton);
                    skeleton.update_world_transform(first ? PhysicsMode::Reset : PhysicsMode::Update);
                    baked += step;
                }
                // Nothing here reads the notifications, and left alone they would pile up over the
                // whole animation.
                anim.notifications.clear();
                // Reading the last bone's position into a sum that reaches DoNotOptimize keeps the
                // compiler from dropping the posing.
                sum += skeleton.bones.back().worldX;
                ++samples;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK_CAPTURE(BM_PoseSamples, bird, std::string("bird"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PoseSamples, generated, std::string("generated"))->Unit(benchmark::kMillisecond);

// The scene text alone (baking and writing text, no files), to tell text from file-system cost.
void BM_GodotScene(benchmark::State& state, const std::string& which) {
    if (which == "bird" && !bird()) return state.SkipWithError("assets/demo/bird not found");
    const auto definition = std::make_shared<const SkeletonData>(project_for(which).document);
    const float fps = definition->fps > 0 ? definition->fps : 30;
    size_t bytes = 0;
    for (auto _ : state) {
        GodotExportSummary summary;
        // The page name and size are placeholders for a page that is not packed here, so the time
        // covers only the baking and the text.
        const std::string text =
            write_godot_scene(definition, definition->defaultSkin, fps, true, {"page.png"}, {{512, 512}}, false, "game", summary);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["scene_bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_GodotScene, bird, std::string("bird"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GodotScene, generated, std::string("generated"))->Unit(benchmark::kMillisecond);

void BM_GodotExport(benchmark::State& state, const std::string& which) {
    if (which == "bird" && !bird()) return state.SkipWithError("assets/demo/bird not found");
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "rw_bench_godot_XXXXXX").string();
    const std::filesystem::path out = ::mkdtemp(pattern.data());
    // Loaded or generated before the loop, so building the project is not timed. Every round
    // exports into the same folder, so later rounds meet the files of earlier ones.
    const LoadedProject project = project_for(which);
    GodotExportOptions options;
    options.loop = true;
    size_t bytes = 0;
    for (auto _ : state) {
        auto summary = export_godot(project, out, options);
        if (!summary) {
            state.SkipWithError(summary.error().c_str());
            // SkipWithError does not leave the loop by itself, and the code below would read a
            // summary that holds no value.
            break;
        }
        bytes = 0;
        for (const auto& scene : summary->scenes) bytes += std::filesystem::file_size(scene);
    }
    state.counters["scene_bytes"] = double(bytes);
    std::error_code ec;
    // Walks the whole output folder after the timed loop, so this total includes the scenes
    // already counted in scene_bytes plus whatever else the export wrote.
    state.counters["folder_bytes"] = [&] {
        double total = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out, ec))
            if (e.is_regular_file()) total += double(e.file_size());
        return total;
    }();
    std::filesystem::remove_all(out, ec);
}
BENCHMARK_CAPTURE(BM_GodotExport, bird, std::string("bird"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GodotExport, generated, std::string("generated"))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rw

BENCHMARK_MAIN();
