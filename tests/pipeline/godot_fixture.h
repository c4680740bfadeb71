/*
 * Parses rig JSON into a shared skeleton, runs the Godot bake on it and reads the resulting tracks
 * back as text. A test can take a skeleton from godot_rig, hand it to bake, pick a track by its
 * path and compare the values. Nothing is kept between calls: the baked result belongs to the
 * test, and track pointers point into it.
 */
#pragma once
// Small rigs for the Godot export tests, read from JSON text, and helpers to bake and look at tracks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/json.h"
#include "pipeline/godot/bake.h"
#include "pipeline/godot/scene.h"

namespace rw::test {

// A parse error is recorded as a non-fatal failure and an empty skeleton is returned, so callers
// get a non-null pointer either way.
inline std::shared_ptr<const SkeletonData> godot_rig(std::string_view json, const Atlas* atlas = nullptr) {
    auto d = read_skeleton_json_text(json, atlas, 1);
    EXPECT_TRUE(d) << (d ? std::string() : d.error().display());
    if (!d) return std::make_shared<const SkeletonData>();
    return std::make_shared<const SkeletonData>(std::move(*d));
}

// A small rig with every kind of node and track: a bone chain with a later-listed parent, a region,
// a weighted mesh, a deformed mesh, an additive slot, a switched attachment, events and a spin.
inline const char* small_rig_json() {
    // A weighted vertex is a bone count, then bone, x, y and weight for each: the tail mesh opens
    // with 2, then bone 3 at 0.5 and bone 1 at 0.5. The draw order offset -3 takes cape from index
    // 3 to 0. Keys at 0.05 and 0.15 fall between the frames of a 10 fps bake.
    return R"({
  "skeleton": {"spine": "4.2.0", "name": "imp", "fps": 10},
  "bones": [
    {"name": "root"},
    {"name": "hip", "parent": "root", "y": 20, "length": 30},
    {"name": "arm", "parent": "hip", "x": 10, "rotation": 90, "length": 0.5},
    {"name": "tail", "parent": "root", "x": -5, "shearY": 15, "length": 12}
  ],
  "slots": [
    {"name": "body", "bone": "hip", "attachment": "torso"},
    {"name": "glow", "bone": "arm", "attachment": "flare", "blend": "additive", "color": "ffffff80"},
    {"name": "tail", "bone": "tail", "attachment": "tail"},
    {"name": "cape", "bone": "root", "attachment": "cape"}
  ],
  "skins": [{"name": "default", "attachments": {
    "body": {"torso": {"width": 20, "height": 40}, "torso-alt": {"width": 10, "height": 10, "color": "ff0000ff"}},
    "glow": {"flare": {"width": 8, "height": 8}},
    "tail": {"tail": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0.5, 0.5], "triangles": [0, 1, 3, 1, 2, 3],
                      "vertices": [2, 3, 0, 0, 0.5, 1, 0, 0, 0.5, 1, 3, 10, 0, 1, 1, 3, 10, 10, 1,
                                   2, 1, 5, 5, 0.25, 3, 5, 5, 0.75], "hull": 3}},
    "cape": {"cape": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                      "vertices": [0, 0, 10, 0, 10, 10], "hull": 3}}
  }}],
  "events": {"step": {"int": 2, "float": 0.5, "string": "left \"foot\""}},
  "animations": {
    "idle": {},
    "walk": {
      "bones": {"arm": {"rotate": [{"value": 0}, {"time": 0.3, "value": 90}]},
                "hip": {"translate": [{"x": 0}, {"time": 0.3, "x": 4}]}},
      "slots": {"body": {"attachment": [{"time": 0.15, "name": "torso-alt"}]},
                "glow": {"rgba": [{"color": "ffffffff"}, {"time": 0.3, "color": "ff000000"}]}},
      "attachments": {"default": {"cape": {"cape": {"deform": [{}, {"time": 0.3, "vertices": [0, 0, 0, 5, 0, 0]}]}}}},
      "drawOrder": [{"time": 0.05, "offsets": [{"slot": "cape", "offset": -3}]}],
      "events": [{"time": 0.1, "name": "step"}, {"time": 0.2, "name": "step", "int": 7}]
    }
  }
})";
}

inline GodotSceneTables tables_of(const SkeletonData& d, std::optional<size_t> skin = std::nullopt) {
    return godot_scene_tables(d, skin);
}

inline BakedAnimation bake(const std::shared_ptr<const SkeletonData>& d, size_t animation, float fps,
                           std::optional<size_t> skin = std::nullopt,
                           const std::vector<std::array<float, 2>>& pageSizes = {}) {
    // The tables and the bake must get the same skin, so that the polygons match the attachments
    // being baked. The animation index is not checked.
    const GodotSceneTables t = godot_scene_tables(*d, skin);
    return bake_godot_animation(d, skin, fps, t.bonePaths, t.slotNames, t.polygons, pageSizes, *d->animations[animation]);
}

// The first match wins. The pointer is valid only while the baked animation and its track list
// stay in place.
inline const GodotTrack* find_track(const BakedAnimation& baked, std::string_view path) {
    for (const GodotTrack& t : baked.tracks)
        if (t.path == path) return &t;
    return nullptr;
}

// The value a discrete track holds at a time: its last key at or before it.
inline std::string value_at(const GodotTrack& t, float time) {
    // Key times must ascend, because the loop stops at the first later key. The 1e-6 slack absorbs
    // float rounding, and a time before the first key gives an empty string.
    std::string v;
    for (size_t i = 0; i < t.size() && t.times[i] <= time + 1e-6f; ++i) v = std::string(t.value(i));
    return v;
}

inline std::vector<std::string> values_of(const GodotTrack& t) {
    std::vector<std::string> v;
    for (size_t i = 0; i < t.size(); ++i) v.emplace_back(t.value(i));
    return v;
}

}  // namespace rw::test
