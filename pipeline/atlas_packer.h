#pragma once
// Packs a folder of PNG images into power-of-two atlas pages and the `.atlas` text beside them.
#include "pipeline/file_names.h"
#include <cstdint>
#include <functional>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "core/result.h"
#include "format/atlas.h"
#include "platform/file_write.h"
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
// Encodes the page images side by side, emptying each once encoded; fails with the first page's error.
Result<std::vector<std::vector<uint8_t>>> encode_pages(std::vector<RgbaImage>& pages);

// Places the images row by row on pages named after `stem` and composes the page images.
Result<PackedPages> pack_images(std::vector<PackedImage> images, std::string_view stem, uint32_t max_size,
                                uint32_t padding);

// What the packer needs of an image to place it: its trimmed size and where the kept rectangle lies.
struct PackedSize {
    uint32_t width = 0, height = 0;  // trimmed
    uint32_t trim_x = 0, trim_y = 0;
    uint32_t original_width = 0, original_height = 0;
    bool operator==(const PackedSize&) const = default;
};

// One image of a pack read from a file: it is measured, then decoded again when its page is composed,
// so the pixels of all images are never held at once. `size` is filled by measuring (or given by a
// caller that already knows it); `pixels` keeps a measured image when the budget allows, to spare the
// second decoding.
struct PackSource {
    std::string name;
    std::filesystem::path file;
    std::optional<PackedSize> size;
    std::optional<RgbaImage> pixels;  // already trimmed
};

// The sources of `paths` (the folder's files), named by their stems.
std::vector<PackSource> pack_sources(std::span<const std::filesystem::path> paths);
// Fails with "{} larger than max page size" when an image cannot fit an empty page.
Status check_fits_page(const std::string& name, uint32_t width, uint32_t height, uint32_t max_size, uint32_t padding);
// Fills every missing size, side by side within the working-set budget; an image too large for a page
// is refused as soon as its size is known. Fails with the error of the first source (in order) that
// fails, without decoding the sources after it.
Status measure_sources(std::vector<PackSource>& sources, bool trim, uint32_t max_size, uint32_t padding);

// Where the images go: the atlas (pages and regions) and, per page, the images placed on it.
struct PackLayout {
    Atlas atlas;
    struct Placed {
        size_t image;
        uint32_t x, y;
    };
    std::vector<std::vector<Placed>> pages;
};
Result<PackLayout> layout_images(std::span<const std::string> names, std::span<const PackedSize> sizes,
                                 std::string_view stem, uint32_t max_size, uint32_t padding);

// Composes, encodes and stages each page of the layout on its own (side by side within the budget),
// under the page names of `layout.atlas`, into `pages`; fails with the first page's error.
Status stage_pages(const PackLayout& layout, std::vector<PackSource>& sources, bool trim, StagedFolder& pages);

// The whole pack of `sources` staged into `out` (the atlas path's folder): pages, then the atlas text.
// `page_stem`, when given, picks the page names' stem from the number of pages.
Result<Atlas> stage_pack(std::vector<PackSource> sources, const std::filesystem::path& atlas_path, uint32_t max_size,
                         uint32_t padding, bool trim, StagedFolder& out,
                         const std::function<std::string(size_t pages)>& page_stem = {});

// Packs every PNG of `images` into pages beside `atlas_path` and the atlas text at `atlas_path`
// with its extension replaced by "atlas". The pages and the atlas are written as one set: each goes
// to a temporary name first, so a failure leaves the earlier atlas and pages as they were.
Result<Atlas> pack_atlas_folder(const std::filesystem::path& images, const std::filesystem::path& atlas_path,
                                uint32_t max_size, uint32_t padding, bool trim);

}  // namespace rw
