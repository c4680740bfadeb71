/*
 * Reads typed values out of a JSON tree, formats numbers and colours for one, and converts whole
 * trees to and from text. Parsing first scans the raw text for its size, depth and memory cost and
 * only then runs the library's parser. Printing recurses through the tree into one growing buffer.
 * Long frame lists need not be in the tree: a binary value stands in their place, and its subtype
 * selects a source whose frames are produced one by one during printing. Failures while printing
 * give an empty text, while parsing returns an error.
 */
#include "format/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>

#include "format/json_animations.h"
#include "format/memory_budget.h"

namespace rw {

// One flag per thread, false at first: setting it on one thread leaves the others as they are.
thread_local bool LEGACY_JSON = false;

namespace {

// Gives null for a missing key and for a value that is no object, so the json_ readers built on it
// accept any value. The pointer leads into the tree and holds only as long as the tree is not
// changed.
const JsonValue* member(const JsonValue& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto& object = value.get_ref<const JsonValue::object_t&>();
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

}  // namespace

// Rounds to four decimals, halves away from zero, and computes in double: the float nearest to 1/3
// gives 0.3333. NaN and infinities pass through, and the callers that build JSON turn them into
// null.
double round4(float value) {
    const double r = std::round(static_cast<double>(value) * 10000.0) / 10000.0;
    return r == 0 ? 0.0 : r;  // no negative zero
}

// Prefers four decimals, but only if they lead back to the same float. 0.5 stays 0.5; the float
// nearest to 1/3 is not restored by 0.3333, so its shortest digits 0.33333334 are used instead.
double key_time_number(float time) {
    const double r = round4(time);
    if (!std::isfinite(time) || static_cast<float>(r) == time) return r;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, time).ptr;  // shortest digits of the float
    double shortest = r;
    // Reads the digits as a double, so that printing shows these digits and not the float's long
    // expansion.
    std::from_chars(buf, end, shortest);
    return shortest;
}

// A difference of up to one millionth counts as equal to the default. NaN fails the comparison, so
// such a value is not kept.
bool f32_kept(float value, float default_) {
    const float difference = value - default_;
    return std::fabs(difference) > 0.000001f;
}

// Converts as a signed 64-bit number and returns its bits: -1 becomes 2^64 - 1, and 2.9 becomes 2.
// Numbers outside the signed range are clamped to its ends; what is no number gives 0.
uint64_t json_usize_of(const JsonValue& v) {
    switch (v.type()) {
        case JsonValue::value_t::number_unsigned: {
            const uint64_t u = v.get<uint64_t>();
            return std::min<uint64_t>(u, std::numeric_limits<int64_t>::max());
        }
        case JsonValue::value_t::number_integer:
            return static_cast<uint64_t>(v.get<int64_t>());
        case JsonValue::value_t::number_float: {
            const double d = v.get<double>();
            // NaN and out-of-range numbers have to be caught before the cast, which is undefined
            // for them.
            if (std::isnan(d)) return 0;
            // As a double this literal is 2^63, one above the largest int64_t, hence >= and not >.
            if (d >= 9223372036854775807.0) return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            if (d <= -9223372036854775808.0) return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
            return static_cast<uint64_t>(static_cast<int64_t>(d));
        }
        default:
            return 0;
    }
}

// Clamps finite numbers before the cast, which is undefined beyond the range of float: 1e39
// becomes the largest float. NaN passes unchanged.
float narrow_f32(double value) {
    constexpr float largest = std::numeric_limits<float>::max();
    // Text cannot spell an infinity (the parser refuses an overflowing number): only values built in
    // memory hold one, and they keep it.
    if (std::isfinite(value) && std::fabs(value) > largest) return value < 0 ? -largest : largest;
    return static_cast<float>(value);
}

// A missing key and a value of another type are treated alike: both give the default.
float json_f32(const JsonValue& value, std::string_view key, float default_) {
    const JsonValue* m = member(value, key);
    if (!m || !m->is_number()) return default_;
    return narrow_f32(m->get<double>());
}

uint64_t json_usize(const JsonValue& value, std::string_view key) {
    const JsonValue* m = member(value, key);
    return m ? json_usize_of(*m) : 0;
}

// The view points into the tree and must not outlive it.
std::optional<std::string_view> json_str(const JsonValue& value, std::string_view key) {
    const JsonValue* m = member(value, key);
    if (!m || !m->is_string()) return std::nullopt;
    return std::string_view(m->get_ref<const std::string&>());
}

const std::vector<JsonValue>& json_array(const JsonValue& value, std::string_view key) {
    // Shared by all calls that find no array, so that the returned reference stays valid.
    static const JsonValue::array_t empty;
    const JsonValue* m = member(value, key);
    if (!m || !m->is_array()) return empty;
    return m->get_ref<const JsonValue::array_t&>();
}

// Only a real boolean counts; the number 1 or the text "true" gives the default.
bool json_bool(const JsonValue& value, std::string_view key, bool default_) {
    const JsonValue* m = member(value, key);
    return m && m->is_boolean() ? m->get<bool>() : default_;
}

// Text that is no valid colour falls back to the default, just like a missing key.
Color json_color(const JsonValue& value, std::string_view key, Color default_) {
    if (auto text = json_str(value, key))
        if (auto color = parse_hex_color(*text)) return *color;
    return default_;
}

// Copies the text, so the result may outlive the tree, unlike that of json_str.
std::optional<std::string> json_opt_text(const JsonValue& value, std::string_view key) {
    if (auto text = json_str(value, key)) return std::string(*text);
    return std::nullopt;
}

// Keeps the low 32 bits of the 64-bit conversion: 4294967295 becomes -1, and 2^32 + 5 becomes 5.
int32_t json_i32(const JsonValue& value, std::string_view key, int32_t default_) {
    const JsonValue* m = member(value, key);
    return m && m->is_number() ? static_cast<int32_t>(static_cast<uint32_t>(json_usize_of(*m))) : default_;
}

// Entries that are no text are skipped, so positions in the list can differ from those in the
// array.
std::vector<std::string> json_string_list(const JsonValue& value, std::string_view key) {
    std::vector<std::string> list;
    for (const JsonValue& e : json_array(value, key))
        if (e.is_string()) list.push_back(e.get<std::string>());
    return list;
}

// Skips what is no number, so [1, null, 2] gives two entries. A value that is no array gives an
// empty list.
std::vector<float> json_f32_list(const JsonValue& array) {
    std::vector<float> list;
    if (!array.is_array()) return list;
    list.reserve(array.size());
    for (const JsonValue& e : array)
        if (e.is_number()) list.push_back(narrow_f32(e.get<double>()));
    return list;
}

std::vector<uint64_t> json_int_list(const JsonValue& array) {
    std::vector<uint64_t> list;
    if (!array.is_array()) return list;
    list.reserve(array.size());
    for (const JsonValue& e : array)
        if (e.is_number()) list.push_back(json_usize_of(e));
    return list;
}

// JSON cannot spell NaN or infinity, so these become null.
JsonValue rounded_f32_json(float value) {
    const double r = round4(value);
    if (!std::isfinite(r)) return nullptr;
    return r;
}

JsonValue key_time_json(float time) {
    const double t = key_time_number(time);
    if (!std::isfinite(t)) return nullptr;
    return t;
}

// A time within a millionth of zero is left out of the object, so a reader has to take a missing
// key as 0.
void write_time_key(JsonValue& object, std::string_view key, float time) {
    if (f32_kept(time, 0)) object[std::string(key)] = key_time_json(time);
}

// The unrounded value decides whether the key appears. 0.00002 with default 0 is therefore
// written, as 0.0.
void write_f32_key(JsonValue& object, std::string_view key, float value, float default_) {
    if (!f32_kept(value, default_)) return;
    object[std::string(key)] = rounded_f32_json(value);
}

// Keeps the number of entries: a non-finite one becomes null instead of being dropped.
std::vector<JsonValue> f32_array_to_json(const std::vector<float>& values) {
    std::vector<JsonValue> list;
    list.reserve(values.size());
    for (float v : values) list.push_back(rounded_f32_json(v));
    return list;
}

// Two lowercase digits per channel, with alpha only on request. 0.5 gives 127.5, which rounds to
// 128 and prints as 80.
std::string color_hex(Color color, bool alpha) {
    static constexpr char digits[] = "0123456789abcdef";
    const float channels[4] = {color.r, color.g, color.b, color.a};
    std::string text;
    for (int i = 0; i < (alpha ? 4 : 3); ++i) {
        const float c = channels[i];
        // Clamping does not remove NaN, and converting NaN to int is undefined, so it is mapped to
        // 0 first.
        const int byte = std::isnan(c) ? 0 : static_cast<int>(std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f));
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

void write_color_key(JsonValue& object, std::string_view key, Color color, Color default_) {
    // Compares exactly, without the tolerance that numbers get. A colour that is written has eight
    // digits here.
    if (color == default_) return;
    object[std::string(key)] = color_hex(color, true);
}

std::optional<Color> parse_hex_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Counted after the leading # signs are gone: six digits for RGB or eight with alpha.
    if (text.size() != 8 && text.size() != 6) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha starts at 1, so six digits give an opaque colour: ff8000 becomes 1, 128/255, 0, 1.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

namespace {

// A growing text buffer written through a pointer: the printer's hot loop avoids std::string's
// per-append bookkeeping, and realloc can grow large buffers without copying them.
class Out {
public:
    Out() = default;
    // The buffer has a single owner that frees it; a copy would free it a second time.
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    ~Out() { std::free(data_); }

    Out& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    Out& operator+=(std::string_view s) {
        append(s.data(), s.size());
        return *this;
    }
    // `p` must not point into this buffer, since room() may move it before the bytes are copied.
    void append(const char* p, size_t n) {
        char* d = room(n);
        if (n <= 16) {  // most pieces are short: a library call costs more than the copy
            for (size_t i = 0; i < n; ++i) d[i] = p[i];
        } else {
            std::memcpy(d, p, n);
        }
        size_ += n;
    }
    void append(const char* first, const char* last) { append(first, static_cast<size_t>(last - first)); }
    void append(std::string_view s, size_t pos, size_t n) { append(s.data() + pos, n); }
    void append(size_t n, char c) {
        char* d = room(n);
        for (size_t i = 0; i < n; ++i) d[i] = c;
        size_ += n;
    }
    // Copies the text out. Before the first write there is no buffer, hence the empty text.
    std::string take() const { return std::string(data_ ? data_ : "", size_); }
    void reserve(size_t n) {
        // Here n exceeds the capacity and so also the size, which keeps the difference from
        // wrapping.
        if (n > capacity_) grow(n - size_);
    }

private:
    // Makes space for n bytes and returns where they go, without counting them: the caller adds to
    // size_ once they are written. The pointer holds until the buffer next grows.
    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_ + size_;
    }
    // Kept out of line so that the appends stay small where they are inlined.
    [[gnu::noinline]] void grow(size_t n) {
        // At least doubling keeps the number of moves low. The first write reserves 65536 bytes,
        // and outgrowing that by a few bytes leads to 196608.
        const size_t capacity = std::max(size_ + n, capacity_ * 2 + 65536);
        void* data = std::realloc(data_, capacity);
        // A failed realloc leaves the old block untouched, so data_ still owns it and the
        // destructor frees it.
        if (!data) throw std::bad_alloc();
        data_ = static_cast<char*>(data);
        capacity_ = capacity;
    }
    char* data_ = nullptr;
    // size_ stays at or below capacity_; bytes from size_ on are not initialised.
    size_t size_ = 0, capacity_ = 0;
};

// Shortest round-trip digits, positional for decimal exponents -5 to 15, otherwise d.ddde±x.
void append_float(Out& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Written numbers have at most four decimals: below 1e11 such a value's shortest form is its
    // four-decimal form without trailing zeros, found without a general conversion.
    if (std::fabs(d) < 1e11) {
        // Below 1e11, k stays under about 1e15 and is exact as a double. The division has to give
        // back d itself, otherwise the general way below is taken. 12.5 gives k = 125000, which
        // splits into 12 and 5000 and prints 12.5.
        const long long k = std::llround(d * 10000.0);
        // Negative zero would lose its sign here, so it goes the general way and prints as -0.0.
        if (static_cast<double>(k) / 10000.0 == d && !(k == 0 && std::signbit(d))) {
            char buf[32];
            const unsigned long long magnitude = k < 0 ? 0ull - static_cast<unsigned long long>(k) : k;
            const unsigned long long whole = magnitude / 10000;
            unsigned fraction = static_cast<unsigned>(magnitude % 10000);
            if (k < 0) out += '-';
            out.append(buf, std::to_chars(buf, buf + sizeof buf, whole).ptr);
            out += '.';
            if (fraction == 0) {
                out += '0';
                return;
            }
            char digits[4];
            // Filling from the back keeps leading zeros: a fraction of 625 becomes 0625.
            for (int i = 3; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
            // The fraction is not 0 here, so trimming trailing zeros stops at a digit that stays.
            size_t n = 4;
            while (digits[n - 1] == '0') --n;
            out.append(digits, n);
            return;
        }
    }
    // Scientific form has a fixed shape, so the digits and the exponent can be taken apart and the
    // point placed anew.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    const char* p = buf;
    if (*p == '-') out += *p++;
    char digits[32];
    size_t n = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[n++] = *p;
        ++p;
    }
    int exponent = 0;
    // from_chars does not accept a plus sign, so it is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            // Too few digits to reach the point: 1.5e12 has the digits 15 and exponent 12, so 11
            // zeros follow and the text is 1500000000000.0. The added .0 keeps it recognisable as
            // a floating-point number.
            if (n <= whole) {
                out.append(digits, n);
                out.append(whole - n, '0');
                out += ".0";
            } else {
                out.append(digits, whole);
                out += '.';
                out.append(digits + whole, n - whole);
            }
        } else {
            out += "0.";
            // 0.00012345 has exponent -4: three zeros follow the point, then the digits.
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out.append(digits, n);
        }
        return;
    }
    // Outside the positional range the exponent has a sign but no padding: 1e+16, 2.5e-7.
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits + 1, n - 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    char expText[8];
    const auto expEnd = std::to_chars(expText, expText + sizeof expText, exponent < 0 ? -exponent : exponent).ptr;
    out.append(expText, expEnd);
}

