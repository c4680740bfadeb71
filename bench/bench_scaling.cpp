// Loads and writes that once grew with the square of their size: each runs at n = 10,000 and n = 100,000
// in the same program, so the two times show the growth (linear: about 10 times; n log n: about 12).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/skeleton.h"
#include "format/atlas.h"
#include "format/json.h"

using namespace rw;

namespace {

std::string n_name(const char* prefix, size_t i) { return prefix + std::to_string(i); }

// n regions of 8 by 8 pixels, `perPage` to a page.
Atlas atlas_of(size_t n, size_t perPage, const char* prefix) {
    Atlas atlas;
    for (size_t i = 0; i < n; ++i) {
        if (i % perPage == 0) {
            AtlasPage page;
            page.name = n_name("page", atlas.pages.size()) + ".png";
            page.width = page.height = 4096;
            atlas.pages.push_back(page);
        }
        atlas.add_region(n_name(prefix, i), atlas.pages.size() - 1, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    }
    return atlas;
}

JsonValue one_bone_one_slot() {
    JsonValue doc = JsonValue::object();
    doc["bones"] = JsonValue::array({{{"name", "root"}}});
    doc["slots"] = JsonValue::array({{{"name", "s"}, {"bone", "root"}}});
    return doc;
}

template <class Make>
const auto& cached(size_t n, Make make) {
    static std::map<size_t, decltype(make(n))> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, make(n)).first;
    return it->second;
}

void load(benchmark::State& state, const JsonValue& doc, const Atlas* atlas) {
    for (auto _ : state) {
        auto skeleton = read_skeleton_json(doc, atlas, 1);
        if (!skeleton) state.SkipWithError(skeleton.error().display().c_str());
        benchmark::DoNotOptimize(skeleton);
    }
}

// A chain of n bones, each the child of the one before: the parent-cycle check of the instance.
void BM_SkeletonOfLongChain(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& data = cached(n, [](size_t n) {
        SkeletonData d;
        for (size_t i = 0; i < n; ++i) {
            BoneData b;
            b.name = n_name("b", i);
            if (i > 0) b.parent = i - 1;
            d.bones.push_back(std::move(b));
        }
        return std::make_shared<const SkeletonData>(std::move(d));
    });
    for (auto _ : state) {
        Skeleton s(data);
        benchmark::DoNotOptimize(s.bones.data());
    }
}
BENCHMARK(BM_SkeletonOfLongChain)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same chain as a document: read, then the instance built, as a load does.
void BM_LoadLongChain(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& doc = cached(n, [](size_t n) {
        JsonValue bones = JsonValue::array();
        for (size_t i = 0; i < n; ++i) {
            JsonValue b = {{"name", n_name("b", i)}, {"length", 10}, {"rotation", 5}};
            if (i > 0) b["parent"] = n_name("b", i - 1);
            bones.push_back(std::move(b));
        }
        JsonValue doc = JsonValue::object();
        doc["bones"] = std::move(bones);
        return doc;
    });
    for (auto _ : state) {
        auto data = read_skeleton_json(doc, nullptr, 1);
        if (!data) state.SkipWithError(data.error().display().c_str());
        Skeleton s(std::make_shared<const SkeletonData>(std::move(*data)));
        benchmark::DoNotOptimize(s.bones.data());
    }
}
BENCHMARK(BM_LoadLongChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n region attachments, each bound to its own region of an n-region atlas.
void BM_RegionAttachmentsAgainstAtlas(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& atlas = cached(n, [](size_t n) { return atlas_of(n, n, "r"); });
    const auto& doc = cached(n, [](size_t n) {
        JsonValue doc = one_bone_one_slot();
        JsonValue entries = JsonValue::object();
        for (size_t i = 0; i < n; ++i)
            entries[n_name("a", i)] = {{"path", n_name("r", n - 1 - i)}, {"width", 8}, {"height", 8}};
        doc["skins"] = JsonValue::array({{{"name", "default"}, {"attachments", {{"s", entries}}}}});
        return doc;
    });
    load(state, doc, &atlas);
}
BENCHMARK(BM_RegionAttachmentsAgainstAtlas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One sequence of n frames looked up in an atlas of its n frame images.
void BM_SequenceFramesAgainstAtlas(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& atlas = cached(n, [](size_t n) {
        Atlas a = atlas_of(n, n, "unused");
        for (size_t i = 0; i < n; ++i) a.regions[i].name = n_name("seq", i + 1);
        return a;
    });
    const auto& doc = cached(n, [](size_t n) {
        JsonValue doc = one_bone_one_slot();
        JsonValue region = {{"path", "seq"}, {"sequence", {{"count", n}, {"start", 1}, {"digits", 0}}}};
        doc["skins"] = JsonValue::array({{{"name", "default"}, {"attachments", {{"s", {{"seq", region}}}}}}});
        return doc;
    });
    load(state, doc, &atlas);
}
BENCHMARK(BM_SequenceFramesAgainstAtlas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A skin listing n IK and n physics constraints by name.
void BM_SkinConstraintNames(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& doc = cached(n, [](size_t n) {
        JsonValue doc = one_bone_one_slot();
        JsonValue ik = JsonValue::array(), physics = JsonValue::array(), ikNames = JsonValue::array(),
                  physicsNames = JsonValue::array();
        for (size_t i = 0; i < n; ++i) {
            ik.push_back({{"name", n_name("ik", i)}, {"bones", {"root"}}, {"target", "root"}});
            physics.push_back({{"name", n_name("physics", i)}, {"bone", "root"}});
            ikNames.push_back(n_name("ik", n - 1 - i));
            physicsNames.push_back(n_name("physics", n - 1 - i));
        }
        doc["ik"] = std::move(ik);
        doc["physics"] = std::move(physics);
        doc["skins"] = JsonValue::array({{{"name", "default"}, {"ik", ikNames}, {"physics", physicsNames}}});
        return doc;
    });
    load(state, doc, nullptr);
}
BENCHMARK(BM_SkinConstraintNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n skins, all but the last holding a linked mesh whose parent is in the last skin.
void BM_LinkedMeshSkins(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& doc = cached(n, [](size_t n) {
        JsonValue doc = one_bone_one_slot();
        JsonValue skins = JsonValue::array();
        const std::string last = n_name("skin", n - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            JsonValue linked = {{"type", "linkedmesh"}, {"skin", last}, {"parent", "m"}};
            skins.push_back({{"name", n_name("skin", i)}, {"attachments", {{"s", {{"m", linked}}}}}});
        }
        JsonValue mesh = {{"type", "mesh"}, {"uvs", {0, 0, 1, 0, 0, 1}}, {"triangles", {0, 1, 2}},
                          {"vertices", {0, 0, 8, 0, 0, 8}}, {"hull", 3}};
        skins.push_back({{"name", last}, {"attachments", {{"s", {{"m", mesh}}}}}});
        doc["skins"] = std::move(skins);
        return doc;
    });
    load(state, doc, nullptr);
}
BENCHMARK(BM_LinkedMeshSkins)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An atlas of n regions on n / 10 pages written as text.
void BM_WriteAtlasManyPages(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto& atlas = cached(n, [](size_t n) { return atlas_of(n, 10, "r"); });
    for (auto _ : state) {
        std::string text = write_atlas(atlas);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteAtlasManyPages)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
