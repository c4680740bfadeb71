#pragma once
// Reader of .skel 3.8 binary skeletons. The file is converted into the JSON document value of the 3.8
// JSON format, so that the JSON reader builds the skeleton for both formats alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"
#include "format/atlas.h"
#include "format/json_value.h"
#include "format/memory_budget.h"

namespace rw {

template <class T>
using SkelResult = Result<T, LoadError>;

// Big-endian forward-only cursor over one .skel file.
struct SkelReader {
    std::vector<std::string> strings;  // the string table, filled once after the header
    std::span<const uint8_t> data;     // borrowed from the caller
    size_t position = 0;
    float scale = 1;
    // What the document built so far costs: every value read and every name copied into it. Once it
    // passes the limit the next read fails, so names repeated by index cannot fill the memory.
    MemoryBudget memory;

    SkelReader(std::span<const uint8_t> bytes, float scale_) : data(bytes), scale(scale_) {}

    // skel_name_at, with the copy the caller makes of it counted.
    const std::string& name_at(const std::vector<std::string>& names, int32_t index);

    size_t remaining() const { return data.size() - position; }

    SkelResult<uint8_t> read_byte();
    SkelResult<bool> read_bool();
    SkelResult<int32_t> read_int();
    SkelResult<float> read_float();        // times scale
    SkelResult<float> read_plain_float();  // the bits of read_int, unscaled
    SkelResult<int32_t> read_varint(bool optimize_positive);
    SkelResult<std::optional<std::string>> read_string();
    SkelResult<std::optional<std::string>> read_string_ref();
    SkelResult<std::string> read_color();  // 8 lower-case hex digits, bytes in file order
    // A count of 0 or less gives an empty list; the count is checked against the bytes left first.
    SkelResult<std::vector<float>> read_float_array(int64_t count, bool scaled);
    SkelResult<std::vector<uint16_t>> read_short_array();
};

// The names that later sections refer to by index, in file order.
struct SkelNames {
    std::vector<std::string> bones, slots, ik, transform, path, skins, events;
    std::vector<bool> event_audio;  // per event: whether it carries an audio path
};

// A negative index counts as 0; an index at or beyond the end gives the empty text.
const std::string& skel_name_at(const std::vector<std::string>& names, int32_t index);

// Varint count, then that many varint indices written as the names they select.
SkelResult<JsonValue> read_skel_name_list(SkelReader& reader, const std::vector<std::string>& names);
// Each element's text "name" member, else the empty text.
std::vector<std::string> collect_slot_names(const JsonValue& elements);
JsonValue f32_list_to_json(const std::vector<float>& values);
JsonValue u16_list_to_json(const std::vector<uint16_t>& values);
const std::string& default_skin_name();

// Section readers, in file order; each appends the names it defines.
SkelResult<JsonValue> read_skel_bones(SkelReader& reader, bool nonessential, SkelNames& names);
SkelResult<JsonValue> read_skel_slots(SkelReader& reader, SkelNames& names);
SkelResult<JsonValue> read_skel_ik(SkelReader& reader, SkelNames& names);
SkelResult<JsonValue> read_skel_transform(SkelReader& reader, SkelNames& names);
SkelResult<JsonValue> read_skel_path(SkelReader& reader, SkelNames& names);
SkelResult<JsonValue> read_skel_events(SkelReader& reader, SkelNames& names);

// The default skin gives nothing when its slot count is 0 or less.
SkelResult<std::optional<JsonValue>> read_skel_skin(SkelReader& reader, bool default_, bool nonessential,
                                                    const SkelNames& names);
// read_skel_attachment is declared in skel_binary_detail.h (its result holds a JsonValue by value).
SkelResult<JsonValue> read_skel_vertices(SkelReader& reader, int32_t vertex_count);

SkelResult<JsonValue> read_skel_animation(SkelReader& reader, const SkelNames& names);
// Adds the curve that follows a frame to that frame's object.
SkelResult<bool> read_skel_curve(SkelReader& reader, JsonValue& frame);

// The whole file as a document, every scaled value multiplied by scale.
SkelResult<JsonValue> read_skel_binary(std::span<const uint8_t> bytes, float scale);
// The document that the JSON reader receives: read at scale 1, clipping end slot indices replaced by the
// slot names (the JSON format names the slot, the binary one gives its index).
SkelResult<JsonValue> read_skel_document(std::span<const uint8_t> bytes);
// The clipping end fix-up of read_skel_document, on a document already read.
void resolve_skel_clipping_ends(JsonValue& document);
// A .skel file as a skeleton: read_skel_document, then the JSON reader with the atlas and the caller's
// scale, so that scaling happens once, there.
Result<SkeletonData, LoadError> load_skel(std::span<const uint8_t> bytes, const Atlas* atlas, float scale);

}  // namespace rw
