// The asset pipeline's hot paths beside their floors: packing a folder against encoding its pages
// alone, reading a large PSD against decoding PNGs of the same pixel count, and importing PSDs of
// many same-named layers (the cost per layer must stay flat).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "pipeline/atlas_packer.h"
#include "pipeline/psd_images.h"
#include "pipeline/psd_rig.h"
#include "platform/png.h"
#include "platform/psd.h"
#include "tests/platform/psd_builder.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// An image with a transparent border, a gradient and some noise, so trimming and the codecs do work.
RgbaImage artwork(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    const uint32_t border = std::min(w, h) / 8;
    for (uint32_t y = border; y < h - border; ++y)
        for (uint32_t x = border; x < w - border; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
            const uint32_t n = rng() & 15;
            p[0] = uint8_t(x * 255 / w + n), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t(seed * 37 + n), p[3] = 255;
        }
    return img;
}

struct Folder {
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "rw_bench_XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "images");
        fs::create_directories(root / "out");
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < 500; ++i) {
            const uint32_t w = 8 + rng() % 120, h = 8 + rng() % 120;
            write_png_file((root / "images" / ("img" + std::to_string(i) + ".png")).string(), artwork(w, h, i));
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_PackFolder(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        auto atlas = pack_atlas_folder(f.root / "images", f.root / "out/bench", 2048, 2, true);
        if (!atlas) state.SkipWithError(atlas.error().c_str());
        benchmark::DoNotOptimize(atlas);
    }
}
BENCHMARK(BM_PackFolder)->Unit(benchmark::kMillisecond);

void BM_EncodePages(benchmark::State& state) {
    Folder& f = folder();
    std::vector<PackedImage> images;
    for (const auto& entry : fs::directory_iterator(f.root / "images"))
        images.push_back(*load_packed_image(entry.path(), true));
    const PackedPages pages = *pack_images(std::move(images), "bench", 2048, 2);
    for (auto _ : state)
        for (const RgbaImage& page : pages.images) {
            auto bytes = encode_png(page);
            benchmark::DoNotOptimize(bytes);
        }
    state.counters["pages"] = double(pages.images.size());
}
BENCHMARK(BM_EncodePages)->Unit(benchmark::kMillisecond);

// --- a generated PSD: 4096 x 4096, 40 layers of 1024 x 1024, RLE channels

constexpr uint32_t kDoc = 4096, kLayer = 1024, kLayers = 40;

void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> packbits(const uint8_t* row, size_t stride, uint32_t w) {
    std::vector<uint8_t> out;
    uint32_t x = 0;
    while (x < w) {
        uint32_t run = 1;
        while (x + run < w && run < 128 && row[(x + run) * stride] == row[x * stride]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[x * stride]);
            x += run;
            continue;
        }
        uint32_t lit = 1;
        while (x + lit < w && lit < 128 && !(x + lit + 1 < w && row[(x + lit) * stride] == row[(x + lit + 1) * stride])) ++lit;
        out.push_back(uint8_t(lit - 1));
        for (uint32_t k = 0; k < lit; ++k) out.push_back(row[(x + k) * stride]);
        x += lit;
    }
    return out;
}

std::vector<uint8_t> channel_rle(const RgbaImage& img, int offset) {
    std::vector<uint8_t> out;
    put16(out, 1);
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < img.height; ++y)
        rows.push_back(packbits(img.pixels.data() + size_t(y) * img.width * 4 + offset, 4, img.width));
    for (const auto& r : rows) put16(out, uint32_t(r.size()));
    for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

const std::vector<RgbaImage>& psd_layers() {
    static const std::vector<RgbaImage> layers = [] {
        std::vector<RgbaImage> l;
        for (uint32_t i = 0; i < kLayers; ++i) l.push_back(artwork(kLayer, kLayer, i));
        return l;
    }();
    return layers;
}

const std::vector<uint8_t>& psd_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        put16(b, 4);
        put32(b, kDoc), put32(b, kDoc);
        put16(b, 8), put16(b, 3);
        put32(b, 0), put32(b, 0);
        std::vector<uint8_t> records, data;
        put16(records, kLayers);
        for (uint32_t i = 0; i < kLayers; ++i) {
            const RgbaImage& img = psd_layers()[i];
            const uint32_t left = (i % 4) * kLayer, top = (i / 4 % 4) * kLayer;
            put32(records, top), put32(records, left), put32(records, top + kLayer), put32(records, left + kLayer);
            put16(records, 4);
            const int ids[4] = {-1, 0, 1, 2};
            const int offsets[4] = {3, 0, 1, 2};
            for (int c = 0; c < 4; ++c) {
                std::vector<uint8_t> ch = channel_rle(img, offsets[c]);
                put16(records, uint16_t(int16_t(ids[c])));
                put32(records, uint32_t(ch.size()));
                data.insert(data.end(), ch.begin(), ch.end());
            }
            for (char ch : std::string("8BIMnorm")) records.push_back(uint8_t(ch));
            records.push_back(255), records.push_back(0), records.push_back(0), records.push_back(0);
            const std::string name = "layer" + std::to_string(i);
            std::vector<uint8_t> extra;
            put32(extra, 0), put32(extra, 0);
            extra.push_back(uint8_t(name.size()));
            extra.insert(extra.end(), name.begin(), name.end());
            while (extra.size() % 4) extra.push_back(0);
            put32(records, uint32_t(extra.size()));
            records.insert(records.end(), extra.begin(), extra.end());
        }
        const uint32_t info = uint32_t(records.size() + data.size());
        put32(b, info + 4 + 4);
        put32(b, info);
        b.insert(b.end(), records.begin(), records.end());
        b.insert(b.end(), data.begin(), data.end());
        put32(b, 0);  // global layer mask
        return b;
    }();
    return bytes;
}

void BM_ReadPsd(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = psd_bytes();
    for (auto _ : state) {
        auto doc = read_psd(bytes);
        if (!doc || doc->layers.size() != kLayers) state.SkipWithError(doc ? "wrong layer count" : doc.error().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadPsd)->Unit(benchmark::kMillisecond);

void BM_DecodePagesFloor(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> pngs;
    for (const RgbaImage& img : psd_layers()) pngs.push_back(*encode_png(img));
    for (auto _ : state)
        for (const auto& png : pngs) {
            auto img = decode_png(png);
            benchmark::DoNotOptimize(img);
        }
}
BENCHMARK(BM_DecodePagesFloor)->Unit(benchmark::kMillisecond);

// N small layers all named "eye": the import numbers them eye, eye_2, ... and writes N images.
void BM_ImportPsdLayers(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<test::PsdRecord> records;
    for (size_t i = 0; i < n; ++i)
        records.push_back(test::image_record("eye", int32_t(i % 64) * 8, int32_t(i / 64 % 64) * 8, artwork(8, 8, uint32_t(i))));
    const std::vector<uint8_t> bytes = test::psd_file(512, 512, records);
    Folder& f = folder();
    for (auto _ : state) {
        auto doc = read_psd(bytes);
        if (!doc) state.SkipWithError(doc.error().c_str());
        auto imported = import_psd_document(*doc, f.root / "psd_images");
        if (!imported || imported->layers.size() != n) {
            state.SkipWithError(imported ? "wrong layer count" : imported.error().c_str());
            break;
        }
        SkeletonData skeleton;
        BoneData root;
        root.name = "root";
        skeleton.bones.push_back(root);
        skeleton.skins.emplace_back("default");
        benchmark::DoNotOptimize(apply_psd_layers(skeleton, *imported, 0, nullptr, 0));
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(f.root / "psd_images", ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_ImportPsdLayers)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
