#include "pipeline/atlas_packer.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "core/utf8.h"
#include "pipeline/parallel.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// Letters and digits of every script, from the C library's Unicode tables; ASCII alone when the
// UTF-8 locale is missing.
bool is_letter_or_digit(char32_t cp) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (!utf8 || cp == 0xFFFD) return false;
    return iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

uint32_t power_of_two_at_least(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return uint32_t(std::min<uint64_t>(p, UINT32_MAX));
}

}  // namespace

std::string file_name_sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (cp == '-' || is_letter_or_digit(cp)) append_utf8(out, cp);
        else out += '_';
    }
    return out;
}

Status check_region_name(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    bool bad = name.empty() || name.find(':') != std::string_view::npos || blank(name.front()) || blank(name.back());
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) bad = true;
    if (bad)
        return Status::failure("\"" + std::string(name) +
                               "\" cannot be a region name (empty, \":\", control characters or surrounding blanks)");
    return {};
}

Result<std::vector<fs::path>> list_png_files(const fs::path& folder) {
    using R = Result<std::vector<fs::path>>;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return R::failure("cannot list " + folder.string() + ": " + ec.message());
    std::vector<fs::path> paths;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (p.extension() == ".png") paths.push_back(p);
    }
    if (ec) return R::failure("cannot list " + folder.string() + ": " + ec.message());
    return paths;
}

AtlasPage atlas_page_record(std::string name, uint32_t width, uint32_t height) {
    AtlasPage page;
    page.name = std::move(name);
    page.minFilter = page.magFilter = "Linear";
    page.wrapU = page.wrapV = "ClampToEdge";
    page.format = "RGBA8888";
    page.width = float(width);
    page.height = float(height);
    page.pma = false;
    return page;
}

