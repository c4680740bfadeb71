#pragma once
// Animations baked by the runtime itself into Godot value tracks: bone transforms, slot colour and
// drawing order, attachment visibility, deformed vertices and image-sequence frames; event keys
// become a method track calling the scene root's script.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"

namespace rw {

// One exported region or mesh attachment: one Polygon2D node.
struct GodotPolygon {
    std::string entryName;  // its key in the skin
    std::string nodeName;   // unique within its slot
    std::string nodePath;   // "Slots/{slot node}/{node}"
    size_t slot = 0;
    std::shared_ptr<const Attachment> attachment;
    bool deformed = false;   // some animation deforms it
    bool sequenced = false;  // it has an image sequence
};

// One value track. Keys are reduced as they arrive: an interior key whose value text equals both
// neighbours' is dropped (the same keys as `reduce_keys` over the whole list would keep).
struct GodotTrack {
    std::string path;  // node path, ":" and the property
    std::vector<float> times;
    std::string text;           // the value texts joined by ", ", as the scene lists them
    std::vector<size_t> ends;   // end of value i in `text`
    uint8_t interp = 1;         // 0 nearest, 1 linear
    uint8_t update = 0;         // 0 continuous, 1 discrete
    bool lastRepeats = false;   // the newest key equals the key before it

    GodotTrack(std::string p, uint8_t i, uint8_t u) : path(std::move(p)), interp(i), update(u) {}
    size_t size() const { return times.size(); }
    std::string_view value(size_t i) const {
        const size_t begin = i ? ends[i - 1] + 2 : 0;
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void add(float time, std::string_view value);
    // Writing a key in place: `begin` opens it (the separator), the caller appends the value text
    // to `text`, and `commit` files it under the time.
    size_t begin() {
        const size_t start = text.size();
        if (!times.empty()) text += ", ";
        return start;
    }
    void commit(float time, size_t start);
};

struct GodotEventKey {
    float time = 0;
    std::string name;
    int32_t int_ = 0;
    float float_ = 0;
    std::string string;
};

struct BakedAnimation {
    std::string name;
    std::vector<GodotTrack> tracks;
    std::vector<GodotEventKey> events;
    float length = 0;
};

// The indices of the keys to keep: the first, the last and every key whose value differs from a neighbour's.
std::vector<size_t> reduce_keys(const std::vector<std::string>& values);

// round(d * fps) + 1 for d > 0, else 1, where d is the duration clamped at 0.
size_t godot_sample_count(float duration, float fps);

// The limits of a bake that the export checks before writing anything.
inline constexpr float kGodotMaxBakeSeconds = 3600;
inline constexpr size_t kGodotMaxSamples = 1000000;      // per animation
inline constexpr size_t kGodotMaxBakeKeys = 50000000;    // samples times tracks, per scene
// Fails with a message naming the animation when a bake would be too long or too large.
Status check_godot_bake_size(const SkeletonData& definition, float fps, size_t tracksPerSample);

void godot_bone_tracks(const std::vector<std::string>& bonePaths, std::vector<GodotTrack>& tracks);
void godot_slot_tracks(const std::vector<std::string>& slotNodeNames, std::vector<GodotTrack>& tracks);
void godot_attachment_tracks(const std::vector<GodotPolygon>& polygons, std::vector<GodotTrack>& tracks);

// `untextured` marks the pages the scene has no texture for (none when shorter); their sequence keys
// show no texture.
BakedAnimation bake_godot_animation(const std::shared_ptr<const SkeletonData>& definition, std::optional<size_t> skin,
                                    float fps, const std::vector<std::string>& bonePaths,
                                    const std::vector<std::string>& slotNodeNames,
                                    const std::vector<GodotPolygon>& polygons,
                                    const std::vector<std::array<float, 2>>& pageSizes, const Animation& animation,
                                    const std::vector<bool>& untextured = {});

// One text per event key: the method call dictionary of the method track.
std::vector<std::string> godot_event_keys(const std::vector<GodotEventKey>& events);

// The Animation sub-resource block, ended by an empty line; `id` is its resource id.
void append_godot_animation_block(std::string& out, const BakedAnimation& baked, std::string_view id, float fps,
                                  bool loop);

}  // namespace rw
