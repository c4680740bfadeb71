/*
 * Poses two skeletons side by side and reports the first visible difference as text.
 * first_pose_difference pairs skins and animations by name, then samples each pair at the key
 * times of the first document's animation. pose_sample flattens one pose into a list of floats and
 * a string of attachment names, which are compared position by position. One skeleton per document
 * is reused for all samples, so each sample has to start by resetting it.
 */
#pragma once
// What the runtime shows of a document, compared between two documents: for every skin and animation, at
// every key time, the bones' world transforms and, in draw order, every slot's attachment, colour, sequence
// frame and world vertices.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton.h"
#include "core/skeleton_data.h"

namespace rw::test {

// The meaning of a position in values depends on which slots hold what, so two samples are
// comparable only when their names and value counts agree.
struct PoseSample {
    std::vector<float> values;
    std::string names;  // attachment names in draw order
};

inline std::vector<float> key_times_of(const Animation& animation) {
    std::vector<float> times;
    for (const Timeline& t : animation.timelines)
        for (float time : t.frames())
            if (std::isfinite(time)) times.push_back(time);
    // Only finite times get here; a NaN would break the ordering that sort needs. Sorting must
    // come before unique, which drops only neighbouring duplicates: 0.5, 0, 0.5 becomes 0, 0.5.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

inline PoseSample pose_sample(Skeleton& skeleton, std::optional<size_t> skin, const Animation& animation, float time) {
    skeleton.set_skin(skin);
    // Clears what the previous sample's timelines left on the shared skeleton.
    skeleton.set_to_setup_pose();
    // Filled by the timelines but not part of the sample.
    std::vector<Event> events;
    for (const Timeline& t : animation.timelines)
        t.apply(skeleton, time, time, &events, 1, PoseBlend::Setup, MixDirection::In);
    skeleton.update_world_transform(PhysicsMode::None);
    PoseSample out;
    for (const Bone& b : skeleton.bones) out.values.insert(out.values.end(), {b.a, b.b, b.c, b.d, b.worldX, b.worldY});
    std::vector<float> world;
    for (size_t slotIndex : skeleton.drawOrder) {
        const Slot& slot = skeleton.slots[slotIndex];
        // The slot index is stored too, so a changed draw order shows even between slots whose
        // attachments share a name.
        out.values.insert(out.values.end(), {static_cast<float>(slotIndex), slot.color.r, slot.color.g, slot.color.b,
                                             slot.color.a, static_cast<float>(slot.sequenceIndex)});
        if (slot.dark) out.values.insert(out.values.end(), {slot.dark->r, slot.dark->g, slot.dark->b});
        // An empty slot still adds "-", which keeps later names at their place, as in
        // "body,-,arm,".
        out.names += (slot.attachment ? slot.attachment->name() : std::string("-")) + ",";
        if (!slot.attachment) continue;
        if (const VertexData* v = slot.attachment->vertex_data()) {
            world.assign(v->world_length(), 0.0f);
            compute_world_vertices(*v, skeleton, slotIndex, 0, world.size(), world, 0, 2);
            out.values.insert(out.values.end(), world.begin(), world.end());
        } else if (const auto* region = slot.attachment->get<RegionAttachment>()) {
            const Bone& b = skeleton.bones[slot.data.bone];
            // Offsets are x, y pairs in the space of the slot's bone. With a=0, b=-1, c=1, d=0 and
            // the bone at (10, 5), the corner (2, 0) lands at (10, 7).
            for (size_t i = 0; i + 1 < region->offsets.size(); i += 2) {
                const float x = region->offsets[i], y = region->offsets[i + 1];
                out.values.push_back(b.a * x + b.b * y + b.worldX);
                out.values.push_back(b.c * x + b.d * y + b.worldY);
            }
        }
    }
    return out;
}

// The name a skin is written and read back under.
inline std::string written_skin_name(const SkeletonData& data, size_t skin) {
    return data.defaultSkin == skin ? std::string("default") : data.skins[skin].name;
}

// The first place where the two documents show something else (beyond the rounding of written numbers),
// empty when they show the same everywhere. Skins and animations are matched by name.
inline std::string first_pose_difference(const SkeletonData& a, const SkeletonData& b, float tolerance = 0.01f) {
    if (a.skins.size() != b.skins.size()) return "skin counts differ";
    if (a.animations.size() != b.animations.size()) return "animation counts differ";
    Skeleton sa(std::make_shared<const SkeletonData>(a));
    Skeleton sb(std::make_shared<const SkeletonData>(b));
    std::vector<std::optional<size_t>> skinsA, skinsB;
    for (size_t i = 0; i < a.skins.size(); ++i) {
        std::optional<size_t> match;
        for (size_t j = 0; j < b.skins.size() && !match; ++j)
            if (written_skin_name(b, j) == written_skin_name(a, i)) match = j;
        if (!match) return "skin " + a.skins[i].name + " is missing";
        skinsA.push_back(i);
        skinsB.push_back(match);
    }
    // Without skins, one pass with no skin set still samples the animations.
    if (a.skins.empty()) skinsA = skinsB = {std::nullopt};
    for (const auto& animation : a.animations) {
        const Animation* other = nullptr;
        for (const auto& o : b.animations)
            if (o->name == animation->name && !other) other = o.get();
        if (!other) return "animation " + animation->name + " is missing";
        std::vector<float> times = key_times_of(*animation);
        // An animation without usable keys is still compared once, at time 0.
        if (times.empty()) times.push_back(0);
        for (size_t s = 0; s < skinsA.size(); ++s) {
            for (float time : times) {
                const PoseSample x = pose_sample(sa, skinsA[s], *animation, time);
                const PoseSample y = pose_sample(sb, skinsB[s], *other, time);
                const std::string where = "animation " + animation->name + ", skin " +
                                          (skinsA[s] ? written_skin_name(a, *skinsA[s]) : "none") + ", time " +
                                          std::to_string(time) + ": ";
                if (x.names != y.names) return where + "attachments " + x.names + " vs " + y.names;
                if (x.values.size() != y.values.size()) return where + "value counts differ";
                for (size_t i = 0; i < x.values.size(); ++i) {
                    const float p = x.values[i], q = y.values[i];
                    // Equal infinities must be accepted here, since their difference below would
                    // be NaN.
                    if (p == q || (std::isnan(p) && std::isnan(q))) continue;
                    // The tolerance is absolute up to a magnitude of 1 and relative above it: by
                    // default 0.5 may differ by 0.01 and 200 by 2. The negated test also reports a
                    // NaN on one side only, because any comparison with NaN is false.
                    if (!(std::fabs(p - q) <= tolerance * std::max(1.0f, std::fabs(p))))
                        return where + "value " + std::to_string(i) + ": " + std::to_string(p) + " vs " +
                               std::to_string(q);
                }
            }
        }
    }
    return {};
}

}  // namespace rw::test
