#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "editor/app/keys/bone_keys.h"
#include "editor/app/keys/key_insert.h"
#include "editor/app/files.h"
#include "editor/app/commands/structure.h"
#include "editor/app/state.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"
#include "editor/ui/timeline/timeline.h"
#include "editor/ui/viewport/picking.h"
#include "large_document.h"
#include "rigs.h"

using namespace rw;

namespace {

// One undo snapshot of the large document: the lists and texts are copied, animations and attachments
// shared. The stack is full after 100 iterations, so each further one also drops the oldest snapshot.
void BM_PushUndo(benchmark::State& state) {
    EditorApp app;
    app.document = bench::large_document();
    for (auto _ : state) {
        app.push_undo();
        benchmark::ClobberMemory();
    }
    state.counters["undo_depth"] = double(app.undo_stack.size());
}
BENCHMARK(BM_PushUndo)->Unit(benchmark::kMicrosecond);

// The same document copied so that the copy shares nothing with it: every animation and attachment too.
SkeletonData deep_copy(const SkeletonData& d) {
    SkeletonData copy = d;
    for (auto& animation : copy.animations) {
        Animation own = *animation;
        for (size_t i = 0; i < own.timelines.size(); ++i) own.timelines.edit(i);  // unshares each timeline
        animation = std::make_shared<const Animation>(std::move(own));
    }
    for (Skin& skin : copy.skins)
        for (auto& [key, attachment] : skin.attachments) attachment = std::make_shared<const Attachment>(*attachment);
    return copy;
}

void BM_DeepCopyDocument(benchmark::State& state) {
    const SkeletonData document = bench::large_document();
    for (auto _ : state) {
        SkeletonData copy = deep_copy(document);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyDocument)->Unit(benchmark::kMicrosecond);

// One playback frame of the 300-bone rig with its IK, transform, path and 20 physics constraints: the
// animation state advances and poses a looping animation that turns every third bone, five pose
// overrides are laid over it, and world transforms step physics.
void BM_Tick(benchmark::State& state) {
    EditorApp app;
    app.document = bench::constraint_rig();
    std::vector<Timeline> timelines;
    for (size_t b = 1; b < bench::kBones; b += 3) {
        BoneTimeline rotate(TimelineKind::Rotate, b);
        for (int k = 0; k <= 30; ++k)
            rotate.curves.set_frame(float(k) / 30, std::vector<float>{float((k * 7 + int(b)) % 45)}, {});
        timelines.push_back(Timeline{std::move(rotate)});
    }
    app.document.animations.push_back(std::make_shared<const Animation>("wave", std::move(timelines), 1));
    app.selected_animation = 0;
    for (size_t b = 10; b < 60; b += 10) {
        PoseOverride o;
        o.bone = b;
        o.rotation = 15;
        app.pose_overrides.push_back(o);
    }
    app.mark_document_edited();
    app.toggle_play();
    app.tick(1.0f / 60);
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        app.tick(1.0f / 60);
        benchmark::DoNotOptimize(app.skeleton.bones.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] =
        benchmark::Counter(double(bench::allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// Keying one rotation with Auto-Key while the selected animation holds 200 or 2000 timelines of 60
// keys, with the rebuild the key marks stale: a key should cost the timeline it changes.
EditorApp key_drag_app(size_t timelines) {
    EditorApp app;
    app.document = bench::pose_rig();
    Animation animation;
    animation.name = "anim";
    constexpr TimelineKind kinds[] = {TimelineKind::Rotate,     TimelineKind::Translate,  TimelineKind::Scale,
                                      TimelineKind::Shear,      TimelineKind::TranslateX, TimelineKind::TranslateY,
                                      TimelineKind::ScaleX,     TimelineKind::ScaleY,     TimelineKind::ShearX,
                                      TimelineKind::ShearY};
    for (size_t i = 0; i < timelines; ++i) {
        BoneTimeline t(kinds[i / bench::kBones], i % bench::kBones);
        std::vector<float> values(t.curves.channels, 1.0f);
        for (int k = 0; k < 60; ++k) t.curves.set_frame(float(k) / 30.0f, values);
        animation.timelines.push_back(Timeline{t});
    }
    finish_animation_edit(animation);
    app.document.animations.push_back(std::make_shared<const Animation>(std::move(animation)));
    app.selected_animation = 0;
    app.animate_mode = true;
    app.auto_key = true;
    app.time = 1.0f;
    app.rebuild_runtime();
    return app;
}

void BM_KeyBoneDrag(benchmark::State& state) {
    EditorApp app = key_drag_app(size_t(state.range(0)));
    BoneLocal local = bone_local(app.document.bones[150]);
    float rotation = 0;
    for (auto _ : state) {
        local.rotation = rotation += 0.5f;
        set_bone_transform(app, 150, local, BoneChannel::Rotate);
        if (app.needs_rebuild) app.rebuild_runtime();
    }
}
BENCHMARK(BM_KeyBoneDrag)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
// One editor frame, headless: the playback step, every panel's layout, the canvas's batches and
// overlay, and ImGui's render, beside the runtime's share of it (playback step and batches alone).

struct Headless {
    Headless() {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1200, 736);
        io.DeltaTime = 1.0f / 60;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        setup_fonts(kUiScale);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        apply_theme();
    }
    ~Headless() { ImGui::DestroyContext(context); }
    ImGuiContext* context;
};

// The larger demo, playing its first animation in a loop.
std::unique_ptr<EditorApp> playing_demo() {
    auto app = std::make_unique<EditorApp>();
    const auto path = resource_path_candidates("assets/demo/bird/bird.json");
    if (path) app->load_file(*path);
    app->selected_animation = 3;  // "gehen": every frame changes
    app->toggle_play();
    return app;
}

// The 300-bone rig of the runtime benchmark with 200 mesh slots that draw, and an animation that
// turns every chain.
std::unique_ptr<EditorApp> playing_large() {
    SkeletonData d = bench::pose_rig();
    std::shared_ptr<const Attachment> base = d.skins[0].get_attachment(0, "mesh");
    MeshAttachment mesh = *base->get<MeshAttachment>();
    for (size_t v = 0; v < bench::kMeshVertices; ++v) {
        mesh.regionUVs.insert(mesh.regionUVs.end(), {float(v) / bench::kMeshVertices, float(v % 2)});
        if (v + 2 < bench::kMeshVertices) mesh.triangles.insert(mesh.triangles.end(), {0, uint16_t(v + 1), uint16_t(v + 2)});
    }
    mesh.uvs = mesh.regionUVs;
    mesh.hull = bench::kMeshVertices * 2;
    for (size_t m = 0; m < bench::kMeshes; ++m) d.skins[0].set_attachment(m, "mesh", Attachment{mesh});
    for (size_t m = bench::kMeshes; m < 200; ++m) {
        SlotData s;
        s.name = "s" + std::to_string(m);
        s.bone = (m * 13) % bench::kBones;
        s.attachment = "mesh";
        d.slots.push_back(s);
        d.skins[0].set_attachment(m, "mesh", Attachment{mesh});
    }
    Animation turn;
    turn.name = "turn";
    for (size_t b = 1; b < bench::kBones; b += bench::kChain) {
        BoneTimeline keys(TimelineKind::Rotate, b);
        keys.curves.times = {0, 1, 2};
        keys.curves.values = {0, 20, 0};
        keys.curves.curves.assign(3, Curve::linear());
        turn.timelines.push_back(Timeline{std::move(keys)});
    }
    turn.duration = 2;
    turn.rebuild_property_ids();
    d.animations.push_back(std::make_shared<const Animation>(std::move(turn)));
    auto app = std::make_unique<EditorApp>();
    app->document = std::move(d);
    app->rebuild_runtime();
    app->selected_animation = 0;
    app->fit_view();
    app->toggle_play();
    return app;
}

void editor_frames(benchmark::State& state, std::unique_ptr<EditorApp> app) {
    Headless gui;
    EditorThreadState thread;
    auto now = std::chrono::steady_clock::now();
    thread.last_frame = now;
    for (auto _ : state) {
        now += std::chrono::microseconds(16667);
        UiFrame ui;
        ui.now = now;
        ImGui::NewFrame();
        update_frame(*app, thread, ui);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["batches"] = double(thread.last_batches.size());
}

void BM_EditorFrame(benchmark::State& state) { editor_frames(state, playing_demo()); }
BENCHMARK(BM_EditorFrame);

void BM_EditorFrameLarge(benchmark::State& state) { editor_frames(state, playing_large()); }
BENCHMARK(BM_EditorFrameLarge);

void BM_RuntimeFrame(benchmark::State& state) {
    auto app = playing_demo();
    Renderer renderer;
    std::vector<RenderBatch> batches;
    for (auto _ : state) {
        app->tick(1.0f / 60);
        build_render_batches(renderer, app->skeleton, batches);
        benchmark::DoNotOptimize(batches.data());
    }
}
BENCHMARK(BM_RuntimeFrame);
// Deleting one bone of the large document and undoing it: the delete takes its snapshot (BM_PushUndo),
// rewrites the references that change and copies only the animations holding one. Bone 399 is the last
// leaf (its slot and meshes go, nothing is renumbered); bone 1 heads the first chain, so nearly every
// bone, slot and timeline after it is renumbered.
void BM_DeleteBone(benchmark::State& state) {
    EditorApp app;
    app.document = bench::large_document();
    const size_t bone = size_t(state.range(0));
    for (auto _ : state) {
        delete_bones(app, bone);
        app.undo();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeleteBone)->Arg(399)->Arg(1)->Unit(benchmark::kMicrosecond);

// One frame of the left and right panels alone (hierarchy with the draw order, properties with sliders
// and onion skin) for the large rig, with a bone, a slot with a mesh and a constraint selected: the
// panels should cost less than the viewport of BM_EditorFrameLarge.
void BM_PanelsFrame(benchmark::State& state) {
    auto app = playing_large();
    if (app->document.ik.empty()) {
        IkConstraintData ik;
        ik.name = "ik";
        ik.bones = {2, 3};
        ik.target = 5;
        app->document.ik.push_back(ik);
        app->rebuild_runtime();
    }
    app->selection.bones = {3};
    app->selection.slot = 0;
    app->selection.constraint = ConstraintRef{ConstraintKind::Ik, 0};
    Headless gui;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(260, 700));
        ImGui::Begin("##hierarchy");
        hierarchy_panel(*app);
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(900, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 700));
        ImGui::Begin("##inspector");
        properties_panel(*app);
        sliders_section(*app);
        onion_skin_section(*app);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(BM_PanelsFrame);

// One frame of the dopesheet and the curve graph, each in a 1260 x 250 panel showing 5 s, for an
// animation of 200 timelines (50 bones, four kinds) with keys 0.1 s apart: 60 keys end inside the view,
// 6000 run far past it. The graph plots the selected bone's four timelines with ten selected keys.
std::unique_ptr<EditorApp> timeline_app(size_t keys) {
    auto app = std::make_unique<EditorApp>();
    SkeletonData& d = app->document;
    for (size_t b = 1; b < 50; ++b) {
        BoneData bone;
        bone.name = "bone" + std::to_string(b);
        bone.parent = 0;
        d.bones.push_back(bone);
    }
    Animation a;
    a.name = "keys";
    constexpr TimelineKind kinds[] = {TimelineKind::Rotate, TimelineKind::Translate, TimelineKind::Scale,
                                      TimelineKind::Shear};
    for (TimelineKind kind : kinds)
        for (size_t b = 0; b < 50; ++b) {
            BoneTimeline t(kind, b);
            const size_t ch = t.curves.channels;
            for (size_t k = 0; k < keys; ++k) {
                const float time = float(k) * 0.1f;
                t.curves.times.push_back(time);
                for (size_t c = 0; c < ch; ++c) {
                    t.curves.values.push_back(float((k * 7 + b + c) % 13));
                    t.curves.curves.push_back(Curve::bezier(time + 0.03f, 1, time + 0.07f, 2));
                }
            }
            a.timelines.push_back(Timeline{std::move(t)});
        }
    finish_animation_edit(a);
    d.animations.push_back(std::make_shared<const Animation>(std::move(a)));
    app->selected_animation = 0;
    app->animate_mode = true;
    app->selection.bones = {0};
    for (size_t k = 10; k < 20; ++k) app->selection.keys.push_back({0, k});
    app->time = 1.0f;
    app->rebuild_runtime();
    return app;
}

void BM_TimelineFrame(benchmark::State& state) {
    Headless gui;
    auto app = timeline_app(size_t(state.range(0)));
    Dopesheet dope;
    GraphEditor graph;
    graph.pixels_per_second = 238;  // (1244 - 54) points over 5 s
    graph.value_scale = 1;
    graph.auto_fit = true;
    const auto panel = [](const char* name, float y) {
        ImGui::SetNextWindowPos(ImVec2(0, y));
        ImGui::SetNextWindowSize(ImVec2(1260, 250));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    };
    ImGui::GetIO().DisplaySize = ImVec2(1260, 520);
    for (auto _ : state) {
        ImGui::NewFrame();
        panel("##dope", 0);
        show_dopesheet(*app, dope);
        ImGui::End();
        panel("##graph", 260);
        show_graph(*app, graph);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(BM_TimelineFrame)->Arg(60)->Arg(6000)->Unit(benchmark::kMicrosecond);

// The canvas's hover and pick tests of one frame on the large rig (the bone under the pointer, the
// slot under it by triangle), beside building that frame's batches: picking must cost no more than
// drawing.
std::unique_ptr<EditorApp> posed_large() {
    auto app = playing_large();
    app->toggle_play();
    app->tick(0);
    return app;
}

void BM_Hover(benchmark::State& state) {
    auto app = posed_large();
    Renderer renderer;
    std::vector<RenderBatch> batches;
    build_render_batches(renderer, app->skeleton, batches);
    const float zoom = app->zoom;
    const float size = app->view.bone_scale * 14.0f / std::max(zoom, 0.05f);
    const Vec2 p{app->view_pan[0] + 3, app->view_pan[1] - 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bone_under_point(app->skeleton, p, 10 / zoom, size));
        benchmark::DoNotOptimize(slot_under_point(batches, p, [&](size_t s) { return app->is_slot_shown(s); }));
    }
}
BENCHMARK(BM_Hover)->Unit(benchmark::kMicrosecond);

void BM_Batches(benchmark::State& state) {
    auto app = posed_large();
    Renderer renderer;
    std::vector<RenderBatch> batches;
    for (auto _ : state) {
        build_render_batches(renderer, app->skeleton, batches);
        benchmark::DoNotOptimize(batches.data());
    }
}
BENCHMARK(BM_Batches)->Unit(benchmark::kMicrosecond);

// An editor frame of the large rig paused in animate mode with the default onion skin (two ghosts
// each side), beside BM_EditorFrameLarge.
void BM_OnionFrame(benchmark::State& state) {
    auto app = posed_large();
    app->animate_mode = true;
    app->time = 1;
    app->onion_skin.enabled = true;
    editor_frames(state, std::move(app));
}
BENCHMARK(BM_OnionFrame);

}  // namespace

BENCHMARK_MAIN();
