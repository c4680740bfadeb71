// The PNG exports: one sprite strip, or a folder of numbered frames written one by one.
#include "editor/app/actions/export_png.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "editor/app/actions/export_frames.h"
#include "editor/app/files.h"

namespace rw {

namespace fs = std::filesystem;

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
    strip.pixels.assign(size_t(uint64_t(strip.width) * height * 4), 0);
    return strip;
}

Result<RgbaImage> render_sprite_strip(EditorApp& app, uint32_t width, uint32_t height, size_t count) {
    auto strip = new_sprite_strip(width, height, count);
    if (!strip) return strip;
    auto rendered = render_export_frames_to(app, width, height, count, true, [&](size_t i, const RgbaImage& frame) -> Status {
        place_in_strip(*strip, i, frame);
        return {};
    });
    if (!rendered) return Result<RgbaImage>::failure(rendered.error());
    return strip;
}

void place_in_strip(RgbaImage& strip, size_t index, const RgbaImage& frame) {
    const uint64_t left = uint64_t(index) * frame.width;
    if (frame.height != strip.height || left + frame.width > strip.width) return;
    const size_t row = size_t(frame.width) * 4;
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(&strip.pixels[(size_t(y) * strip.width + left) * 4], &frame.pixels[size_t(y) * row], row);
}

void EditorApp::export_png_strip(const std::string& path, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "Export fehlgeschlagen: " + why; };
    if (!has_extension_ci(path, "png")) {
        const auto ext = path_extension(path);
        return fail(ext ? "unsupported image format: ." + *ext : "no image format: the file name has no extension");
    }
    auto strip = render_sprite_strip(*this, width, height, count);
    if (!strip) return fail(strip.error());
    if (auto written = write_png_file(path, *strip); !written) return fail(written.error());
    status = "PNG exportiert: " + path;
}

void EditorApp::export_png_frames(const std::string& folder, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "Export fehlgeschlagen: " + why; };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    if (!fs::is_directory(folder, ec)) return fail(folder + " is not a folder");

    const auto animation = current_animation();
    const std::string base = safe_file_component(animation ? animation->name : "frame");
    size_t written = 0, skipped = 0;
    std::string first_error;
    auto rendered = render_export_frames_to(*this, width, height, count, true, [&](size_t i, const RgbaImage& frame) -> Status {
        std::string number = std::to_string(i);
        if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
        const fs::path file = fs::path(folder) / (base + "_" + number + ".png");
        if (auto ok = write_png_file(file.string(), frame); ok) {
            ++written;
        } else {
            if (skipped++ == 0) first_error = ok.error();
        }
        return {};
    });
    if (!rendered) return fail(rendered.error());
    if (written == 0) return fail(first_error);
    status = std::to_string(written) + " Frames nach " + folder + " exportiert";
    if (skipped > 0) status += ", " + std::to_string(skipped) + " \u00fcbersprungen: " + first_error;
}

}  // namespace rw