// Copies stretches that need no escape in one piece. Bytes from 0x80 up count as ordinary, so
// UTF-8 text passes through unchanged.
void append_string(Out& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(s, run, s.size() - run);
    out += '"';
}

void newline(Out& out, size_t level) {
    out += '\n';
    out.append(2 * level, ' ');
}

void append_frames(Out& out, const FrameSource& source, size_t level);

// Starts on the current line, as the caller has already written the indentation or the key.
// `level` is that of the line the value stands on, so entries go one deeper and the closing
// bracket returns to it.
void append_value(Out& out, const JsonValue& v, size_t level, const DeferredFrames* deferred) {
    // Enough for any 64-bit integer, which takes at most 20 characters.
    char buf[32];
    switch (v.type()) {
        case JsonValue::value_t::boolean:
            out += *v.get_ptr<const bool*>() ? "true" : "false";
            return;
        case JsonValue::value_t::number_unsigned:
            out.append(buf, std::to_chars(buf, buf + sizeof buf, *v.get_ptr<const uint64_t*>()).ptr);
            return;
        case JsonValue::value_t::number_integer:
            out.append(buf, std::to_chars(buf, buf + sizeof buf, *v.get_ptr<const int64_t*>()).ptr);
            return;
        case JsonValue::value_t::number_float:
            append_float(out, *v.get_ptr<const double*>());
            return;
        case JsonValue::value_t::string:
            append_string(out, v.get_ref<const std::string&>());
            return;
        case JsonValue::value_t::array: {
            const auto& array = v.get_ref<const JsonValue::array_t&>();
            if (array.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const JsonValue& e : array) {
                if (!first) out += ',';
                first = false;
                newline(out, level + 1);
                append_value(out, e, level + 1, deferred);
            }
            newline(out, level);
            out += ']';
            return;
        }
        case JsonValue::value_t::object: {
            const auto& object = v.get_ref<const JsonValue::object_t&>();
            if (object.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, e] : object) {
                if (!first) out += ',';
                first = false;
                newline(out, level + 1);
                append_string(out, key);
                out += ": ";
                append_value(out, e, level + 1, deferred);
            }
            newline(out, level);
            out += '}';
            return;
        }
        case JsonValue::value_t::binary:
            if (deferred) {
                const auto& placeholder = v.get_binary();
                // The subtype is an index into the deferred lists. A binary value without one, or
                // with an index past the end, prints null like other values that JSON cannot hold.
                if (placeholder.has_subtype() && placeholder.subtype() < deferred->lists.size()) {
                    append_frames(out, deferred->lists[placeholder.subtype()], level);
                    return;
                }
            }
            out += "null";
            return;
        default:  // null, discarded
            out += "null";
    }
}

