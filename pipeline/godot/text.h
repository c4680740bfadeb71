#pragma once
// The syntax of Godot's text resource format: numbers, strings, vectors, colours, packed arrays and
// node names. Every value of the Godot export is written through these.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/skeleton_data.h"

namespace rw {

// Plain decimal with at most six decimals, trailing zeros and point removed; |v| < 5e-7 is 0.
std::string godot_float_text(float v);
// Appends the same text without building a string.
void append_godot_float(std::string& out, float v);
// Backslash and double quote escaped; line feed, tab and carriage return as \n, \t, \r, other
// control characters as \u00XX, NUL dropped.
std::string godot_quote(std::string_view text);
void append_godot_quote(std::string& out, std::string_view text);
std::string godot_vector2(float x, float y);
void append_godot_vector2(std::string& out, float x, float y);
std::string godot_color(float r, float g, float b, float a);
void append_godot_color(std::string& out, float r, float g, float b, float a);
// x0, y0, x1, y1, ... as "PackedVector2Array(x0, y0, x1, y1)".
std::string godot_packed_vector2_array(std::span<const float> xy);
void append_godot_packed_vector2_array(std::string& out, std::span<const float> xy);
std::string godot_packed_int32_array(std::span<const uint16_t> indices);
void append_godot_uint(std::string& out, uint64_t v);
void append_godot_int(std::string& out, int64_t v);

// Each of " % . / : @ \ and every control character becomes "_"; everything else is kept.
std::string godot_name_chars(std::string_view text);
// A resource id part: ASCII letters and digits are kept, every other character becomes one "_".
std::string godot_id_chars(std::string_view text);
// godot_name_chars, "_" when empty.
std::string godot_node_name(std::string_view text);
// base, base_2, base_3 ...: the first not in `used`, which is then added to it.
std::string unique_node_name(const std::string& base, std::set<std::string>& used);
// The node names from the root bone down to the bone, joined by "/".
std::string godot_bone_path(const SkeletonData& definition, size_t bone, const std::vector<std::string>& boneNodeNames);

// One safe file-name component: path separators, control characters and the characters Windows
// forbids in names become "_"; an empty result, "." or ".." gives `fallback`.
std::string godot_file_component(std::string_view text, std::string_view fallback);

}  // namespace rw
