#pragma once
// The section readers and writers of a skeleton document, shared by the format/json_*.cpp files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/atlas_binding.h"
#include "format/json.h"

namespace rw {

// Upper bounds on document values the runtime would otherwise index or allocate by.
inline constexpr uint64_t maxVertexCount = 65536;
inline constexpr int64_t maxSequenceFrames = 100000;
inline constexpr uint64_t maxDocumentSequenceFrames = 1000000;  // all sequences of a document together
inline constexpr int32_t maxSequenceDigits = 64;
inline constexpr float maxPhysicsFps = 10000;

// A linked mesh waiting for every skin to be read before it takes its parent's geometry.
struct PendingLinkedMesh {
    std::string key;   // entry key of the linked mesh in its skin
    std::string skin;  // name of the skin it was read into
    size_t skinIndex = 0;
    std::string parent;
    std::optional<std::string> parentSkin;
    size_t slot = 0, parentSlot = 0;
    bool timelines = true;
};

// First index of each name, so lookups do not walk the lists.
class NameIndex {
public:
    template <class List>
    void build(const List& list) {
        map_.clear();
        map_.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) map_.try_emplace(list[i].name, i);
    }
    void reserve(size_t n) { map_.reserve(n); }
    void add(const std::string& name, size_t index) { map_.try_emplace(name, index); }
    std::optional<size_t> find(std::string_view name) const {
        auto it = map_.find(name);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> map_;
};

struct JsonReadContext {
    SkeletonData& data;
    const Atlas* atlas;
    float scale;
    NameIndex bones, slots;
    std::vector<PendingLinkedMesh> pending;
    uint64_t sequenceFrames = 0;
    std::optional<RegionIndex> regions;  // the atlas by name (first region wins), built at its first use

    // The atlas' first region of that name, none without an atlas.
    const AtlasRegion* find_region(std::string_view name);
    // Sequence::resolve_regions against the atlas.
    void resolve_regions(Sequence& sequence, std::string_view path);
};

// Member readers shared by the sections: a member of another kind gives the default.
bool json_bool(const JsonValue& value, std::string_view key, bool default_);
Color json_color(const JsonValue& value, std::string_view key, Color default_);
std::optional<std::string> json_opt_text(const JsonValue& value, std::string_view key);
// "order" as a signed 32-bit value.
int32_t json_i32(const JsonValue& value, std::string_view key, int32_t default_);

std::optional<TransformProperty> parse_transform_property(std::string_view text);
const char* transform_property_text(TransformProperty property);
// A property text of the member, Rotate for anything else.
TransformProperty json_property(const JsonValue& value, std::string_view key);

// Success of a section, or its failure.
using JsonStatus = Result<void, LoadError>;
inline JsonStatus skeleton_failure(std::string text) { return JsonStatus::failure(LoadError::skeleton(std::move(text))); }

JsonStatus read_constraints_json(const JsonValue& root, JsonReadContext& ctx);
JsonStatus read_skins_json(const JsonValue& root, JsonReadContext& ctx);
JsonStatus resolve_linked_meshes(JsonReadContext& ctx);
void read_events_json(const JsonValue& root, SkeletonData& data);
void read_sliders_json(const JsonValue& root, JsonReadContext& ctx);
// Every member of "animations", in the byte order of the names.
JsonStatus read_animations_section_json(const JsonValue& root, JsonReadContext& ctx);

// An attachment, none (a type that names no kind), or the failure.
Result<std::optional<Attachment>, LoadError> read_attachment_json(JsonReadContext& ctx, const JsonValue& value,
                                                                  const std::string& key, size_t slot,
                                                                  const std::string& skinName, size_t skinIndex);
Result<VertexData, LoadError> read_vertices_json(size_t boneCount, const JsonValue& value, uint64_t vertexCount,
                                                 float scale);
// A sequence with more frames or digits than the bounds above is a failure.
// frameBudget counts the frames of the document so far.
Result<std::optional<Sequence>, LoadError> read_sequence_json(const JsonValue& value, const std::string& name,
                                                             uint64_t& frameBudget);

// Where a linked mesh's parent lives, as the writer names it.
struct ParentLocation {
    std::string skin;  // empty: the default skin
    std::optional<std::string> slot;  // none: the linked mesh's own slot
    std::string key;
};

JsonValue write_bone_json(const SkeletonData& skeleton, const BoneData& bone);
JsonValue write_slot_json(const SkeletonData& skeleton, const SlotData& slot);
void write_constraints_json(const SkeletonData& skeleton, JsonValue& root);
JsonValue write_skins_json(const SkeletonData& skeleton);
JsonValue write_skin_json(const SkeletonData& skeleton, size_t skin);
void write_events_json(const SkeletonData& skeleton, JsonValue& root);
JsonValue write_slider_json(const SkeletonData& skeleton, const SliderData& slider);
JsonValue write_attachment_json(const SkeletonData& skeleton, const Attachment& attachment, std::string_view key,
                                const ParentLocation* parent);
void write_vertices_json(JsonValue& object, const VertexData& vertices);
struct DeferredFrames;
// "animations": one object per animation, also when there are none. With deferred, numeric frame lists
// are left to the printer.
void write_animations_section_json(const SkeletonData& skeleton, JsonValue& root, DeferredFrames* deferred = nullptr);
JsonValue write_skeleton_document(const SkeletonData& skeleton, DeferredFrames* deferred);

// The rounding and omission rule of write_f32_key.
double round4(float value);
// A key time as a document number: its four-decimal form when that reads back to the same 32-bit
// float, else the shortest digits that do. Four decimals would move a key like 8/30 s off its frame.
double key_time_number(float time);
bool f32_kept(float value, float default_);

// The name of list[index], empty when the index is out of range (the writer never fails).
template <class List>
const std::string& name_at(const List& list, size_t index) {
    static const std::string none;
    return index < list.size() ? list[index].name : none;
}

}  // namespace rw
