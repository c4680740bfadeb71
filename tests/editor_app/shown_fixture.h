#pragma once
// What the runtime shows of a document: per skin, in the setup pose and in every animation at the given
// times, every attachment a slot can show there, posed, with its sequence frame and world positions.
// Two documents that show the same compare equal whatever their lists hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/skeleton.h"
#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "tests/format/pose_probe.h"

namespace rw::test {

struct ShownItem {
    std::string label;  // skin, animation, time, slot, entry → the attachment shown and its frame
    std::vector<float> world;
};

inline std::vector<float> shown_world(const Skeleton& skeleton, size_t slot) {
    const Slot& s = skeleton.slots[slot];
    std::vector<float> out;
    if (!s.attachment) return out;
    if (const VertexData* v = s.attachment->vertex_data()) {
        out.resize(v->world_length());
        compute_world_vertices(*v, skeleton, slot, 0, out.size(), out, 0, 2);
    } else if (const auto* r = s.attachment->get<RegionAttachment>()) {
        const Bone& b = skeleton.bones[s.data.bone];
        for (size_t i = 0; i < 8; i += 2) {
            out.push_back(b.a * r->offsets[i] + b.b * r->offsets[i + 1] + b.worldX);
            out.push_back(b.c * r->offsets[i] + b.d * r->offsets[i + 1] + b.worldY);
        }
    }
    return out;
}

inline std::optional<size_t> shown_frame(const Slot& s) {
    const std::optional<Sequence>* sequence = nullptr;
    if (!s.attachment) return std::nullopt;
    if (const auto* r = s.attachment->get<RegionAttachment>()) sequence = &r->sequence;
    if (const auto* m = s.attachment->get<MeshAttachment>()) sequence = &m->sequence;
    if (!sequence || !*sequence) return std::nullopt;
    return (*sequence)->frame_for(s.sequenceIndex);
}

inline std::vector<ShownItem> shown(const SkeletonData& d, const std::vector<float>& times) {
    std::vector<ShownItem> out;
    const auto data = std::make_shared<const SkeletonData>(d);
    // A file lists skins and animations in its own order: visit them by name.
    const auto by_name = [](const auto& list, auto&& name) {
        std::vector<size_t> order(list.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return name(list[a]) < name(list[b]); });
        return order;
    };
    const auto animations = by_name(d.animations, [](const auto& a) { return a->name; });
    for (size_t k : by_name(d.skins, [](const Skin& s) { return s.name; })) {
        Skeleton skeleton(data);
        skeleton.set_skin(k);
        for (size_t slot = 0; slot < d.slots.size(); ++slot) {
            std::set<std::string> names;
            for (const Skin* skin : {&d.skins[k], d.defaultSkin ? &d.skins[*d.defaultSkin] : nullptr})
                if (skin)
                    for (const auto& [key, a] : skin->attachments)
                        if (key.slot == slot) names.insert(key.name);
            for (const std::string& name : names) {
                for (size_t n = 0; n <= d.animations.size(); ++n) {
                    const Animation* animation = n ? d.animations[animations[n - 1]].get() : nullptr;
                    for (float t : animation ? times : std::vector<float>{0}) {
                        skeleton.set_to_setup_pose();
                        Slot::set_attachment(skeleton.slots[slot], skeleton.get_attachment(slot, name));
                        if (animation)
                            for (const Timeline& timeline : animation->timelines)
                                timeline.apply(skeleton, t, t, nullptr, 1, PoseBlend::Setup, MixDirection::In);
                        skeleton.update_world_transform(PhysicsMode::Pose);
                        const Slot& s = skeleton.slots[slot];
                        const auto frame = shown_frame(s);
                        out.push_back({d.skins[k].name + " " + (animation ? animation->name : "setup") + " " +
                                           std::to_string(t) + " " + d.slots[slot].name + "/" + name + " → " +
                                           (s.attachment ? s.attachment->name() : "-") + " frame " +
                                           (frame ? std::to_string(*frame) : "-"),
                                       shown_world(skeleton, slot)});
                    }
                }
            }
        }
    }
    return out;
}

// Empty when both show the same (positions within the tolerance), else the first items that differ.
inline std::string shown_difference(const std::vector<ShownItem>& a, const std::vector<ShownItem>& b,
                                    float tolerance = 2e-3f) {
    std::string out;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && out.size() < 2000; ++i) {
        if (i >= a.size() || i >= b.size()) return out + "item counts " + std::to_string(a.size()) + " and " +
                                                   std::to_string(b.size()) + "\n";
        bool same = a[i].label == b[i].label && a[i].world.size() == b[i].world.size();
        for (size_t j = 0; same && j < a[i].world.size(); ++j)
            same = std::fabs(a[i].world[j] - b[i].world[j]) <= tolerance;
        if (same) continue;
        out += a[i].label + " | " + b[i].label + ":";
        for (size_t j = 0; j < a[i].world.size() && j < b[i].world.size(); ++j)
            if (std::fabs(a[i].world[j] - b[i].world[j]) > tolerance)
                out += " [" + std::to_string(j) + "] " + std::to_string(a[i].world[j]) + " vs " +
                       std::to_string(b[i].world[j]);
        out += "\n";
    }
    return out;
}

// The document read back from its JSON text and from its .rwt bytes; an error text when either fails.
struct Reloaded {
    std::optional<SkeletonData> json, rwt;
    std::string error;
};

inline Reloaded reload(const SkeletonData& d) {
    Reloaded r;
    auto json = read_skeleton_json_text(to_json_text(d), nullptr, 1.0f);
    if (json) r.json = std::move(*json);
    else r.error += "json: " + json.error().message + "\n";
    const std::vector<uint8_t> bytes = write_rwt_skeleton(d, true);
    auto rwt = read_rwt_skeleton(bytes, nullptr, 1.0f);
    if (rwt) r.rwt = std::move(*rwt);
    else r.error += "rwt: " + rwt.error().message + "\n";
    return r;
}

// What the document shows equals what its JSON and its .rwt reopen show: every attachment a slot can show
// at the given times, and the pose every animation keys at its own key times (bones, draw order, colours,
// keyed attachments).
inline void expect_reopens_as_shown(const SkeletonData& d, const std::vector<float>& times, float tolerance = 2e-3f) {
    const Reloaded r = reload(d);
    ASSERT_EQ(r.error, "");
    const auto now = shown(d, times);
    EXPECT_EQ(shown_difference(now, shown(*r.json, times), tolerance), "") << "after a JSON reload";
    EXPECT_EQ(shown_difference(now, shown(*r.rwt, times), tolerance), "") << "after a .rwt reload";
    EXPECT_EQ(first_pose_difference(d, *r.json), "") << "keyed pose after a JSON reload";
    EXPECT_EQ(first_pose_difference(d, *r.rwt), "") << "keyed pose after a .rwt reload";
}

}  // namespace rw::test
