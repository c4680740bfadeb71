#pragma once
// A Photoshop document to one PNG per layer and the rig its layer names describe: bracket tags in
// names ([ignore], [merge], [slot:x], [skin:x], [bone:x]) choose slots, skins, bones and folders.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/png.h"
#include "platform/psd.h"

namespace rw {

// One layer that produced an image.
struct PsdLayer {
    std::string image_name;  // stem of the written PNG, unique within the import; the region name
    std::string slot_name;
    std::string attachment_name;
    std::filesystem::path image_path;
    std::optional<std::string> skin, bone, folder;
    float x = 0, y = 0;  // centre of the crop, document centre at 0, y up
    uint32_t width = 0, height = 0;
    bool visible = true;
};

// One bone group.
struct PsdGroup {
    std::string name;  // unique within the import
    std::optional<std::string> parent;
    float x = 0, y = 0;
};

struct PsdImport {
    std::vector<PsdLayer> layers;  // in walk order
    std::vector<PsdGroup> groups;  // parents before children
    std::vector<std::string> skins;  // in the order first met
    uint32_t width = 0, height = 0;
};

// What the enclosing groups say about the layers inside.
struct PsdContext {
    std::optional<std::string> slot, skin, bone, folder;
};

struct PsdPixels {
    RgbaImage image;
    int32_t left = 0, top = 0;
};

// A layer to be cropped and written, after the walk.
struct PsdSourceLayer {
    PsdPixels pixels;
    std::string name;
    PsdContext context;
    bool hidden = false;
};

struct PsdNameTag {
    std::string key;  // trimmed, ASCII lower-cased
    std::optional<std::string> value;  // trimmed; none when empty
};
struct PsdName {
    std::string clean;  // the name without its tags, trimmed
    std::vector<PsdNameTag> tags;
};
PsdName parse_psd_name(std::string_view name);

// Trimmed, file_name_sanitize'd, "_" stripped from both ends; "layer" when nothing is left.
std::string psd_layer_file_name(std::string_view name);

std::optional<PsdPixels> psd_layer_pixels(const PsdReaderLayer& layer);

// Draws the visible layers (groups recursively, opacity applied) into the canvas, source over.
void composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers);

void walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const PsdContext& context,
                     std::vector<PsdSourceLayer>& out, std::vector<PsdGroup>& groups,
                     std::map<std::string, std::vector<size_t>>& members, std::vector<std::string>& skins,
                     uint32_t width, uint32_t height);

// Reads the document, writes one PNG per layer with visible pixels into `images` (created when
// missing) and describes the rig. Reader errors read "PSD: {}".
Result<PsdImport> import_psd(const std::filesystem::path& psd, const std::filesystem::path& images);
// The same on a document already read.
Result<PsdImport> import_psd_document(const PsdDocument& document, const std::filesystem::path& images);

}  // namespace rw
