#include "pipeline/godot/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "pipeline/file_names.h"

namespace rw {

namespace {

// The slow, general path: exact decimal expansion of any float.
void append_float_to_chars(std::string& out, float v) {
    char buf[64];  // FLT_MAX has 39 integer digits
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    char* end = r.ptr;
    while (end > buf && end[-1] == '0') --end;
    while (end > buf && end[-1] == '.') --end;
    // A negative value that rounds to zero at six digits must not print as "-0".
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
        out += '0';
        return;
    }
    out.append(buf, end);
}

}  // namespace

void append_godot_float(std::string& out, float v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "inf" : "inf_neg";  // Godot's own spellings
        return;
    }
    if (std::fabs(v) < 5e-7f) {  // also turns -0 into 0
        out += '0';
        return;
    }
    // A float times 10^6 is exact in a double (24 + 20 significant bits), so rounding that product
    // to an integer gives the same digits as the exact expansion, ties to even as to_chars does.
    const double scaled = static_cast<double>(v) * 1e6;
    if (!(std::fabs(scaled) < 9.0e15)) {
        append_float_to_chars(out, v);
        return;
    }
    int64_t units = static_cast<int64_t>(std::nearbyint(scaled));
    if (units == 0) {
        out += '0';
        return;
    }
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = units < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
    uint64_t fraction = magnitude % 1000000;
    uint64_t whole = magnitude / 1000000;
    if (fraction) {
        int digits = 6;
        while (fraction % 10 == 0) fraction /= 10, --digits;
        for (int i = 0; i < digits; ++i) *--p = char('0' + fraction % 10), fraction /= 10;
        *--p = '.';
    }
    do *--p = char('0' + whole % 10), whole /= 10;
    while (whole);
    if (negative) *--p = '-';
    out.append(p, end);
}

std::string godot_float_text(float v) {
    std::string s;
    append_godot_float(s, v);
    return s;
}

void append_godot_quote(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto unicode_escape = [&](unsigned code) {
        out += "\\u00";
        out += hex[code >> 4];
        out += hex[code & 15];
    };
    out += '"';
    // A raw control character would break the line-based format or end the string early in Godot.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\0') continue;  // Godot strings cannot hold it
        else if (u < 0x20 || u == 0x7f) unicode_escape(u);
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        else if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            unicode_escape(static_cast<unsigned char>(text[++i]));
        else out += c;
    }
    out += '"';
}

std::string godot_quote(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    append_godot_quote(s, text);
    return s;
}

void append_godot_vector2(std::string& out, float x, float y) {
    out += "Vector2(";
    append_godot_float(out, x);
    out += ", ";
    append_godot_float(out, y);
    out += ')';
}

std::string godot_vector2(float x, float y) {
    std::string s;
    append_godot_vector2(s, x, y);
    return s;
}

void append_godot_color(std::string& out, float r, float g, float b, float a) {
    out += "Color(";
    append_godot_float(out, r);
    out += ", ";
    append_godot_float(out, g);
    out += ", ";
    append_godot_float(out, b);
    out += ", ";
    append_godot_float(out, a);
    out += ')';
}

std::string godot_color(float r, float g, float b, float a) {
    std::string s;
    append_godot_color(s, r, g, b, a);
    return s;
}

void append_godot_packed_vector2_array(std::string& out, std::span<const float> xy) {
    out += "PackedVector2Array(";
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i) out += ", ";
        append_godot_float(out, xy[i]);
        out += ", ";
        append_godot_float(out, xy[i + 1]);
    }
    out += ')';
}

std::string godot_packed_vector2_array(std::span<const float> xy) {
    std::string s;
    s.reserve(20 + xy.size() * 10);
    append_godot_packed_vector2_array(s, xy);
    return s;
}

void append_godot_uint(std::string& out, uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_godot_int(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string godot_packed_int32_array(std::span<const uint16_t> indices) {
    std::string s = "PackedInt32Array(";
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i) s += ", ";
        append_godot_uint(s, indices[i]);
    }
    s += ')';
    return s;
}

std::string godot_name_chars(std::string_view text) {
    // The replaced characters are ASCII, so replacing bytes keeps every other scalar value whole.
    // Control characters go too: Godot drops NUL from a name, which could make two names one.
    std::string s(text);
    for (char& c : s)
        switch (c) {
            case '"': case '%': case '.': case '/': case ':': case '@': case '\\': c = '_'; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
                break;
        }
    return s;
}

std::string godot_id_chars(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (std::isalnum(u) && u < 0x80) {
            s += static_cast<char>(u);
            continue;
        }
        s += '_';
        // One "_" per scalar value: skip the continuation bytes of a multi-byte sequence.
        if (u >= 0xc0)
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
    return s;
}

std::string godot_node_name(std::string_view text) {
    std::string s = godot_name_chars(text);
    if (s.empty()) s = "_";
    return s;
}

std::string unique_node_name(const std::string& base, std::set<std::string>& used) {
    std::string candidate = base;
    for (uint64_t counter = 2; used.contains(candidate); ++counter) {
        candidate = base;
        candidate += '_';
        append_godot_uint(candidate, counter);
    }
    used.insert(candidate);
    return candidate;
}

std::string godot_bone_path(const SkeletonData& definition, size_t bone, const std::vector<std::string>& boneNodeNames) {
    std::vector<size_t> chain;
    // A cycle in a corrupt definition must not loop forever: no chain is longer than the bone list.
    for (std::optional<size_t> b = bone; b && *b < definition.bones.size() && chain.size() <= definition.bones.size();
         b = definition.bones[*b].parent)
        chain.push_back(*b);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += *it < boneNodeNames.size() ? boneNodeNames[*it] : std::string("_");
    }
    return path;
}

std::string godot_file_component(std::string_view text, std::string_view fallback) {
    if (text.empty() || text == "." || text == "..") return std::string(fallback);
    return safe_file_component(text);
}

}  // namespace rw
