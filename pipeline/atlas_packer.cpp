/*
 * Packs images into atlas pages in rows and builds the atlas record that locates each one. From
 * files, stage_pack measures the sources, lays their sizes out, then composes and encodes the
 * pages into a StagedFolder, which pack_atlas_folder commits last. The order matters: the layout
 * needs the sizes and the pages need the layout. pack_images uses the same layout for images
 * already in memory and returns the pages. Names, sizes and sources are matched by index
 * throughout.
 */
#include "pipeline/atlas_packer.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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

// 0 and 1 give 1, 106 gives 128. The doubling runs in 64 bits, and a result of 2^32 is capped to
// what 32 bits hold.
uint32_t power_of_two_at_least(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return uint32_t(std::min<uint64_t>(p, UINT32_MAX));
}

}  // namespace

// Works by code point, not byte, so a rejected character becomes one "_" however many bytes it
// takes: "my file.v2" gives "my_file_v2". Different texts can give the same result, as "a b" and
// "a.b" do.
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
    // The cast matters for UTF-8: as signed chars the bytes of "é" are negative, would count as
    // below 0x20 and reject the name.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) bad = true;
    if (bad)
        return Status::failure("\"" + std::string(name) +
                               "\" cannot be a region name (empty, \":\", control characters or surrounding blanks)");
    return {};
}

// Lists this folder alone, not its subfolders, in whatever order the file system gives. The
// extension must be exactly ".png", so "A.PNG" is left out.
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
    // A failed increment makes the iterator equal to the end, so the loop may finish normally;
    // this check keeps a partial list from passing as a whole one.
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

// Cuts the image down to the box around its pixels with non-zero alpha and records where the box
// stood. A 10x8 image with visible pixels in columns 2 to 5 and rows 1 to 3 becomes 4x3 with
// trim_x 2 and trim_y 1, its original size kept as 10x8. A fully transparent image keeps its size.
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
            // Top to bottom, so a write never reaches a row still to be moved. image.width must
            // still be the old width here, as it gives the distance between source rows.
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

// Uses up the pages: each is moved into the encoder, so the caller must not read them afterwards.
// Results come back in page order, whatever order the threads finish in.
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

std::vector<PackSource> pack_sources(std::span<const fs::path> paths) {
    std::vector<PackSource> out;
    out.reserve(paths.size());
    for (const fs::path& path : paths) out.push_back({utf8_lossy(path.stem().string()), path, std::nullopt, std::nullopt});
    return out;
}

// Mirrors the tests in layout_images. A row starts at x = padding and an image may reach the right
// edge, so width needs one padding, while height needs one above and one below: with a page of
// 1024 and padding 2, 1022x1020 is the largest that passes.
Status check_fits_page(const std::string& name, uint32_t width, uint32_t height, uint32_t max_size, uint32_t padding) {
    const uint64_t max = max_size, pad = padding;
    if (width + pad > max || height + 2 * pad > max) return Status::failure(name + " larger than max page size");
    return {};
}

namespace {

PackedSize size_of(const PackedImage& image) {
    return {image.image.width, image.image.height, image.trim_x, image.trim_y, image.original_width,
            image.original_height};
}

// Results of a batch whose first failure (in index order) wins: items after a known failure are
// skipped, items before it still run, so the error named does not depend on the timing.
struct FirstFailure {
    std::mutex lock;
    // SIZE_MAX stands for no failure, so skip is then false for every index. Atomic because skip
    // reads it without the lock.
    std::atomic<size_t> at{SIZE_MAX};
    std::string message;
    bool skip(size_t i) const { return i > at.load(); }
    void fail(size_t i, std::string text) {
        const std::lock_guard<std::mutex> hold(lock);
        if (i < at.load()) {
            at = i;
            message = std::move(text);
        }
    }
    // Reads message without the lock, so call it only once the batch has finished.
    Status status() const { return at.load() == SIZE_MAX ? Status{} : Status::failure(message); }
};

// Which files the measuring may keep decoded for composing, at most this share of the budget.
uint64_t cache_limit() { return import_memory_budget() / 4; }

}  // namespace

