#pragma once
// One small skeleton in every format the editor reads, with its atlas: bone root, slot s-head showing the
// region "head" (64 x 32), and an atlas page hero.png holding the region.
#include <string>
#include <vector>

#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "tests/format/skel_encoder.h"

namespace rw::test {

inline const char* hero_json(bool named = true) {
    return named ? R"({"skeleton": {"spine": "4.2.0", "name": "hero"}, "bones": [{"name": "root"}],
  "slots": [{"name": "s-head", "bone": "root", "attachment": "head"}],
  "skins": [{"name": "default", "attachments": {"s-head": {"head": {"width": 64, "height": 32}}}}]})"
                 : R"({"skeleton": {"spine": "4.2.0"}, "bones": [{"name": "root"}],
  "slots": [{"name": "s-head", "bone": "root", "attachment": "head"}],
  "skins": [{"name": "default", "attachments": {"s-head": {"head": {"width": 64, "height": 32}}}}]})";
}

inline std::string hero_atlas(const std::string& page = "hero.png") {
    return page + "\n\tsize: 64,32\nhead\n\tbounds: 0,0,64,32\n";
}

inline std::string hero_rwt() {
    const auto document = read_skeleton_json_text(hero_json(), nullptr, 1);
    const auto bytes = write_rwt_skeleton(*document, true);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string hero_skel(const std::string& version = "3.8.99") {
    SkelFile f;
    f.version = version;
    f.nonessential = true;
    f.strings = {"head"};
    // name, rotation, x, y, scaleX, scaleY, shearX, shearY, length, inherit, skin-required, colour
    f.bones = SkelWriter().varint(1).string("root").floats({0, 0, 0, 1, 1, 0, 0, 0}).varint(0).boolean(false).color(
        0x9b9b9bff);
    // name, bone, colour, dark, setup attachment, blend
    f.slots = SkelWriter().varint(1).string("s-head").varint(0).color(0xffffffff).int32(-1).ref(1).varint(0);
    // default skin, one slot with one region: key, name, type, path, rotation, x, y, scale, size, colour
    f.skins = SkelWriter().varint(1).varint(0).varint(1).ref(1).ref(0).byte(0).ref(0).floats({0, 0, 0, 1, 1, 64, 32}).color(
        0xffffffff).varint(0);
    const auto bytes = f.build();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace rw::test
