// The PNG exports: one sprite strip, or a folder of numbered frames written one by one.
#include "editor/app/actions/export_png.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "editor/app/actions/export_frames.h"
#include "editor/app/files.h"
#include "pipeline/file_names.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

// The checks run from cheap to costly: the strip's width, then the image budget, then the
// allocation. A count of zero gives a strip of one frame.
Result<RgbaImage> new_sprite_strip(uint32_t width, uint32_t height, size_t count) {
    const uint64_t n = std::max<uint64_t>(count, 1);
    // Each factor fits 32 bits and the product of width and n is checked before it is multiplied on.
    if (n > UINT32_MAX || uint64_t(width) * n > UINT32_MAX)
        return Result<RgbaImage>::failure("image too large: " + std::to_string(n) + " frames of " +
                                          std::to_string(width) + " pixels side by side");
    if (auto size = check_image_size(uint64_t(width) * n, height); !size) return Result<RgbaImage>::failure(size.error());
    RgbaImage strip;
    strip.width = uint32_t(uint64_t(width) * n);
    strip.height = height;
    // A size within the budget can still be more than the memory at hand; that comes back as a
    // failure like the others instead of an exception.
    try {
        strip.pixels.assign(size_t(uint64_t(strip.width) * height * 4), 0);
    } catch (const std::bad_alloc&) {
        return Result<RgbaImage>::failure(kExportOutOfMemory);
    }
    return strip;
}

// The strip is allocated before the first frame renders, so a size that cannot work fails at once.
// The note is set only on success.
Result<RgbaImage> render_sprite_strip(EditorApp& app, uint32_t width, uint32_t height, size_t count, std::string& note) {
    auto strip = new_sprite_strip(width, height, count);
    if (!strip) return strip;
    auto rendered = render_export_frames_to(app, width, height, count, true, [&](size_t i, const RgbaImage& frame) -> Status {
        place_in_strip(*strip, i, frame);
        return {};
    });
    if (!rendered) return Result<RgbaImage>::failure(rendered.error());
    note = *rendered;
    return strip;
}

// The strip's rows are longer than the frame's, so the pixels are copied row by row.
void place_in_strip(RgbaImage& strip, size_t index, const RgbaImage& frame) {
    const uint64_t left = uint64_t(index) * frame.width;
    // A frame of another height, or one that would pass the right edge, is left out whole; the
    // copy below relies on this to stay inside the strip's rows.
    if (frame.height != strip.height || left + frame.width > strip.width) return;
    // Bytes in one frame row. With 64-pixel frames in a strip 256 wide, frame 2 starts at pixel
    // 128, and its row 1 lands at byte (256 + 128) * 4 = 1536.
    const size_t row = size_t(frame.width) * 4;
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(&strip.pixels[(size_t(y) * strip.width + left) * 4], &frame.pixels[size_t(y) * row], row);
}

void EditorApp::export_png_strip(const std::string& path, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "Export fehlgeschlagen: " + why; };
    run_export([&] {
        // Checked before rendering, so that a wrong file name does not cost a whole render first.
        if (!has_extension_ci(path, "png")) {
            const auto ext = path_extension(path);
            return fail(ext ? "unsupported image format: ." + *ext : "no image format: the file name has no extension");
        }
        std::string note;
        auto strip = render_sprite_strip(*this, width, height, count, note);
        if (!strip) return fail(strip.error());
        if (auto written = write_png_file(path, *strip); !written) return fail(written.error());
        status = "PNG exportiert: " + path + note;
    }, fail);
}

// A frame that cannot be encoded, staged or committed is skipped and counted while the others go
// on. The export as a whole fails when the folder cannot be made, rendering fails or no frame gets
// written.
void EditorApp::export_png_frames(const std::string& folder, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "Export fehlgeschlagen: " + why; };
    run_export([&] {
        // A failed export takes back the folders it made and leaves every frame file as it was: frames
        // are staged beside their targets and put in place once all are rendered.
        CreatedFolders made;
        if (auto created = made.create(folder); !created) return fail(created.error());

        const auto animation = current_animation();
        const std::string base = cap_file_name_component(safe_file_component(animation ? animation->name : "frame"));
        std::vector<StagedFile> staged;
        size_t skipped = 0;
        std::string first_error;
        // Counts every skipped frame but keeps only the first reason, which stands for all of them
        // in the status line.
        const auto skip = [&](const std::string& why) {
            if (skipped++ == 0) first_error = why;
        };
        auto rendered = render_export_frames_to(*this, width, height, count, true, [&](size_t i, const RgbaImage& frame) -> Status {
            std::string number = std::to_string(i);
            // Pads to four digits, so names sort in frame order up to 9999: 7 becomes "0007",
            // while 12345 stays as it is.
            if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
            const fs::path file = fs::path(folder) / (base + "_" + number + ".png");
            auto bytes = encode_png(frame);
            // An encoding error is turned into a failed staging result, so both kinds of failure
            // take the same branch below.
            auto file_staged = bytes ? stage_file(file.string(), *bytes) : Result<StagedFile>::failure(bytes.error());
            if (file_staged) staged.push_back(std::move(*file_staged));
            else skip(file_staged.error());
            return {};
        });
        // Must come before the commits: up to here the frames are only staged, and no target has
        // been replaced.
        if (!rendered) return fail(rendered.error());
        size_t written = 0;
        for (StagedFile& file : staged) {
            if (auto ok = file.commit(); ok) ++written;
            else skip(ok.error());
        }
        // Returns before keep(), so the folders made for this export are taken back when not a
        // single frame got in place.
        if (written == 0) return fail(first_error);
        made.keep();
        status = std::to_string(written) + " Frames nach " + folder + " exportiert";
        if (skipped > 0) status += ", " + std::to_string(skipped) + " \u00fcbersprungen: " + first_error;
        status += *rendered;
    }, fail);
}

}  // namespace rw