// Fills in each source's size, and maybe its pixels. A source that already has a size is not read,
// only checked. Each task writes to its own source alone, so the vector needs no lock.
Status measure_sources(std::vector<PackSource>& sources, bool trim, uint32_t max_size, uint32_t padding) {
    ByteBudget budget(import_memory_budget());
    FirstFailure failure;
    std::atomic<uint64_t> cached{0};
    const uint64_t cache_most = cache_limit();
    parallel_for(sources.size(), [&](size_t i) {
        PackSource& source = sources[i];
        uint64_t need = 0;
        try {
            if (failure.skip(i)) return;
            if (auto named = check_region_name(source.name); !named) return failure.fail(i, named.error());
            if (!source.size) {
                auto bytes = read_file_bytes(source.file.string(), uint64_t(2) << 30);
                if (!bytes) return failure.fail(i, bytes.error());
                const auto info = png_info(*bytes);
                if (info && (info->opaque || !trim)) {
                    // Nothing to trim: the header tells the size; the pixels are decoded only for the page.
                    source.size = PackedSize{info->width, info->height, 0, 0, info->width, info->height};
                } else {
                    // Each measure frees what it holds without waiting for another, so any order of
                    // admission is safe here, and many small images need not queue behind each other.
                    need = info ? uint64_t(info->width) * info->height * 4 : 0;
                    budget.acquire(need);
                    auto image = decode_png(*bytes);
                    bytes->clear();
                    bytes->shrink_to_fit();
                    if (!image) {
                        budget.release(need);
                        return failure.fail(i, source.file.string() + ": " + image.error());
                    }
                    PackedImage trimmed = trim_image(source.name, std::move(*image), trim);
                    source.size = size_of(trimmed);
                    const uint64_t kept = trimmed.image.pixels.size();
                    // Adds first and tests after, so tasks running together cannot jointly pass
                    // the limit: with a limit of 100, 80 in use and 30 more, the sum is 110, and
                    // the 30 are taken back. An image not kept is decoded again in stage_pages.
                    if (cached.fetch_add(kept) + kept <= cache_most) source.pixels = std::move(trimmed.image);
                    else cached.fetch_sub(kept);
                    // Kept pixels leave the budget here; from now on only the cached total bounds
                    // them.
                    budget.release(need);
                    // Keeps the handler from releasing the same bytes again if the size check
                    // below throws.
                    need = 0;
                }
            }
            if (auto fits = check_fits_page(source.name, source.size->width, source.size->height, max_size, padding);
                !fits)
                failure.fail(i, fits.error());
        } catch (const std::bad_alloc&) {
            budget.release(need);
            failure.fail(i, source.file.string() + ": out of memory");
        }
    });
    return failure.status();
}

// Fills pages row by row from left to right, wrapping when the width runs out and leaving what
// finds no height to the next page. names and sizes must have the same length, and Placed::image
// indexes both.
Result<PackLayout> layout_images(std::span<const std::string> names, std::span<const PackedSize> sizes,
                                 std::string_view stem, uint32_t max_size, uint32_t padding) {
    using R = Result<PackLayout>;
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Tallest first, so the first image in a row sets its height; wider first among equals, then
    // input order, as the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].height != sizes[b].height) return sizes[a].height > sizes[b].height;
        return sizes[a].width > sizes[b].width;
    });
    PackLayout out;
    std::vector<size_t> remaining = std::move(order);
    const uint64_t max = max_size, pad = padding;
    for (size_t n = 0; !remaining.empty(); ++n) {
        uint64_t x = pad, y = pad, row = 0, right = 0;
        std::vector<PackLayout::Placed> placed;
        std::vector<size_t> next;
        for (size_t i : remaining) {
            const uint64_t w = sizes[i].width, h = sizes[i].height;
            // Also what ends the outer loop: an image that passes this fits on an empty page, so
            // each page takes at least the first of those remaining.
            if (auto fits = check_fits_page(names[i], sizes[i].width, sizes[i].height, max_size, padding); !fits)
                return R::failure(fits.error());
            if (x + w + pad > max) {
                x = pad;
                y += row;
                row = 0;
            }
            if (y + h + pad <= max) {
                placed.push_back({i, uint32_t(x), uint32_t(y)});
                x += w + pad;
                row = std::max(row, h + pad);
                right = std::max(right, x);
            } else {
                // Later images are no taller and may still fit on this page, so the loop goes on;
                // next keeps the sorted order for the following page.
                next.push_back(i);
            }
        }
        // right already includes the padding after the last image. One 100x50 image with padding 2
        // sits at 2,2, giving right 104 and row 52, so the page needs 106 by 56 and is rounded up
        // to 128x64. The cap at max_size wins over the power of two.
        const uint32_t width = std::min(max_size, power_of_two_at_least(right + pad));
        const uint32_t height = std::min(max_size, power_of_two_at_least(y + row + pad));
        std::string name = n == 0 ? std::string(stem) + ".png" : std::string(stem) + "-" + std::to_string(n) + ".png";
        if (auto size = check_image_size(width, height); !size) return R::failure(size.error());
        out.atlas.pages.push_back(atlas_page_record(std::move(name), width, height));
        for (const PackLayout::Placed& p : placed) {
            const PackedSize& s = sizes[p.image];
            const float h = float(s.height);
            // The vertical offset is counted from the bottom of the untrimmed image: 8 rows high,
            // 3 kept and 1 cut above leaves 8 - 3 - 1 = 4.
            out.atlas.add_region(names[p.image], n, float(p.x), float(p.y), float(s.width), h, float(s.trim_x),
                                 float(s.original_height) - h - float(s.trim_y), float(s.original_width),
                                 float(s.original_height), 0);
        }
        out.pages.push_back(std::move(placed));
        remaining = std::move(next);
    }
    return out;
}

