#pragma once
// A small animated project on disk for the export tests: bone root, bone arm under it, slot s-head on
// arm showing the 64 x 32 region "head" of page hero.png, and the 1 s animation "walk" that moves arm
// from x 0 to x 100.
#include <gtest/gtest.h>

#include <string>

#include "editor/app/state.h"
#include "platform/png.h"
#include "tests/editor_app/app_fakes.h"

namespace rw::test {

inline const char* walk_json() {
    return R"({"skeleton": {"spine": "4.2.0", "name": "hero"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slots": [{"name": "s-head", "bone": "arm", "attachment": "head"}],
  "skins": [{"name": "default", "attachments": {"s-head": {"head": {"width": 64, "height": 32}}}}],
  "animations": {"walk": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100}]}}}}})";
}

inline RgbaImage solid(uint32_t w, uint32_t h, std::array<uint8_t, 4> c) {
    RgbaImage image{w, h, {}};
    for (size_t i = 0; i < size_t(w) * h; ++i) image.pixels.insert(image.pixels.end(), c.begin(), c.end());
    return image;
}

struct ExportProject {
    TempDir dir;
    FakeTextures textures;
    FakeDialogs dialogs;
    EditorApp app{AppServices{.textures = &textures, .dialogs = &dialogs}};
    explicit ExportProject(const std::string& json = walk_json(), std::array<uint8_t, 4> colour = {200, 40, 10, 255}) {
        write_file(dir / "hero.json", json);
        write_file(dir / "hero.atlas", "hero.png\n\tsize: 64,32\nhead\n\tbounds: 0,0,64,32\n");
        EXPECT_TRUE(write_png_file((dir / "hero.png").string(), solid(64, 32, colour)));
        app.load_file(dir / "hero.json");
        EXPECT_EQ(app.status, "Geladen: " + (dir / "hero.json").string());
    }
};

inline const uint8_t* pixel(const RgbaImage& image, uint32_t x, uint32_t y) {
    return &image.pixels[(size_t(y) * image.width + x) * 4];
}

}  // namespace rw::test
