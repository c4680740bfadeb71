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
#include "pipeline/atlas_packer.h"
#include "platform/file_write.h"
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

// A layer to be written, found by the walk: where its pixels come from. They are decoded (or, for a
// merged group, composited) only when the layer's turn comes, one layer at a time per core.
struct PsdSourceLayer {
    const PsdReaderLayer* layer = nullptr;  // a plain layer, or a merged group whose children are drawn
    bool merged = false;
    int64_t left = 0, top = 0;       // where the pixels (for a merged group: its canvas) lie
    uint32_t width = 0, height = 0;  // the merged group's canvas; 0 when it covers nothing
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

// The layer's pixels, decoded when the reader deferred them; none for a layer without pixels.
Result<std::optional<PsdPixels>> psd_layer_pixels(const PsdReaderLayer& layer);

// Draws the visible layers (groups too, opacity applied) into the canvas, source over; the canvas
// covers the document from (left, top). Deferred layers are decoded one at a time.
Status composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers, int64_t left = 0,
                            int64_t top = 0);

// Walks one level of the tree (`depth` groups deep) and the groups inside it; fails on groups nested
// deeper than kMaxPsdGroupDepth and on folder paths longer than kMaxPsdFolderBytes.
Status walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const std::shared_ptr<const PsdContext>& context,
                       PsdWalk& walk, size_t depth = 0);

// The page limits an import refuses layers by, as soon as their visible size is known.
struct PsdPageLimits {
    uint32_t max_size = 0, padding = 0;
};

// The layer images of an import staged in the images folder, not yet in place: committing `images`
// (alone or with the atlas's pages) puts them there; dropping this leaves the folder as it was and
// removes it when the import made it.
struct StagedPsd {
    PsdImport import;
    std::unique_ptr<CreatedFolders> made;  // before `images`, so the staging folder goes first
    StagedFolder images;
    std::vector<PackSource> sources;  // the staged images as the packer reads them, in layer order
};

// Reads the document and stages one PNG per layer with visible pixels for `images` (created when
// missing), describing the rig. Reader errors read "PSD: {}". Layers are decoded, cut, encoded and
// staged side by side within the working-set budget, one at a time per core; with limits, a layer
// too large for a page fails the import before the layers after it are decoded. Errors name the first
// failing layer in document order.
Result<StagedPsd> stage_psd(const std::filesystem::path& psd, const std::filesystem::path& images,
                            std::optional<PsdPageLimits> limits = std::nullopt);
// The same on a document already read (its deferred pixels must still be readable).
Result<StagedPsd> stage_psd_document(const PsdDocument& document, const std::filesystem::path& images,
                                     std::optional<PsdPageLimits> limits = std::nullopt);

// stage_psd, then the images put in place: a failure leaves the folder as it was.
Result<PsdImport> import_psd(const std::filesystem::path& psd, const std::filesystem::path& images);
Result<PsdImport> import_psd_document(const PsdDocument& document, const std::filesystem::path& images);

}  // namespace rw
