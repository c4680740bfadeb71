// A PSD all the way into a rig: read, walk, write the layer images into a scratch folder and build
// bones, slots and attachments. Any input must fail with a message or give a consistent rig, and a
// failure must leave the images folder as it found it (here: absent).
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "pipeline/psd_images.h"
#include "pipeline/psd_rig.h"
#include "platform/psd.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder for one input, removed with everything in it when the input is done, so that no
// job leaves a folder behind in the temporary folder.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "rw_fuzz_psd_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto doc = rw::read_psd(std::span<const uint8_t>(data, size));
    if (!doc) return 0;
    // Large documents only cost time here; the reader's own target covers them.
    if (uint64_t(doc->width) * doc->height > uint64_t(1) << 22) return 0;
    const Scratch scratch;
    const fs::path images = scratch.dir / "images";
    auto imported = rw::import_psd_document(*doc, images);
    if (!imported) {
        if (imported.error().empty() || fs::exists(images)) std::abort();
        return 0;
    }
    for (const rw::PsdLayer& l : imported->layers)
        if (!fs::exists(l.image_path) || l.image_name.size() > 220) std::abort();
    rw::SkeletonData skeleton;
    rw::BoneData root;
    root.name = "root";
    skeleton.bones.push_back(root);
    skeleton.skins.emplace_back("default");
    const size_t placed = rw::apply_psd_layers(skeleton, *imported, 0, nullptr, 0);
    if (placed != imported->layers.size()) std::abort();
    return 0;
}
