#pragma once
// Scratch folders and small images for the pipeline tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/png.h"

namespace rw::test {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rw_pipe_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// An opaque image whose pixels tell their position apart.
inline RgbaImage solid(uint32_t w, uint32_t h, uint8_t tag = 200) {
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        img.pixels[i * 4 + 0] = tag;
        img.pixels[i * 4 + 1] = uint8_t(i);
        img.pixels[i * 4 + 2] = uint8_t(i >> 8);
        img.pixels[i * 4 + 3] = 255;
    }
    return img;
}

inline RgbaImage transparent(uint32_t w, uint32_t h) { return RgbaImage{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)}; }

inline void put_png(const std::filesystem::path& path, const RgbaImage& image) {
    std::filesystem::create_directories(path.parent_path());
    if (!write_png_file(path.string(), image)) std::abort();
}

// pngcheck's verdict on a file; none when the tool is not installed.
inline std::optional<bool> pngcheck_ok(const std::filesystem::path& path) {
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string cmd = "pngcheck -q '" + path.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace rw::test
