#pragma once
// Shared by the key tests: the check that an animation is in the form the runtime and the JSON writer
// take, and the collection of edited documents that one JSON round trip checks at the end of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton.h"
#include "core/skeleton_data.h"
#include "editor/app/state.h"
#include "format/json.h"

namespace rw::test {

// Frames ascending, one entry per frame in every per-frame list, duration = the latest key.
inline void expect_well_formed(const Animation& animation, const std::string& what = "") {
    float duration = 0;
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        const Timeline& timeline = animation.timelines[i];
        const auto times = timeline.frames();
        const size_t n = times.size();
        SCOPED_TRACE(what + " timeline " + std::to_string(i));
        EXPECT_GT(n, 0u);
        for (size_t k = 0; k < n; ++k) EXPECT_TRUE(std::isfinite(times[k])) << "key " << k;
        for (size_t k = 1; k < n; ++k) EXPECT_LE(times[k - 1], times[k]) << "key " << k;
        if (n > 0 && times[n - 1] > duration) duration = times[n - 1];
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (requires { t.curves.channels; }) {
                    EXPECT_EQ(t.curves.values.size(), n * t.curves.channels);
                    EXPECT_EQ(t.curves.curves.size(), n * t.curves.channels);
                    EXPECT_EQ(t.curves.channels, channel_count(timeline.kind()));
                    if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                        EXPECT_EQ(t.flags.size(), n);
                    }
                } else if constexpr (std::is_same_v<T, AttachmentTimeline>) {
                    EXPECT_EQ(t.names.size(), n);
                } else if constexpr (std::is_same_v<T, DeformTimeline>) {
                    EXPECT_EQ(t.vertices.size(), n);
                    EXPECT_EQ(t.curves.size(), n);
                } else if constexpr (std::is_same_v<T, EventTimeline>) {
                    ASSERT_EQ(t.events.size(), n);
                    for (size_t k = 0; k < n; ++k) EXPECT_EQ(t.events[k].time, times[k]) << "event " << k;
                } else if constexpr (std::is_same_v<T, DrawOrderTimeline> || std::is_same_v<T, DrawOrderFolderTimeline>) {
                    EXPECT_EQ(t.orders.size(), n);
                } else if constexpr (std::is_same_v<T, SequenceTimeline>) {
                    EXPECT_EQ(t.frames.size(), n);
                }
            },
            timeline.value);
    }
    EXPECT_EQ(animation.duration, duration) << what;
}

// Documents left by key commands; checked once, after every test, by a JSON write, read and write that
// must give the same text (see keys_roundtrip_test.cpp).
struct EditedDocument {
    std::string name;
    SkeletonData document;
};
inline std::vector<EditedDocument>& edited_documents() {
    static std::vector<EditedDocument> list;
    return list;
}
inline void keep_for_round_trip(std::string name, const SkeletonData& document) {
    edited_documents().push_back({std::move(name), document});
}

