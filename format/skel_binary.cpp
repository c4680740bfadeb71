/*
 * Turns the bytes of a .skel file into a JSON document tree, and that tree into a skeleton. One
 * SkelReader walks forward through the bytes, and since no section is found by offset, the
 * sections must be read in exactly the file's order. Strings and names gathered on the way are
 * kept by position, because later sections refer to them by index. Reads charge the reader's
 * memory budget, and the first failure ends the load with its error. Clipping ends are resolved
 * once the whole tree exists, just before the JSON reader takes over.
 */
#include "format/skel_binary.h"

#include <bit>
#include <cstring>
#include <new>

#include "format/json.h"
#include "format/skel_binary_detail.h"

namespace rw {

using namespace skel;

namespace {

constexpr const char* end_of_data = "unexpected end of .skel";
// Each number or flag read becomes about one value of the document.
constexpr size_t read_cost = 64;

void append_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Invalid sequences become U+FFFD, one per maximal invalid subpart, so the text is always valid UTF-8.
std::string decode_utf8_lossy(const uint8_t* s, size_t n) {
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint8_t b = s[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte fixes the length and the range of the second byte. E0 and F0 raise the
        // lower bound to shut out overlong forms, ED lowers the upper one to shut out surrogates,
        // and F4 stops at U+10FFFF. Stray continuation bytes, C0, C1 and F5 upwards start nothing
        // valid.
        size_t len;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b == 0xE0) len = 3, lo = 0xA0;
        else if (b == 0xED) len = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF) len = 3;
        else if (b == 0xF0) len = 4, lo = 0x90;
        else if (b == 0xF4) len = 4, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3) len = 4;
        else {
            append_replacement(out);
            ++i;
            continue;
        }
        // j counts the bytes accepted so far and is at least 1, so the outer loop always advances.
        // For E2 82 41 it stops at 2: one replacement stands for E2 82, and 41 is then read afresh
        // as "A".
        size_t j = 1;
        for (; j < len; ++j) {
            if (i + j >= n) break;
            uint8_t c = s[i + j];
            uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (c < l || c > h) break;
        }
        if (j == len) out.append(reinterpret_cast<const char*>(s + i), len);
        else append_replacement(out);
        i += j;
    }
    return out;
}

}  // namespace

SkelResult<uint8_t> SkelReader::read_byte() {
    if (!memory.spend(read_cost)) return fail(document_memory_message());
    if (position >= data.size()) return fail(end_of_data);
    return data[position++];
}

// Any non-zero byte counts as true, not just 1.
SkelResult<bool> SkelReader::read_bool() {
    SKEL_TRY(uint8_t b, read_byte());
    return b != 0;
}

// The cursor moves only after the length check, so a read that runs out of data consumes nothing.
// The bytes are joined as unsigned values to keep the shift into the top bit well defined: 00 00
// 01 02 gives 258.
SkelResult<int32_t> SkelReader::read_int() {
    if (!memory.spend(read_cost)) return fail(document_memory_message());
    if (remaining() < 4) return fail(end_of_data);
    const uint8_t* p = data.data() + position;
    position += 4;
    uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return static_cast<int32_t>(v);
}

SkelResult<float> SkelReader::read_plain_float() {
    SKEL_TRY(int32_t bits, read_int());
    return std::bit_cast<float>(bits);
}

SkelResult<float> SkelReader::read_float() {
    SKEL_TRY(float f, read_plain_float());
    return f * scale;
}

// Seven bits per byte, lowest group first, with the high bit saying that another byte follows: AC
// 02 is 44 + (2 << 7) = 300. Without optimize_positive the value is zigzag coded, so 3 becomes -2
// and 4 becomes 2. With it, a fifth byte can still set the top bit and give a negative result,
// which is why callers test counts for 0 or less.
SkelResult<int32_t> SkelReader::read_varint(bool optimize_positive) {
    SKEL_TRY(uint8_t b, read_byte());
    uint32_t v = b & 0x7Fu;
    for (int shift = 7; (b & 0x80) && shift <= 21; shift += 7) {
        SKEL_TRY(b, read_byte());
        v |= uint32_t(b & 0x7Fu) << shift;
    }
    if (b & 0x80) {
        // The fifth byte ends the varint whatever its high bit; only its low four bits survive.
        SKEL_TRY(b, read_byte());
        v |= uint32_t(b) << 28;
    }
    if (!optimize_positive) v = (v >> 1) ^ (0u - (v & 1u));
    return static_cast<int32_t>(v);
}

