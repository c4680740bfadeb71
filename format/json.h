#pragma once
// The skeleton JSON format: document accessors and writing helpers, the reader and writer of a skeleton
// document, and the indented text form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"
#include "format/atlas.h"
#include "format/json_value.h"

namespace rw {

// Set by read_skeleton_json from the document's version text (3.x and older documents); the curve
// readers of the same read consult it.
extern thread_local bool LEGACY_JSON;

// Limits on JSON text; beyond them parse_json_text fails instead of exhausting the stack or memory.
inline constexpr size_t maxJsonTextBytes = size_t{256} << 20;
inline constexpr size_t maxJsonDepth = 512;
inline constexpr size_t maxJsonValues = size_t{32} << 20;

// Parses JSON text into a document value. Parse errors keep the library's text (LoadError Json).
Result<JsonValue, LoadError> parse_json_text(std::string_view text);

Result<SkeletonData, LoadError> read_skeleton_json(const JsonValue& document, const Atlas* atlas, float scale);
// parse_json_text, then read_skeleton_json.
Result<SkeletonData, LoadError> read_skeleton_json_text(std::string_view text, const Atlas* atlas, float scale);

JsonValue write_skeleton_json(const SkeletonData& skeleton);
// What keeps the document from being written as a file that reads again: a linked mesh whose parent no
// skin holds (the writers throw on it). None when there is nothing.
std::optional<std::string> unwritable_linked_mesh(const SkeletonData& skeleton);
// The document of write_skeleton_json as indented text.
std::string to_json_text(const SkeletonData& skeleton);
// Any document value as indented text: two blanks per level, members in byte order, no trailing newline.
// sizeHint, when known, spares the buffer its growth.
std::string print_json(const JsonValue& value, size_t sizeHint = 0);

// Reading accessors: a value that is not an object, a missing member or a member of another kind gives
// the fallback.
float json_f32(const JsonValue& value, std::string_view key, float default_);
uint64_t json_usize(const JsonValue& value, std::string_view key);
std::optional<std::string_view> json_str(const JsonValue& value, std::string_view key);
const std::vector<JsonValue>& json_array(const JsonValue& value, std::string_view key);
std::vector<std::string> json_string_list(const JsonValue& value, std::string_view key);
// A document number as a 32-bit float: a finite number beyond the float range takes the largest finite
// float of its sign, so that a value that loads is written back as a number and reads again the same.
float narrow_f32(double value);
// The number elements of an array (anything else gives an empty list); other elements are skipped.
std::vector<float> json_f32_list(const JsonValue& array);
std::vector<uint64_t> json_int_list(const JsonValue& array);
// The json_usize rule for one value (0 for a value that is not a number).
uint64_t json_usize_of(const JsonValue& number);

// Writing helpers: numbers rounded to four decimals (key times excepted), omitted within 0.000001 of
// their default.
void write_f32_key(JsonValue& object, std::string_view key, float value, float default_);
void write_color_key(JsonValue& object, std::string_view key, Color color, Color default_);
std::vector<JsonValue> f32_array_to_json(const std::vector<float>& values);
// One number rounded as write_f32_key rounds it, never omitted (null when not finite).
JsonValue rounded_f32_json(float value);
// A key time: omitted within 0.000001 of 0 like write_f32_key, else written so that it reads back to the
// same 32-bit float (four decimals wherever they do).
void write_time_key(JsonValue& object, std::string_view key, float time);
// The same number, never omitted (null when not finite).
JsonValue key_time_json(float time);
// "rrggbbaa" (or "rrggbb" without alpha) in lower-case hexadecimal.
std::string color_hex(Color color, bool alpha);

// "rrggbbaa" or "rrggbb" after any number of leading '#', either case.
std::optional<Color> parse_hex_color(std::string_view text);

}  // namespace rw