namespace {

// Regions never overlap and the page starts transparent, so source-over is a copy.
void put_on_page(RgbaImage& page, const RgbaImage& image, uint32_t x, uint32_t y) {
    for (uint32_t row = 0; row < image.height; ++row)
        std::memcpy(page.pixels.data() + ((size_t(y) + row) * page.width + x) * 4,
                    image.pixels.data() + size_t(row) * image.width * 4, size_t(image.width) * 4);
}

RgbaImage blank_page(const AtlasPage& record) {
    const uint32_t width = uint32_t(record.width), height = uint32_t(record.height);
    return RgbaImage{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
}

}  // namespace

// Composes and encodes pages in parallel but adds them to the folder in page order. After a
// failure, pages added earlier are still in the folder, so the caller must not commit it.
Status stage_pages(const PackLayout& layout, std::vector<PackSource>& sources, bool trim, StagedFolder& pages) {
    ByteBudget budget(import_memory_budget());
    FirstFailure failure;
    std::mutex staging;
    std::vector<std::optional<std::vector<uint8_t>>> ready(layout.pages.size());
    std::vector<uint64_t> held(layout.pages.size(), 0);
    size_t next_staged = 0;
    parallel_for(layout.pages.size(), [&](size_t n) {
        const AtlasPage& record = layout.atlas.pages[n];
        uint64_t largest = 0;
        for (const PackLayout::Placed& p : layout.pages[n])
            if (!sources[p.image].pixels && sources[p.image].size)
                largest = std::max(largest, uint64_t(sources[p.image].size->original_width) *
                                                sources[p.image].size->original_height * 4);
        // Composing holds the page and one decoded image; encoding the page and its filtered rows.
        const uint64_t page_bytes = uint64_t(record.width) * uint64_t(record.height) * 4;
        // A 2048x2048 page is 16 MiB, so it reserves 32 MiB, or 80 MiB if one of its images
        // decodes to 64 MiB.
        const uint64_t need = failure.skip(n) ? 0 : std::max(2 * page_bytes, page_bytes + largest);
        // Memory is released in page order below, so it must be granted in page order too.
        // Otherwise later pages could hold the whole budget while waiting to be staged behind a
        // page that cannot start.
        budget.acquire_in_turn(n, need);
        std::optional<std::vector<uint8_t>> encoded;
        try {
            if (!failure.skip(n)) {
                RgbaImage page = blank_page(record);
                for (const PackLayout::Placed& p : layout.pages[n]) {
                    PackSource& source = sources[p.image];
                    std::optional<RgbaImage> own;
                    if (!source.pixels) {
                        auto loaded = load_packed_image(source.file, trim);
                        if (!loaded) {
                            failure.fail(n, loaded.error());
                            break;
                        }
                        // The region record and the slot on the page rest on the measured size, so
                        // a file now of another size or trim would not match them and could
                        // overrun its slot.
                        if (source.size && !(size_of(*loaded) == *source.size)) {
                            failure.fail(n, source.file.string() + ": changed while packing");
                            break;
                        }
                        own = std::move(loaded->image);
                    }
                    put_on_page(page, own ? *own : *source.pixels, p.x, p.y);
                    if (source.pixels) source.pixels.reset();  // on one page only
                }
                if (!failure.skip(n)) {
                    auto bytes = encode_png(std::move(page));
                    if (!bytes) failure.fail(n, bytes.error());
                    else encoded = std::move(*bytes);
                }
            }
        } catch (const std::bad_alloc&) {
            // The reservation is not released here; the staging loop does it for failed pages as
            // well.
            failure.fail(n, "page " + record.name + ": out of memory");
        }
        // Staged in page order, so no more than the pages in flight wait as encoded bytes.
        const std::lock_guard<std::mutex> hold(staging);
        ready[n] = std::move(encoded);
        held[n] = need;
        // An empty entry still marks the page as done. Without it the loop below would stop at
        // this page, and later pages would never be staged nor their memory released.
        if (!ready[n]) ready[n].emplace();  // nothing to stage: skipped or failed
        // Whichever task completes the lowest missing page stages the whole run: if pages 1 and 2
        // are ready first, they wait, and the task of page 0 adds 0, 1 and 2.
        for (; next_staged < ready.size() && ready[next_staged]; ++next_staged) {
            const size_t k = next_staged;
            // skip is false for the failing page itself, hence the second test, which keeps its
            // unfinished page out.
            if (!failure.skip(k) && failure.at.load() != k)
                if (auto added = pages.add(layout.atlas.pages[k].name, *ready[k]); !added) failure.fail(k, added.error());
            ready[k] = std::vector<uint8_t>{};
            budget.release(held[k]);
        }
    });
    return failure.status();
}

Result<Atlas> stage_pack(std::vector<PackSource> sources, const fs::path& atlas_path, uint32_t max_size,
                         uint32_t padding, bool trim, StagedFolder& out,
                         const std::function<std::string(size_t pages)>& page_stem) {
    using R = Result<Atlas>;
    if (auto measured = measure_sources(sources, trim, max_size, padding); !measured) return R::failure(measured.error());
    std::vector<std::string> names;
    std::vector<PackedSize> sizes;
    names.reserve(sources.size());
    sizes.reserve(sources.size());
    for (const PackSource& source : sources) {
        names.push_back(source.name);
        sizes.push_back(*source.size);
    }
    auto layout = layout_images(names, sizes, atlas_path.stem().string(), max_size, padding);
    if (!layout) return R::failure(layout.error());
    // Asked only after the layout, when the number of pages is known, and before staging, because
    // the names become both file names and part of the atlas text.
    if (page_stem) {
        const std::string stem = page_stem(layout->atlas.pages.size());
        for (size_t n = 0; n < layout->atlas.pages.size(); ++n)
            layout->atlas.pages[n].name = n == 0 ? stem + ".png" : stem + "-" + std::to_string(n) + ".png";
    }
    if (auto staged = stage_pages(*layout, sources, trim, out); !staged) return R::failure(staged.error());
    const std::string text = write_atlas(layout->atlas);
    fs::path atlas_file = atlas_path.filename();
    atlas_file.replace_extension("atlas");
    if (auto added = out.add(atlas_file.string(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        !added)
        return R::failure(added.error());
    return std::move(layout->atlas);
}

// Takes the images as they are, with whatever trim they record, and holds all finished pages in
// memory at once.
Result<PackedPages> pack_images(std::vector<PackedImage> images, std::string_view stem, uint32_t max_size,
                                uint32_t padding) {
    using R = Result<PackedPages>;
    // Names must read back from the atlas text as regions, the same way every time.
    std::vector<std::string> names;
    std::vector<PackedSize> sizes;
    for (const PackedImage& image : images) {
        if (auto ok = check_region_name(image.name); !ok) return R::failure(ok.error());
        names.push_back(image.name);
        sizes.push_back(size_of(image));
    }
    auto layout = layout_images(names, sizes, stem, max_size, padding);
    if (!layout) return R::failure(layout.error());
    PackedPages out;
    for (size_t n = 0; n < layout->pages.size(); ++n) {
        RgbaImage page = blank_page(layout->atlas.pages[n]);
        for (const PackLayout::Placed& p : layout->pages[n]) put_on_page(page, images[p.image].image, p.x, p.y);
        out.images.push_back(std::move(page));
    }
    out.atlas = std::move(layout->atlas);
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
    // Directory order is unspecified; sorting by the raw file name lets the same files give the
    // same layout.
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    if (paths.empty()) return R::failure("no png files in " + images.string());

    auto staged = StagedFolder::open(atlas_path.parent_path().string());
    if (!staged) return R::failure(staged.error());
    auto atlas = stage_pack(pack_sources(paths), atlas_path, max_size, padding, trim, *staged);
    if (!atlas) return R::failure(atlas.error());
    // Last step, so a failure anywhere above returns without committing.
    if (auto committed = staged->commit(); !committed) return R::failure(committed.error());
    return atlas;
}

}  // namespace rw
