#pragma once
// The "animations" section of a skeleton document: curves and frame lists, and the readers and writers of
// each timeline group, shared by format/json_animations.cpp, json_curves.cpp, json_deform.cpp and
// json_draw_order.cpp.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/json_sections.h"

namespace rw {

// Deform vertex lists and draw-order lists are the keys whose memory is not bounded by the text: a
// short frame can stand for a whole mesh or every slot. All of a document's together stay below this.
inline constexpr uint64_t maxDocumentKeyValues = uint64_t{1} << 25;

using JsonArray = std::vector<JsonValue>;

// The member of an object, none for a missing member or a value that is not an object.
const JsonValue* json_member(const JsonValue& value, std::string_view key);
// The member's elements when it is an array, else none (an empty list).
const JsonArray& json_elements(const JsonValue* value);

// One value channel of a numeric frame: its member, the value when that is missing or not a number,
// and the factor applied to both.
struct FrameKey {
    std::string_view key;
    float default_;
    float scale;
};

// One frame object as a short list of members. The frame writers fill it; the document writer makes it an
// object and the text printer prints it straight away, so both follow the same frame rules.
struct FrameMember {
    enum class Kind : uint8_t { Number, Null, Text, Points, Bool };
    std::string_view key;
    Kind kind = Kind::Null;
    uint8_t textSize = 0;
    char text[8] = {};  // colour texts and "stepped"
    double number = 0;
    size_t first = 0, count = 0;  // Points: a range of points
};

struct FrameMembers {
    std::vector<FrameMember> list;
    std::vector<double> points;  // rounded, non-finite ones stand for null