// The stored number is the byte length plus one: 0 means no string, 1 an empty string and 4 three
// bytes of text. Callers can therefore tell absent from empty.
SkelResult<std::optional<std::string>> SkelReader::read_string() {
    SKEL_TRY(int32_t n, read_varint(true));
    if (n <= 0) return std::optional<std::string>();
    size_t length = static_cast<size_t>(n) - 1;
    // The length is checked before the budget is charged or text is allocated, so a corrupt length
    // fails here.
    if (length > remaining()) return fail("unexpected end of .skel (string)");
    if (!memory.spend(kStringCost + text_heap_cost(length))) return fail(document_memory_message());
    std::string s = decode_utf8_lossy(data.data() + position, length);
    // Advances by the length in the file, which can differ from that of the decoded text once
    // replacements are inserted.
    position += length;
    return std::optional<std::string>(std::move(s));
}

// References count from 1 and 0 means no string, so 1 selects strings[0]. The table must be filled
// before the first call.
SkelResult<std::optional<std::string>> SkelReader::read_string_ref() {
    SKEL_TRY(int32_t i, read_varint(true));
    if (i <= 0) return std::optional<std::string>();
    if (static_cast<size_t>(i) - 1 >= strings.size()) return fail("bad string reference");
    const std::string& s = strings[static_cast<size_t>(i) - 1];
    // Every reference is charged as a full copy, because a few bytes in the file can repeat a long
    // string many times.
    if (!memory.spend(kStringCost + text_heap_cost(s.size()))) return fail(document_memory_message());
    return std::optional<std::string>(s);
}

// Each byte becomes two digits, high half first, so FF 80 00 0A reads as "ff80000a".
SkelResult<std::string> SkelReader::read_color() {
    if (!memory.spend(read_cost)) return fail(document_memory_message());
    if (remaining() < 4) return fail(end_of_data);
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(8, '0');
    for (int k = 0; k < 4; ++k) {
        uint8_t b = data[position + k];
        s[2 * k] = digits[b >> 4];
        s[2 * k + 1] = digits[b & 15];
    }
    position += 4;
    return s;
}

SkelResult<std::vector<float>> SkelReader::read_float_array(int64_t count, bool scaled) {
    std::vector<float> values;
    if (count <= 0) return values;
    // Checked before anything is reserved: a corrupt count must not allocate what the file cannot hold.
    if (static_cast<uint64_t>(count) > remaining() / 4) return fail(end_of_data);
    // The floats themselves, then the document's list of them.
    if (!memory.spend(static_cast<size_t>(count) * (4 + kItemCost))) return fail(document_memory_message());
    // Each element read below also spends read_cost, so one float costs 4 + 32 + 64 = 100 bytes of
    // budget in all.
    values.resize(static_cast<size_t>(count));
    for (float& v : values) {
        SKEL_TRY(v, scaled ? read_float() : read_plain_float());
    }
    return values;
}

SkelResult<std::vector<uint16_t>> SkelReader::read_short_array() {
    SKEL_TRY(int32_t n, read_varint(true));
    std::vector<uint16_t> values;
    if (n <= 0) return values;
    // Dividing the bytes left, rather than multiplying the count, keeps the comparison free of
    // overflow. This one check covers the whole loop below, which indexes data directly.
    if (static_cast<uint64_t>(n) > remaining() / 2) return fail(end_of_data);
    if (!memory.spend(static_cast<size_t>(n) * (2 + kItemCost))) return fail(document_memory_message());
    values.resize(static_cast<size_t>(n));
    for (uint16_t& v : values) {
        v = static_cast<uint16_t>(data[position] << 8 | data[position + 1]);
        position += 2;
    }
    return values;
}

const std::string& skel_name_at(const std::vector<std::string>& names, int32_t index) {
    // Static so that the returned reference outlives the call. A reference into names lasts only
    // until that vector changes.
    static const std::string none;
    size_t i = index < 0 ? 0 : static_cast<size_t>(index);
    return i < names.size() ? names[i] : none;
}