// A small rig with something to key of every kind: bones (one with setup scale 0 on x), slots with a
// region, a plain and a weighted mesh, a path and a region with a sequence, a draw-order folder "limbs"
// holding slots 1 and 4, IK, transform, path and physics constraints, a slider, two events, and the
// animations "walk" (one key) and "lean".
inline constexpr const char* kKeysRig = R"({
  "skeleton": {"name": "keys", "fps": 30},
  "bones": [
    {"name": "root"},
    {"name": "hip", "parent": "root", "x": 5, "y": 10, "rotation": 10, "scaleX": 2, "scaleY": 2, "shearX": 1},
    {"name": "arm", "parent": "hip", "length": 20},
    {"name": "hand", "parent": "arm", "x": 20, "length": 10},
    {"name": "target", "parent": "root", "x": 30, "y": 30},
    {"name": "flat", "parent": "root", "scaleX": 0},
    {"name": "tail", "parent": "hip", "length": 10}
  ],
  "slots": [
    {"name": "body", "bone": "hip", "attachment": "torso"},
    {"name": "arm", "bone": "arm", "attachment": "arm-mesh", "folder": "limbs"},
    {"name": "cape", "bone": "hip", "attachment": "cape"},
    {"name": "rail", "bone": "root", "attachment": "rail"},
    {"name": "flip", "bone": "hand", "attachment": "flip", "folder": "limbs"},
    {"name": "empty", "bone": "root"}
  ],
  "ik": [{"name": "reach", "bones": ["arm", "hand"], "target": "target", "mix": 0.5, "softness": 2}],
  "transform": [{"name": "follow", "bones": ["tail"], "target": "hand", "mixRotate": 0.5, "mixX": 0.25}],
  "path": [{"name": "ride", "bones": ["tail"], "target": "rail", "position": 3, "spacing": 4, "mixRotate": 0.75}],
  "physics": [{"name": "sway", "bone": "tail", "rotate": 1, "mass": 2, "inertia": 0.5, "wind": 1.5}],
  "skins": [{"name": "default", "attachments": {
    "body": {"torso": {"width": 10, "height": 20}},
    "arm": {
      "arm-mesh": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                   "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4, "width": 10, "height": 10},
      "arm-other": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                    "vertices": [0, 0, 5, 0, 0, 5], "hull": 3, "width": 5, "height": 5}
    },
    "cape": {"cape": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "hull": 3,
                      "vertices": [1, 1, 0, 0, 1, 1, 2, 10, 0, 1, 2, 1, 0, 10, 0.5, 2, 0, 10, 0.5]}},
    "rail": {"rail": {"type": "path", "vertexCount": 3, "vertices": [0, 0, 10, 10, 20, 0], "lengths": [30]}},
    "flip": {"flip": {"width": 8, "height": 8, "sequence": {"count": 3, "start": 1, "digits": 2}}}
  }}],
  "events": {"step": {"int": 3, "float": 0.5, "string": "left", "audio": "step.wav", "volume": 0.75,
                      "balance": -0.5},
             "hit": {}},
  "sliders": [{"name": "lean", "animation": "lean", "min": -1, "max": 1, "default": 0.25, "mix": 0.5}],
  "animations": {
    "walk": {"bones": {"root": {"rotate": [{"time": 0, "value": 0}]}}},
    "lean": {"bones": {"hip": {"rotate": [{"time": 1, "value": 15}]}}}
  }
})";

inline SkeletonData keys_rig() {
    auto read = read_skeleton_json_text(kKeysRig, nullptr, 1);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
    return read.ok() ? std::move(*read) : SkeletonData{};
}

// The runtime instance rebuilt from the document and posed at the current time.
inline void rebuild(EditorApp& app) {
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
}

inline std::optional<size_t> animation_index(const SkeletonData& doc, std::string_view name) {
    for (size_t i = 0; i < doc.animations.size(); ++i)
        if (doc.animations[i]->name == name) return i;
    return std::nullopt;
}

// An editor on the rig in animate mode with "walk" selected, at time 0, nothing modified.
inline EditorApp rig_app() {
    EditorApp app;
    app.document = keys_rig();
    app.selected_animation = animation_index(app.document, "walk");
    app.animate_mode = true;
    rebuild(app);
    app.modified = false;
    return app;
}

// The timelines of one type in an animation, in order.
template <class T>
std::vector<const T*> timelines_of(const Animation& a) {
    std::vector<const T*> out;
    for (const Timeline& t : a.timelines)
        if (const T* x = t.get<T>()) out.push_back(x);
    return out;
}

// The index of the very timeline element in the animation, SIZE_MAX when it holds none.
inline size_t index_of(const Animation& a, const Timeline* element) {
    for (size_t i = 0; i < a.timelines.size(); ++i)
        if (&a.timelines[i] == element) return i;
    return SIZE_MAX;
}

inline const Animation& selected(const EditorApp& app) { return *app.document.animations[*app.selected_animation]; }

}  // namespace rw::test