// Members in byte order of their keys, as an object of the document prints them.
void append_frame(Out& out, const FrameMembers& members, std::vector<const FrameMember*>& order, size_t level) {
    if (members.list.empty()) {
        out += "{}";
        return;
    }
    // Scratch space from the caller: clearing keeps its storage for the next frame. The pointers
    // lead into members.list, so the list must not change until printing is done.
    order.clear();
    for (const FrameMember& m : members.list) order.push_back(&m);
    std::sort(order.begin(), order.end(), [](const FrameMember* a, const FrameMember* b) { return a->key < b->key; });
    out += '{';
    bool first = true;
    for (const FrameMember* m : order) {
        if (!first) out += ',';
        first = false;
        newline(out, level + 1);
        append_string(out, m->key);
        out += ": ";
        switch (m->kind) {
            case FrameMember::Kind::Number: append_float(out, m->number); break;
            case FrameMember::Kind::Null: out += "null"; break;
            case FrameMember::Kind::Text: append_string(out, std::string_view(m->text, m->textSize)); break;
            // A boolean travels in the number field, with anything but 0 meaning true.
            case FrameMember::Kind::Bool: out += m->number != 0 ? "true" : "false"; break;
            // The points are a slice of the array that the frame's members share, starting at
            // `first`.
            case FrameMember::Kind::Points:
                if (m->count == 0) {
                    out += "[]";
                    break;
                }
                out += '[';
                for (size_t i = 0; i < m->count; ++i) {
                    if (i) out += ',';
                    newline(out, level + 2);
                    append_float(out, members.points[m->first + i]);  // non-finite prints null
                }
                newline(out, level + 1);
                out += ']';
                break;
        }
    }
    newline(out, level);
    out += '}';
}