const std::string& SkelReader::name_at(const std::vector<std::string>& names, int32_t index) {
    const std::string& name = skel_name_at(names, index);
    // The result of spend is dropped because a reference cannot carry an error. The total stays
    // over the limit, so the next read fails, or the caller asks exceeded() itself.
    memory.spend(kStringCost + text_heap_cost(name.size()));
    return name;
}

SkelResult<JsonValue> read_skel_name_list(SkelReader& reader, const std::vector<std::string>& names) {
    SKEL_TRY(int32_t n, reader.read_varint(true));
    JsonValue list = JsonValue::array();
    // The count needs no check of its own: each index takes at least one byte, so an inflated
    // count soon runs out of data. A negative count gives an empty list.
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(int32_t index, reader.read_varint(true));
        // A name too many is refused before it is copied.
        const std::string& name = reader.name_at(names, index);
        if (reader.memory.exceeded()) return fail(document_memory_message());
        list.push_back(name);
    }
    return list;
}

std::vector<std::string> collect_slot_names(const JsonValue& elements) {
    std::vector<std::string> names;
    if (!elements.is_array()) return names;
    for (const JsonValue& e : elements) {
        const JsonValue* name = nullptr;
        if (e.is_object()) {
            auto it = e.find("name");
            if (it != e.end() && it->is_string()) name = &*it;
        }
        // Nameless elements still add an entry, since a name's position here must equal the
        // element's index.
        names.push_back(name ? name->get<std::string>() : std::string());
    }
    return names;
}

JsonValue f32_list_to_json(const std::vector<float>& values) {
    JsonValue a = JsonValue::array();
    for (float v : values) a.push_back(number(v));
    return a;
}

JsonValue u16_list_to_json(const std::vector<uint16_t>& values) {
    JsonValue a = JsonValue::array();
    for (uint16_t v : values) a.push_back(static_cast<uint64_t>(v));
    return a;
}

const std::string& default_skin_name() {
    static const std::string name = "default";
    return name;
}

namespace {

// Also hands back the nonessential flag, which the bone and skin readers need in order to know
// which fields are present.
SkelResult<JsonValue> read_header(SkelReader& r, bool& nonessential) {
    JsonValue skeleton = JsonValue::object();
    SKEL_TRY(auto hash, r.read_string());
    skeleton["hash"] = text(hash);
    SKEL_TRY(auto version, r.read_string());
    std::string v = version.value_or(std::string());
    // Only the first three characters are compared, so "3.8.75" passes. A missing version has
    // become empty text and is refused.
    if (v.size() < 3 || v.compare(0, 3, "3.8") != 0)
        return fail(".skel version " + v + " is not supported yet (3.8 only); export the project as JSON instead");
    skeleton["spine"] = v;
    for (const char* key : {"x", "y", "width", "height"}) {
        SKEL_TRY(float f, r.read_plain_float());
        skeleton[key] = number(f);
    }
    SKEL_TRY(nonessential, r.read_bool());
    // These fields exist in the file only when the flag is set; reading them otherwise would shift
    // every later section.
    if (nonessential) {
        SKEL_TRY(float fps, r.read_plain_float());
        skeleton["fps"] = number(fps);
        SKEL_TRY(auto images, r.read_string());
        if (images) skeleton["images"] = *images;
        SKEL_TRY(auto audio, r.read_string());
        if (audio) skeleton["audio"] = *audio;
    }
    return skeleton;
}

// The default skin comes first and has no count before it; the count that follows covers the other
// skins only. A skin that yields nothing is left out and so takes up no index.
SkelResult<JsonValue> read_skins(SkelReader& r, bool nonessential, const SkelNames& names) {
    JsonValue skins = JsonValue::array();
    SKEL_TRY(auto default_skin, read_skel_skin(r, true, nonessential, names));
    if (default_skin) skins.push_back(std::move(*default_skin));
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(auto skin, read_skel_skin(r, false, nonessential, names));
        if (skin) skins.push_back(std::move(*skin));
    }
    return skins;
}

}  // namespace

