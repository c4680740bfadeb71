#pragma once
// A Photoshop document to one PNG per layer and the rig its layer names describe: bracket tags in
// names ([ignore], [merge], [slot:x], [skin:x], [bone:x]) choose slots, skins, bones and folders.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "core/unique_name.h"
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

// What the enclosing groups say about the layers inside. One context is made per group and shared
// by every layer inside it; the folder path is shared by the groups below it, too.
struct PsdContext {
    std::optional<std::string> slot, skin, bone;
    std::shared_ptr<const std::string> folder;  // none at the top level
};

struct PsdPixels {
    RgbaImage image;
    int32_t left = 0, top = 0;
};

// A layer to be written, after the walk: its pixels are already cut to their visible box, which
// lies at (box_x, box_y) inside the layer at (left, top); an empty image when nothing is visible.
struct PsdSourceLayer {
    PsdPixels pixels;
    uint32_t box_x = 0, box_y = 0;
    std::string name;
    std::shared_ptr<const PsdContext> context;
    bool hidden = false;
};

// Folder paths longer than this are refused: each layer inside keeps a copy.
inline constexpr size_t kMaxPsdFolderBytes = 4096;

// What the walk gathers.
struct PsdWalk {
    std::vector<PsdSourceLayer> sources;
    std::vector<PsdGroup> groups;
    std::map<std::string, std::vector<size_t>> members;  // bone group -> indices into sources
    std::vector<std::string> skins;
    uint32_t width = 0, height = 0;  // the document's, for merged groups
    UniqueNames group_names{"_"};
    std::unordered_set<std::string> skin_names;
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

// Draws the visible layers (groups too, opacity applied) into the canvas, source over; the canvas
// covers the document from (left, top).
void composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers, int64_t left = 0,
                          int64_t top = 0);

// Walks one level of the tree (`depth` groups deep) and the groups inside it; fails on groups nested
// deeper than kMaxPsdGroupDepth and on folder paths longer than kMaxPsdFolderBytes.
Status walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const std::shared_ptr<const PsdContext>& context,
                       PsdWalk& walk, size_t depth = 0);

// Reads the document, writes one PNG per layer with visible pixels into `images` (created when
// missing) and describes the rig. Reader errors read "PSD: {}". The images are written as one group:
// a failure leaves the folder as it was (and removes it when the import made it).
Result<PsdImport> import_psd(const std::filesystem::path& psd, const std::filesystem::path& images);
// The same on a document already read.
Result<PsdImport> import_psd_document(const PsdDocument& document, const std::filesystem::path& images);

}  // namespace rw