void append_frames(Out& out, const FrameSource& source, size_t level) {
    const size_t n = frame_count(source);
    if (n == 0) {
        out += "[]";
        return;
    }
    FrameMembers members;
    // Kept outside the loop so that one allocation can serve many frames. `members` is refilled
    // for each frame, and only that frame is held while it prints.
    std::vector<const FrameMember*> order;
    out += '[';
    for (size_t k = 0; k < n; ++k) {
        if (k) out += ',';
        newline(out, level + 1);
        fill_frame(source, k, members);
        append_frame(out, members, order, level + 1);
    }
    newline(out, level);
    out += ']';
}

// Nesting depth, a count of values and what the parsed tree will cost in memory, found without building
// anything, so that hostile text is refused before the parser allocates for it.
std::optional<std::string> check_shape(std::string_view text) {
    // For {"a":[1,2]} the scan charges one object, one member, one array and two items, and counts
    // four values: both brackets, the key and the comma. Keys and commas are counted, so this is a
    // measure of size and not the exact number of values. The grammar is left to the parser.
    size_t depth = 0, values = 0;
    MemoryBudget memory;
    // Per open container whether it is an object, whose members the keys pay for.
    std::vector<bool> inObject;
    const auto skip_space = [&](size_t i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        return i;
    };
    // Charges one array slot, called after an opening bracket and after a comma within an array.
    // An empty array charges none.
    const auto item = [&](size_t next) {  // an array item starts at next unless the array ends there
        const size_t i = skip_space(next);
        if (i < text.size() && text[i] != ']') memory.spend(kItemCost);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case '"': {
                const size_t start = i;
                // Skips to the closing quote, so brackets and commas inside texts are not counted;
                // the character after a backslash is passed over, so an escaped quote does not end
                // the text. An unclosed text runs to the end, and the parser refuses it.
                for (++i; i < text.size() && text[i] != '"'; ++i)
                    if (text[i] == '\\') ++i;
                const size_t length = i - start - 1;
                const size_t after = skip_space(i + 1);
                // A colon after the text makes it a key, whose charge covers the member too. Other
                // texts pay for themselves, in addition to any array slot.
                if (after < text.size() && text[after] == ':') memory.spend(kMemberCost + text_heap_cost(length));
                else memory.spend(kStringCost + text_heap_cost(length));
                ++values;
                break;
            }
            case '[':
            case '{':
                // Tested before the level is recorded, so exactly maxJsonDepth levels still pass.
                if (++depth > maxJsonDepth)
                    return "nesting deeper than " + std::to_string(maxJsonDepth) + " levels";
                inObject.push_back(text[i] == '{');
                memory.spend(text[i] == '{' ? kObjectCost : kArrayCost);
                if (text[i] == '[') item(i + 1);
                ++values;
                break;
            case ']':
            case '}':
                // Surplus closing brackets are tolerated here, without letting the counter wrap;
                // the parser reports them.
                if (depth > 0) --depth;
                if (!inObject.empty()) inObject.pop_back();
                break;
            case ',':
                // Within an object the next key pays for its member, so only a comma in an array
                // announces a slot.
                if (!inObject.empty() && !inObject.back()) item(i + 1);
                ++values;
                break;
            default:
                break;
        }
        if (values > maxJsonValues) return "more than " + std::to_string(maxJsonValues) + " values";
    }
    // Told after the count, which the whole text has to be read for.
    if (memory.exceeded()) return document_memory_message();
    return std::nullopt;
}