SkelResult<JsonValue> read_skel_binary(std::span<const uint8_t> bytes, float scale) {
    SkelReader r(bytes, scale);
    JsonValue doc = JsonValue::object();
    bool nonessential = false;
    SKEL_TRY(doc["skeleton"], read_header(r, nonessential));

    SKEL_TRY(int32_t string_count, r.read_varint(true));
    for (int32_t k = 0; k < string_count; ++k) {
        SKEL_TRY(auto s, r.read_string());
        // An absent string is stored as empty text to keep the later entries at their indices.
        r.strings.push_back(s.value_or(std::string()));
    }

    SkelNames names;
    SKEL_TRY(doc["bones"], read_skel_bones(r, nonessential, names));
    SKEL_TRY(doc["slots"], read_skel_slots(r, names));
    SKEL_TRY(doc["ik"], read_skel_ik(r, names));
    SKEL_TRY(doc["transform"], read_skel_transform(r, names));
    SKEL_TRY(doc["path"], read_skel_path(r, names));
    SKEL_TRY(doc["skins"], read_skins(r, nonessential, names));
    // read_skins cannot add to names, so the skin names are taken from its result, before the
    // events and animations are read.
    names.skins = collect_slot_names(doc["skins"]);
    SKEL_TRY(doc["events"], read_skel_events(r, names));

    JsonValue animations = JsonValue::object();
    SKEL_TRY(int32_t animation_count, r.read_varint(true));
    for (int32_t k = 0; k < animation_count; ++k) {
        SKEL_TRY(auto name, r.read_string());
        SKEL_TRY(JsonValue animation, read_skel_animation(r, names));
        // When two animations share a name, the later one replaces the earlier.
        animations[name.value_or(std::string())] = std::move(animation);
    }
    doc["animations"] = std::move(animations);
    // Catches a budget passed by a final name_at, after which no read was left to fail.
    if (r.memory.exceeded()) return fail(document_memory_message());
    return doc;
}

// Walks skins, then their attachments by slot, then each attachment, and skips whatever lacks the
// expected shape. With slots "root" and "head", an end of 1 becomes "head" and an end of 7 the
// empty text. Without a slot list every index becomes empty text.
void resolve_skel_clipping_ends(JsonValue& document) {
    std::vector<std::string> slot_names;
    if (document.is_object()) {
        auto slots = document.find("slots");
        if (slots != document.end() && slots->is_array()) slot_names = collect_slot_names(*slots);
    }
    if (!document.is_object()) return;
    auto skins = document.find("skins");
    if (skins == document.end() || !skins->is_array()) return;
    for (JsonValue& skin : *skins) {
        if (!skin.is_object()) continue;
        auto attachments = skin.find("attachments");
        if (attachments == skin.end() || !attachments->is_object()) continue;
        for (JsonValue& slot : *attachments) {
            if (!slot.is_object()) continue;
            for (JsonValue& attachment : slot) {
                if (!attachment.is_object()) continue;
                auto type = attachment.find("type");
                if (type == attachment.end() || !type->is_string() || type->get_ref<const std::string&>() != "clipping")
                    continue;
                auto end = attachment.find("end");
                if (end == attachment.end()) continue;
                uint64_t n;
                // The JSON value may hold an integer as signed or unsigned, so both are accepted.
                // Negative numbers and ends that are already text stay as they are, which makes a
                // second run harmless.
                if (end->is_number_unsigned()) n = end->get<uint64_t>();
                else if (end->is_number_integer() && end->get<int64_t>() >= 0) n = static_cast<uint64_t>(end->get<int64_t>());
                else continue;
                *end = n < slot_names.size() ? slot_names[n] : std::string();
            }
        }
    }
}

SkelResult<JsonValue> read_skel_document(std::span<const uint8_t> bytes) {
    // The budget keeps the document small, yet the memory may still run out: that is a load error too.
    try {
        SKEL_TRY(JsonValue doc, read_skel_binary(bytes, 1.0f));
        resolve_skel_clipping_ends(doc);
        return doc;
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

// The document owns its text, so bytes need to stay valid only until read_skel_document returns.
// Its error is passed on unchanged.
Result<SkeletonData, LoadError> load_skel(std::span<const uint8_t> bytes, const Atlas* atlas, float scale) {
    auto document = read_skel_document(bytes);
    if (!document) return Result<SkeletonData, LoadError>::failure(document.error());
    return read_skeleton_json(*document, atlas, scale);
}

}  // namespace rw