    void clear() {
        list.clear();
        points.clear();
    }
    // The rule of write_f32_key.
    void f32(std::string_view key, float value, float default_);
    // Rounded as rounded_f32_json rounds, never omitted.
    void rounded(std::string_view key, float value);
    // The rule of write_time_key.
    void time(std::string_view key, float value);
    void text(std::string_view key, std::string_view value);  // at most 8 bytes
    void boolean(std::string_view key, bool value);
    // Points of the key: each value rounded, added by add_point after this.
    void begin_points(std::string_view key);
    void add_point(float value);
};

// The frame list of one numeric timeline: value channels under keys, colour texts, or IK frames.
struct FrameSource {
    enum class Kind : uint8_t { Value, Color, Ik };
    Kind kind = Kind::Value;
    const CurveTimeline* curves = nullptr;
    std::span<const char* const> keys;  // Value
    size_t lightChannels = 4;           // Color
    bool withDark = false;              // Color
    const std::vector<IkFrame>* flags = nullptr;  // Ik
};
size_t frame_count(const FrameSource& source);
void fill_frame(const FrameSource& source, size_t k, FrameMembers& out);
JsonValue frame_json(const FrameMembers& members);
JsonValue frames_json(const FrameSource& source);

// Frame lists left for the printer: to_json_text's document holds a binary value whose subtype indexes
// this list where the frames would be, sparing the tree their many small objects.
struct DeferredFrames {
    std::vector<FrameSource> lists;
};

// The curves from a frame with `values` to the next with `next` (channels curves into out).
void read_curve_json(const JsonValue& frame, size_t channels, std::span<const float> values,
                     std::span<const float> next, float t1, float t2, std::span<Curve> out);
void write_curve_json(JsonValue& frame, const CurveTimeline& timeline, size_t k);
JsonValue curve_points_json(const CurveTimeline& timeline, size_t k);
// A one-channel curve whose control values are fractions (deform frames).
void write_fraction_curve_json(JsonValue& frame, const Curve& curve);

// Frames in time order, a frame within 0.000001 s of an earlier one replacing it, as
// CurveTimeline::set_frame would leave them. When source is given it receives, per stored frame, the
// index of the document element that frame holds.
CurveTimeline read_value_frames_json(const JsonArray& frames, std::span<const FrameKey> keys,
                                     std::vector<size_t>* source = nullptr);
JsonValue write_value_frames_json(const CurveTimeline& timeline, std::span<const char* const> keys);
// "color" / "light" texts (3 or 4 channels), plus three dark channels from "dark" when withDark.
CurveTimeline read_color_frames_json(const JsonArray& frames, std::string_view lightKey, size_t lightChannels,
                                     bool withDark);
JsonValue write_color_frames_json(const CurveTimeline& timeline, size_t lightChannels, bool withDark);
std::vector<float> read_frame_times_json(const JsonArray& frames);

// Positions of the frames in ascending time, equal times in document order; empty when they already are.
std::vector<size_t> time_order(const std::vector<float>& times);
template <class List>
void apply_order(List& list, const std::vector<size_t>& order) {
    if (order.empty() || list.size() != order.size()) return;
    List sorted;
    sorted.reserve(list.size());
    for (size_t i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

// The member names the writer gives the timelines of bones, slot colours and path constraints.
const char* bone_timeline_name(TimelineKind kind);
const char* color_timeline_name(TimelineKind kind);
const char* path_timeline_name(TimelineKind kind);

std::optional<SequenceMode> parse_sequence_mode(std::string_view text);
const char* sequence_mode_text(SequenceMode mode);
std::optional<PhysicsProperty> parse_physics_property(std::string_view text);
const char* physics_property_text(PhysicsProperty property);

// What the animation readers look names up in, built once per document.
struct AnimationReadContext {
    const SkeletonData& data;
    const NameIndex& bones;
    const NameIndex& slots;
    float scale;
    NameIndex ik, transform, path, physics, sliders, skins, events;
    uint64_t keyValues = 0;  // counted against maxDocumentKeyValues

    AnimationReadContext(const SkeletonData& d, const NameIndex& b, const NameIndex& s, float sc);
    // False once the document's deform and draw-order lists would pass the bound.
    bool spend(uint64_t values);
};

using AnimationStatus = std::optional<std::string>;  // a failure text, or none

Result<Animation, std::string> read_animations_json(AnimationReadContext& ctx, const std::string& name,
                                                   const JsonValue& value);
AnimationStatus read_attachment_timelines_json(AnimationReadContext& ctx, const JsonValue& animation,
                                               std::vector<Timeline>& out);
AnimationStatus read_draw_order_json(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out);
AnimationStatus read_draw_order_folders_json(AnimationReadContext& ctx, const JsonValue& animation,
                                             std::vector<Timeline>& out);
AnimationStatus read_event_timeline_json(AnimationReadContext& ctx, const JsonValue& animation,
                                         std::vector<Timeline>& out);
Result<std::vector<size_t>, std::string> read_draw_order_list_json(const JsonValue& array, const NameIndex& slots);
std::vector<size_t> read_folder_order_json(const JsonValue& array, const NameIndex& slots);

// Where the writer finds the skin and entry key of a deform or sequence timeline's attachment; the
// index of every skin's entries by slot is built on the first such timeline of a document.
class AttachmentPlaces {
public:
    explicit AttachmentPlaces(const SkeletonData& skeleton) : skeleton_(skeleton) {}
    struct Place {
        std::string_view skin, key;  // skin as written ("default" for the default skin)
    };
    // Every entry of the slot that holds the timeline's attachment itself, skins in list order and keys
    // in byte order: a shared attachment (merged skins) keeps its keys in each skin. When no entry holds
    // it (the skin holds an edited copy), the entries holding the best stand-in: for a deform timeline an
    // attachment of the same deform key, preferring the same name and then the same deform length (names
    // alone say nothing for paths, boxes and clippings in several skins); for a sequence timeline one of
    // the same name or deform key. Empty for an orphaned timeline.
    std::vector<Place> find(size_t slot, const Attachment& attachment, const DeformTimeline* deform);

private:
    struct Candidate {
        size_t skin;
        std::string_view key;
        const Attachment* attachment;
    };
    void build();
    const SkeletonData& skeleton_;
    std::unordered_map<size_t, std::vector<Candidate>> slots_;
    bool built_ = false;
};

struct AnimationWriteContext {
    const SkeletonData& skeleton;
    AttachmentPlaces places;
    DeferredFrames* deferred;  // none: frames are written into the document
    AnimationWriteContext(const SkeletonData& s, DeferredFrames* d) : skeleton(s), places(s), deferred(d) {}
};

// frames_json of the source, or its placeholder when the context defers frames.
JsonValue write_frames_json(AnimationWriteContext& ctx, const FrameSource& source);

JsonValue write_animations_json(AnimationWriteContext& ctx, const Animation& animation);
// Adds a deform or sequence timeline under "attachments"; an orphaned one (no skin holds its attachment)
// is left out, as the reader would refuse it.
void write_attachment_timeline_json(AnimationWriteContext& ctx, const Timeline& timeline, JsonValue& attachments);
JsonValue write_deform_frames_json(const DeformTimeline& timeline, std::span<const float> setup);
JsonValue write_sequence_frames_json(const SequenceTimeline& timeline);
JsonValue write_draw_order_frames_json(const DrawOrderTimeline& timeline, const std::vector<SlotData>& slots);
JsonValue write_draw_order_folder_frames_json(const DrawOrderFolderTimeline& timeline,
                                              const std::vector<SlotData>& slots);
JsonValue write_event_frames_json(const EventTimeline& timeline, const std::vector<EventData>& events);

}  // namespace rw
