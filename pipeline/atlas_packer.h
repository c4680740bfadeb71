#pragma once
// Packs a folder of PNG images into power-of-two atlas pages and the `.atlas` text beside them.
#include "pipeline/file_names.h"
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "format/atlas.h"
#include "platform/png.h"

namespace rw {

// One input image after loading and trimming.
struct PackedImage {
    std::string name;  // the file's stem, lossily decoded as UTF-8
    RgbaImage image;   // the kept pixels
    uint32_t trim_x = 0, trim_y = 0;
    uint32_t original_width = 0, original_height = 0;
};

// The pages of a pack, composed but not yet written.
struct PackedPages {
    Atlas atlas;
    std::vector<RgbaImage> images;  // one per atlas page
};

// Every character that is not a letter or digit (any script) or "-" becomes "_".
std::string file_name_sanitize(std::string_view text);


// Whether a region name survives the atlas text: not empty, no ":" (it would read as a key line), no
// line breaks or control characters, no blanks at either end (lines are trimmed on reading).
Status check_region_name(std::string_view name);

// Every entry of the folder whose extension is exactly "png", in listing order.
Result<std::vector<std::filesystem::path>> list_png_files(const std::filesystem::path& folder);

AtlasPage atlas_page_record(std::string name, uint32_t width, uint32_t height);

// Decodes one image and trims it to the pixels whose alpha is not 0 (the whole image when none is
// or when `trim` is off).
Result<PackedImage> load_packed_image(const std::filesystem::path& path, bool trim);
PackedImage trim_image(std::string name, RgbaImage image, bool trim);
// load_packed_image for every path, side by side; fails with the error of the first path (in order)
// that fails.
Result<std::vector<PackedImage>> load_packed_images(std::span<const std::filesystem::path> paths, bool trim);
// Encodes the page images side by side, emptying each once encoded; fails with the first page's error.
Result<std::vector<std::vector<uint8_t>>> encode_pages(std::vector<RgbaImage>& pages);

// Places the images row by row on pages named after `stem` and composes the page images.
Result<PackedPages> pack_images(std::vector<PackedImage> images, std::string_view stem, uint32_t max_size,
                                uint32_t padding);

// Packs every PNG of `images` into pages beside `atlas_path` and the atlas text at `atlas_path`
// with its extension replaced by "atlas". The pages and the atlas are written as one set: each goes
// to a temporary name first, so a failure leaves the earlier atlas and pages as they were.
Result<Atlas> pack_atlas_folder(const std::filesystem::path& images, const std::filesystem::path& atlas_path,
                                uint32_t max_size, uint32_t padding, bool trim);

}  // namespace rw