// Even the smallest value prints at least one character, so an empty result can only mean that
// printing failed, for instance for lack of memory.
std::string print_document(const JsonValue& value, size_t sizeHint, const DeferredFrames* deferred) {
    try {
        Out out;
        // Only a starting size: a hint that is too small makes the buffer grow, one that is too
        // large wastes memory for a while.
        out.reserve(sizeHint);
        append_value(out, value, 0, deferred);
        return out.take();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string print_json(const JsonValue& value, size_t sizeHint) { return print_document(value, sizeHint, nullptr); }

Result<JsonValue, LoadError> parse_json_text(std::string_view text) {
    using R = Result<JsonValue, LoadError>;
    // The checks run from cheap to costly: the length, then a scan that builds no tree, then the
    // parser, which allocates.
    if (text.size() > maxJsonTextBytes)
        return R::failure(LoadError::json("text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                                          std::to_string(maxJsonTextBytes) + " bytes"));
    if (auto problem = check_shape(text)) return R::failure(LoadError::json(*problem));
    try {
        return JsonValue::parse(text.begin(), text.end());
    } catch (const JsonValue::exception& e) {
        return R::failure(LoadError::json(e.what()));
    } catch (const std::bad_alloc&) {
        return R::failure(LoadError::json("out of memory"));
    }
}

Result<SkeletonData, LoadError> read_skeleton_json_text(std::string_view text, const Atlas* atlas, float scale) {
    // The tree is local and ends with this call; a parse error is passed on before any skeleton is
    // read.
    auto document = parse_json_text(text);
    if (!document) return Result<SkeletonData, LoadError>::failure(document.error());
    return read_skeleton_json(*document, atlas, scale);
}

namespace {

// Empties containers from the leaves up: cheaper than the library's own teardown of a wide tree.
void release(JsonValue& value) {
    // Handles nested containers first, so that each clear() meets only plain values and containers
    // that are already empty. The value itself remains as an empty array or object.
    if (value.is_array()) {
        auto& array = value.get_ref<JsonValue::array_t&>();
        for (JsonValue& e : array)
            if (e.is_structured()) release(e);
        array.clear();
    } else if (value.is_object()) {
        auto& object = value.get_ref<JsonValue::object_t&>();
        for (auto& [key, e] : object)
            if (e.is_structured()) release(e);
        object.clear();
    }
}

// A generous guess at the text's size: numbers in lists take about 24 bytes with their indentation.
size_t text_size_hint(const SkeletonData& d) {
    // Ten bones and nothing else give 4096 + 3200 = 7296 bytes.
    size_t size = 4096 + 320 * (d.bones.size() + d.slots.size() + d.ik.size() + d.transform.size() + d.path.size() +
                                d.physics.size() + d.events.size() + d.sliders.size());
    for (const Skin& skin : d.skins) {
        for (const auto& [key, attachment] : skin.attachments) {
            size_t numbers = 0;
            if (const VertexData* v = attachment->vertex_data())
                numbers += v->vertices.size() + (v->bones ? v->bones->size() : 0);
            if (const auto* mesh = attachment->get<MeshAttachment>()) {
                // A mesh with a parent is estimated without number lists, dropping the vertices
                // counted above.
                if (mesh->parent) numbers = 0;
                else numbers += mesh->regionUVs.size() + mesh->triangles.size() + mesh->edges.size();
            } else if (const auto* path = attachment->get<PathAttachment>()) {
                numbers += path->lengths.size();
            }
            size += 512 + key.name.size() + 24 * numbers;
        }
    }
    // A frame object takes about 40 bytes of framing and 30 per number or name.
    for (const auto& animation : d.animations) {
        if (!animation) continue;
        for (const Timeline& t : animation->timelines) {
            const size_t frames = t.frames().size();
            // Starts with one number for the time. A curve timeline with two channels comes to 11,
            // so a frame takes 40 + 330 bytes and ten frames with their timeline 3828. Deform
            // timelines take the first frame's vertex count for all frames.
            size_t numbers = 1;
            if (const CurveTimeline* c = t.curves()) numbers += 5 * c->channels;
            else if (const auto* deform = t.get<DeformTimeline>(); deform && !deform->vertices.empty())
                numbers += deform->vertices[0].size() + 4;
            else if (t.get<DrawOrderTimeline>()) numbers += 3 * d.slots.size();
            size += 128 + frames * (40 + 30 * numbers);
        }
    }
    return size;
}

}  // namespace

std::string to_json_text(const SkeletonData& skeleton) {
    try {
        // Filled while the document is written and read while it is printed, so it has to outlive
        // both steps.
        DeferredFrames deferred;
        JsonValue document = write_skeleton_document(skeleton, &deferred);
        std::string text = print_document(document, text_size_hint(skeleton), &deferred);
        // Comes after printing, since it empties the tree.
        release(document);
        return text;
    } catch (const std::exception&) {
        // The same sign of failure that print_document uses, so callers have one case to test.
        return {};
    }
}

}  // namespace rw