PackedImage trim_image(std::string name, RgbaImage image, bool trim) {
    PackedImage out;
    out.name = std::move(name);
    out.original_width = image.width;
    out.original_height = image.height;
    if (trim) {
        uint32_t x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
        for (uint32_t y = 0; y < image.height; ++y) {
            const uint8_t* row = image.pixels.data() + size_t(y) * image.width * 4;
            for (uint32_t x = 0; x < image.width; ++x)
                if (row[size_t(x) * 4 + 3] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        }
        if (x0 <= x1 && y0 <= y1 && (x0 > 0 || y0 > 0 || x1 + 1 < image.width || y1 + 1 < image.height)) {
            // Kept rows move forward within the image's own pixels (a row never lands past where it
            // was read), so a big image is never held twice.
            const uint32_t width = x1 - x0 + 1, height = y1 - y0 + 1;
            for (uint32_t y = 0; y < height; ++y)
                std::memmove(image.pixels.data() + size_t(y) * width * 4,
                             image.pixels.data() + (size_t(y0 + y) * image.width + x0) * 4, size_t(width) * 4);
            image.width = width;
            image.height = height;
            image.pixels.resize(size_t(width) * height * 4);
            // Giving back the rest costs a copy of the kept pixels; worth it only when much is freed.
            if (image.pixels.size() < image.pixels.capacity() / 2) image.pixels.shrink_to_fit();
            out.trim_x = x0;
            out.trim_y = y0;
        }
    }
    out.image = std::move(image);
    return out;
}

Result<PackedImage> load_packed_image(const fs::path& path, bool trim) {
    auto image = read_png_file(path.string());
    if (!image) return Result<PackedImage>::failure(image.error());  // it names the path
    return trim_image(utf8_lossy(path.stem().string()), std::move(*image), trim);
}

Result<std::vector<PackedImage>> load_packed_images(std::span<const fs::path> paths, bool trim) {
    using R = Result<std::vector<PackedImage>>;
    std::vector<std::optional<Result<PackedImage>>> loaded(paths.size());
    parallel_for(paths.size(), [&](size_t i) { loaded[i] = load_packed_image(paths[i], trim); });
    std::vector<PackedImage> out;
    out.reserve(paths.size());
    for (auto& image : loaded) {
        if (!*image) return R::failure(image->error());
        out.push_back(std::move(**image));
    }
    return out;
}

Result<std::vector<std::vector<uint8_t>>> encode_pages(std::vector<RgbaImage>& pages) {
    using R = Result<std::vector<std::vector<uint8_t>>>;
    std::vector<std::optional<Result<std::vector<uint8_t>>>> encoded(pages.size());
    parallel_for(pages.size(), [&](size_t i) {
        encoded[i] = encode_png(std::move(pages[i]));  // the encoded bytes are all that is kept
    });
    std::vector<std::vector<uint8_t>> out;
    out.reserve(pages.size());
    for (auto& bytes : encoded) {
        if (!*bytes) return R::failure(bytes->error());
        out.push_back(std::move(**bytes));
    }
    return out;
}

Result<PackedPages> pack_images(std::vector<PackedImage> images, std::string_view stem, uint32_t max_size,
                                uint32_t padding) {
    using R = Result<PackedPages>;
    // Names must read back from the atlas text as regions, the same way every time.
    for (const PackedImage& image : images)
        if (auto ok = check_region_name(image.name); !ok) return R::failure(ok.error());
    std::stable_sort(images.begin(), images.end(), [](const PackedImage& a, const PackedImage& b) {
        if (a.image.height != b.image.height) return a.image.height > b.image.height;
        return a.image.width > b.image.width;
    });

    struct Placed {
        size_t image;
        uint64_t x, y;
    };
    PackedPages out;
    std::vector<size_t> remaining(images.size());
    for (size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
    const uint64_t max = max_size, pad = padding;
    for (size_t n = 0; !remaining.empty(); ++n) {
        uint64_t x = pad, y = pad, row = 0, right = 0;
        std::vector<Placed> placed;
        std::vector<size_t> next;
        for (size_t i : remaining) {
            const uint64_t w = images[i].image.width, h = images[i].image.height;
            if (w + pad > max || h + 2 * pad > max) return R::failure(images[i].name + " larger than max page size");
            if (x + w + pad > max) {
                x = pad;
                y += row;
                row = 0;
            }
            if (y + h + pad <= max) {
                placed.push_back({i, x, y});
                x += w + pad;
                row = std::max(row, h + pad);
                right = std::max(right, x);
            } else {
                next.push_back(i);
            }
        }
        const uint32_t width = std::min(max_size, power_of_two_at_least(right + pad));
        const uint32_t height = std::min(max_size, power_of_two_at_least(y + row + pad));
        std::string name = n == 0 ? std::string(stem) + ".png" : std::string(stem) + "-" + std::to_string(n) + ".png";
        if (auto size = check_image_size(width, height); !size) return R::failure(size.error());
        out.atlas.pages.push_back(atlas_page_record(std::move(name), width, height));
        RgbaImage page;
        page.width = width;
        page.height = height;
        page.pixels.assign(size_t(width) * height * 4, 0);
        for (const Placed& p : placed) {
            const PackedImage& img = images[p.image];
            // Regions never overlap and the page starts transparent, so source-over is a copy.
            for (uint32_t row_i = 0; row_i < img.image.height; ++row_i)
                std::memcpy(page.pixels.data() + ((p.y + row_i) * width + p.x) * 4,
                            img.image.pixels.data() + size_t(row_i) * img.image.width * 4, size_t(img.image.width) * 4);
            const float h = float(img.image.height);
            out.atlas.add_region(img.name, n, float(p.x), float(p.y), float(img.image.width), h, float(img.trim_x),
                                 float(img.original_height) - h - float(img.trim_y), float(img.original_width),
                                 float(img.original_height), 0);
        }
        out.images.push_back(std::move(page));
        remaining = std::move(next);
    }
    return out;
}

Result<Atlas> pack_atlas_folder(const fs::path& images, const fs::path& atlas_path, uint32_t max_size,
                                uint32_t padding, bool trim) {
    using R = Result<Atlas>;
    const fs::path file = atlas_path.filename();
    if (file.empty() || file == "." || file == ".." || atlas_path.stem().empty())
        return R::failure("atlas path has no file name: " + atlas_path.string());
    auto listed = list_png_files(images);
    if (!listed) return R::failure(listed.error());
    std::vector<fs::path> paths = std::move(*listed);
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });

    auto loaded = load_packed_images(paths, trim);
    if (!loaded) return R::failure(loaded.error());
    if (loaded->empty()) return R::failure("no png files in " + images.string());

    const std::string stem = atlas_path.stem().string();
    auto pages = pack_images(std::move(*loaded), stem, max_size, padding);
    if (!pages) return R::failure(pages.error());

    const fs::path folder = atlas_path.parent_path();
    auto encoded = encode_pages(pages->images);
    if (!encoded) return R::failure(encoded.error());
    std::vector<FileContents> files;
    files.reserve(encoded->size() + 1);
    for (size_t i = 0; i < encoded->size(); ++i)
        files.push_back({(folder / pages->atlas.pages[i].name).string(), std::move((*encoded)[i])});
    const std::string text = write_atlas(pages->atlas);
    fs::path atlas_file = atlas_path;
    atlas_file.replace_extension("atlas");
    files.push_back({atlas_file.string(), std::vector<uint8_t>(text.begin(), text.end())});
    if (auto written = write_files_atomic(files); !written) return R::failure(written.error());
    return std::move(pages->atlas);
}

}  // namespace rw
