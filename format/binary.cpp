/*
 * Encodes a JSON value tree as tagged bytes and decodes it again. Writing walks the tree once,
 * filling the body and the table of texts together; the payload then puts the table before the
 * body and follows a five-byte header, deflated on request. Reading checks the header, inflates if
 * flagged, loads the table and then builds the tree by recursion. The table has to be complete
 * before values are read, because texts and object keys in the body are indexes into it. One
 * reader carries the position, the first failure's message and the two budgets through the whole
 * recursion.
 */
#include "format/binary.h"

#include "format/memory_budget.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <new>
#include <optional>

namespace rw {
namespace {

// The fourth byte is the number 1, not a character. The reader compares all four bytes, so a file
// with another number there is refused like a foreign one.
constexpr uint8_t kMagic[4] = {'R', 'W', 'T', 1};
// The four magic bytes and one flags byte, whose lowest bit says that the payload is deflated.
constexpr size_t kHeaderSize = 5;
// Counted in bytes: a text of 48 goes to the table, one of 49 is written inline. Object keys use
// the table whatever their length.
constexpr size_t kInlineStringMin = 49;  // longer texts rarely repeat, so they stay out of the table

// Writes seven bits per byte, lowest group first, with the high bit set while more follow. 300
// becomes AC 02: its low seven bits are 2C, marked as continued, and 300 >> 7 leaves 2. A 64-bit
// number takes at most ten bytes.
void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Shifting the bits out makes the order little-endian on any host: 1.0f is 3F800000 and is stored
// as 00 00 80 3F.
void put_f32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void put_f64(std::vector<uint8_t>& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The single that stands for `d`, when it is close enough to be stored in 4 bytes. An infinity rounds to
// itself, so it is a single too; NaN never equals its rounding, and other numbers beyond the singles' range
// have none.
std::optional<float> as_single(double d) {
    if (std::isinf(d)) return static_cast<float>(d);
    // The range is tested before the cast, since converting a double beyond the range of float is
    // undefined. The negated comparison also turns NaN away.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return std::nullopt;  // also NaN
    const float f = static_cast<float>(d);
    const double back = f;
    // The tolerance is absolute. 0.1 misses its single by about 1.5e-9 and is stored as one;
    // 100000.1 has 100000.1015625 as nearest single, 0.0016 away, and keeps its eight bytes.
    if (back == d || std::fabs(back - d) < 1e-6) return f;
    return std::nullopt;
}

// Any number kind as a double; an unsigned integer of 2^63 or more takes the nearest double.
std::optional<double> number_as_double(const JsonValue& v) {
    switch (v.type()) {
        case JsonValue::value_t::number_integer: return static_cast<double>(v.get<int64_t>());
        case JsonValue::value_t::number_unsigned: return static_cast<double>(v.get<uint64_t>());
        case JsonValue::value_t::number_float: return v.get<double>();
        default: return std::nullopt;
    }
}

// Picks the first form that fits: integer, single, double. A whole number such as 3.0 therefore
// reads back as an integer, and negative zero as 0. NaN fails both tests and is stored as a
// double.
void write_double(std::vector<uint8_t>& body, double x) {
    // Below 1e15 a whole double converts to int64_t exactly. The bound also keeps infinities out
    // of the cast, as they equal their own truncation.
    if (std::trunc(x) == x && std::fabs(x) < 1e15) {
        body.push_back(static_cast<uint8_t>(RwtTag::Int));
        const int64_t n = static_cast<int64_t>(x);
        // Zigzag: the sign moves to the lowest bit so that small negatives stay short. 0, -1, 1,
        // -2 become 0, 1, 2, 3; n >> 63 is all ones for a negative n and zero otherwise.
        put_varint(body, (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63));
    } else if (const auto f = as_single(x)) {
        body.push_back(static_cast<uint8_t>(RwtTag::F32));
        put_f32(body, *f);
    } else {
        body.push_back(static_cast<uint8_t>(RwtTag::F64));
        put_f64(body, x);
    }
}

// Appends the deflated payload to the bytes already in `out`. An empty result means failure, which
// the caller can tell from success because its header is part of a good result.
std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& payload, std::vector<uint8_t> out) {
    z_stream zs{};
    // Negative window bits select raw Deflate, without zlib's wrapper and checksum. inflate_raw
    // has to pass the same value.
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const size_t header = out.size();
    // The bound is the worst case for this payload, so the buffer is sized once and next_out stays
    // valid through the loop.
    const size_t bound = deflateBound(&zs, payload.size());
    out.resize(header + bound);
    constexpr size_t chunk = size_t{1} << 30;  // zlib counts in 32 bits
    // zlib declares its input pointer without const but does not write through it.
    zs.next_in = const_cast<Bytef*>(payload.data());
    zs.next_out = out.data() + header;
    size_t in_left = payload.size(), out_left = bound;
    int ret = Z_OK;
    while (ret == Z_OK || ret == Z_BUF_ERROR) {
        const size_t in_now = std::min(in_left, chunk), out_now = std::min(out_left, chunk);
        zs.avail_in = static_cast<uInt>(in_now);
        zs.avail_out = static_cast<uInt>(out_now);
        // Z_FINISH may only accompany the last piece; a payload above 1 GiB first goes in with
        // Z_NO_FLUSH. The loop repeats until zlib reports Z_STREAM_END or a real error.
        ret = deflate(&zs, in_now == in_left ? Z_FINISH : Z_NO_FLUSH);
        // zlib leaves the unused part in avail_in and avail_out, so the difference is what this
        // call consumed and produced.
        in_left -= in_now - zs.avail_in;
        out_left -= out_now - zs.avail_out;
        // With no output space left another call could make no progress, and the loop would not
        // end.
        if (ret == Z_BUF_ERROR && out_left == 0) break;
    }
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) return {};
    // Cuts off the part of the bound that was not needed.
    out.resize(out.size() - out_left);
    return out;
}

// Inflates into a buffer that grows as needed, since the container does not store the inflated
// size. The loop ends at the stream's end, on corrupt data, on input that stops too early, or
// above the cap.
Result<std::vector<uint8_t>, LoadError> inflate_raw(std::span<const uint8_t> in) {
    using R = Result<std::vector<uint8_t>, LoadError>;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return R::failure(LoadError::io("out of memory"));
    std::vector<uint8_t> out;
    size_t produced = 0, in_left = in.size();
    zs.next_in = const_cast<Bytef*>(in.data());
    constexpr size_t chunk = size_t{1} << 30;
    std::optional<LoadError> error;
    while (true) {
        if (produced == out.size()) {
            // Grows by at least 64 KiB, by four times the input or to double the size, whichever
            // is most. A 100-byte input gets 65536 bytes, then 131072, then 262144. At the largest
            // size a full buffer has already tripped the cap check, so growing here always yields
            // room.
            const size_t grow = std::max<size_t>({size_t{1} << 16, in.size() * 4, out.size()});
            out.resize(std::min(out.size() + grow, kRwtMaxPayload + 1));
        }
        const size_t in_now = std::min(in_left, chunk), out_now = std::min(out.size() - produced, chunk);
        zs.avail_in = static_cast<uInt>(in_now);
        // Set anew each round, because the resize may have moved the buffer. The input stays put,
        // so zlib advances next_in on its own.
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out_now);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        in_left -= in_now - zs.avail_in;
        produced += out_now - zs.avail_out;
        // Room for one byte beyond the cap shows a stream that inflates to more.
        if (produced > kRwtMaxPayload) {
            error = LoadError::io("deflate stream inflates to more than " + std::to_string(kRwtMaxPayload) + " bytes");
            break;
        }
        if (ret == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that this call could not get further. The next round brings more
        // space, or the check below ends the loop.
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            error = LoadError::io("corrupt deflate stream");
            break;
        }
        // Output space remains and the input is used up, so zlib waits for bytes that will not
        // come. Without this test a truncated or empty stream would loop forever.
        if (in_left == 0 && zs.avail_out > 0) {
            error = LoadError::io("incomplete deflate stream");
            break;
        }
    }
    inflateEnd(&zs);
    if (error) return R::failure(std::move(*error));
    out.resize(produced);
    return out;
}

// Describes the first bad UTF-8 sequence of `s`, or nothing when `s` is valid.
std::optional<std::string> utf8_error(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        const uint8_t first = s[i];
        const auto bad = [&](size_t len) {
            return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(start);
        };
        const auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(start); };
        const auto cont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
        // Width 0 covers stray continuation bytes, C0 and C1, which could only start overlong
        // forms, and F5 upwards, which would lie beyond U+10FFFF.
        const size_t width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                           : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        if (width == 0) return bad(1);
        if (start + 1 >= n) return incomplete();
        const uint8_t second = s[start + 1];
        if (width == 2) {
            if (!cont(second)) return bad(1);
        } else {
            // Four lead bytes narrow the range of the second: E0 and F0 exclude overlong forms, ED
            // excludes the surrogates, and F4 excludes code points above U+10FFFF.
            const bool ok = width == 3
                ? (first == 0xE0 ? second >= 0xA0 && second <= 0xBF
                   : first == 0xED ? second >= 0x80 && second <= 0x9F
                   : cont(second))
                : (first == 0xF0 ? second >= 0x90 && second <= 0xBF
                   : first == 0xF4 ? second >= 0x80 && second <= 0x8F
                   : cont(second));
            if (!ok) return bad(1);
            for (size_t k = 2; k < width; ++k) {
                if (start + k >= n) return incomplete();
                // Reports how many bytes were good before the break: E2 82 41 gives a sequence of
                // 2 bytes, as 41 is no continuation byte.
                if (!cont(s[start + k])) return bad(k);
            }
        }
        i = start + width;
    }
    return std::nullopt;
}

// The decoder behind the public read functions: failures are kept in `error` so that the
// recursion returns a plain flag.
struct Reader {
    // Borrowed, so the payload has to outlive the reader. `pos` stays at or below `size`; the
    // constructor clamps a start beyond the end, and left() relies on this to avoid wrapping.
    const uint8_t* data;
    size_t size;
    size_t pos;
    // Borrowed, and null while the table itself is being read. value() uses it without a test for
    // text references and keys, so it has to be set first.
    const std::vector<std::string>* strings;
    // Set whenever a reading method returns false; callers dereference it on failure without
    // asking.
    std::optional<LoadError> error;

    Reader(std::span<const uint8_t> bytes, size_t at, const std::vector<std::string>* table = nullptr)
        : data(bytes.data()), size(bytes.size()), pos(std::min(at, bytes.size())), strings(table),
          reserve_budget(bytes.size()) {}

    // Every entry of a valid file takes at least one byte, so all reservations together never
    // need more entries than the payload has bytes; nested counts that lie cannot reserve more.
    size_t reserve_budget;
    // What the values built so far cost: a table text referenced again and again, or empty
    // containers one byte each, must not make a small payload fill the memory.
    MemoryBudget memory;

    bool spend(size_t bytes) { return memory.spend(bytes) || fail("binary: " + document_memory_message()); }

    size_t left() const { return size - pos; }

    // Grants what is still in the budget and deducts it. With a payload of 100 bytes, an array
    // claiming 80 entries reserves 80, and one nested in it claiming 50 gets the remaining 20.
    size_t take_reserve(uint64_t n) {
        const size_t r = static_cast<size_t>(std::min<uint64_t>({n, reserve_budget, kRwtMaxReserve}));
        reserve_budget -= r;
        return r;
    }

    bool fail(std::string message) {
        error = LoadError::skeleton(std::move(message));
        return false;
    }
    bool end() { return fail("binary: unexpected end"); }

    // Nine rounds yield 63 bits, and a tenth byte can only supply the last one, so its
    // continuation bit is an error. On failure `out` is left alone, though `pos` has moved past
    // the bytes read.
    bool varint(uint64_t& out) {
        uint64_t v = 0;
        for (int shift = 0; shift < 63; shift += 7) {
            if (pos >= size) return end();
            const uint8_t b = data[pos++];
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                out = v;
                return true;
            }
        }
        if (pos >= size) return end();
        const uint8_t last = data[pos++];
        if (last & 0x80) return fail("binary: bad varint");
        out = v | (static_cast<uint64_t>(last & 1) << 63);
        return true;
    }

    // A count or length that the remaining bytes cannot hold ends reading here, whatever its size.
    bool count(uint64_t& n, size_t bytes_each) {
        if (!varint(n)) return false;
        // Dividing avoids the overflow of n * bytes_each: 2^62 entries of four bytes would wrap to
        // 0 and pass.
        if (n > left() / bytes_each) return end();
        return true;
    }

    // The length is checked against the remaining bytes and the text validated before anything is
    // copied. After bad UTF-8 `pos` still stands at the text's first byte.
    bool string(std::string& out) {
        uint64_t n = 0;
        if (!count(n, 1)) return false;
        if (auto e = utf8_error(data + pos, n)) return fail("binary: " + *e);
        out.assign(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return true;
    }

    // Does not check for the end: callers first make sure that four bytes remain for each call.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }

    // JSON has no infinity or NaN, so an infinity that was written as a single comes back as null.
    static JsonValue number_or_null(double d) { return std::isfinite(d) ? JsonValue(d) : JsonValue(); }

    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    // Fills `out` in place and recurses for containers, with `depth` counting those around this
    // value. After a failure `out` may be half built, and the callers drop it. The case numbers
    // are the values of RwtTag and have to change with them.
    bool value(JsonValue& out, int depth) {
        if (pos >= size) return end();
        const uint8_t tag = data[pos++];
        switch (tag) {
            case 0: out = nullptr; return true;
            case 1: out = false; return true;
            case 2: out = true; return true;
            case 3: {
                uint64_t v = 0;
                if (!varint(v)) return false;
                // Undoes the zigzag: 0 - (v & 1) is zero or all ones, so 3 becomes 1 with its bits
                // flipped, which is -2.
                const int64_t n = static_cast<int64_t>((v >> 1) ^ (0 - (v & 1)));
                // Non-negative integers take the unsigned kind, as the JSON parser stores them, so
                // trees from either source agree.
                if (n >= 0) out = static_cast<uint64_t>(n);
                else out = n;
                return true;
            }
            case 4:
                if (left() < 4) return end();
                out = number_or_null(f32());
                return true;
            case 5: {
                if (left() < 8) return end();
                // The two initialisers run in the order written, so the low half is taken first.
                const uint64_t lo = u32(), hi = u32();
                const uint64_t bits = lo | (hi << 32);
                double d;
                std::memcpy(&d, &bits, 8);
                out = number_or_null(d);
                return true;
            }
            case 6: {
                std::string s;
                if (!string(s) || !spend(kStringCost + text_heap_cost(s.size()))) return false;
                out = std::move(s);
                return true;
            }
            case 7: {
                uint64_t index = 0;
                if (!varint(index)) return false;
                if (index >= strings->size()) return fail("binary: bad string ref");
                // Paid before the copy, and for each reference again, since each one makes a text
                // of its own.
                if (!spend(kStringCost + text_heap_cost((*strings)[index].size()))) return false;
                out = (*strings)[index];
                return true;
            }
            case 8: {
                // Bounds the use of the call stack. The root has depth 0, so 512 nested containers
                // pass and the next one fails.
                if (depth >= kRwtMaxDepth) return fail("binary: nesting too deep");
                uint64_t n = 0;
                if (!count(n, 1) || !spend(kArrayCost)) return false;
                out = JsonValue::array();
                auto& items = out.get_ref<JsonValue::array_t&>();
                const size_t reserved = take_reserve(n);
                items.reserve(reserved);
                for (uint64_t i = 0; i < n; ++i) {
                    // Items beyond the reserved room take the other rate, as the vector then has
                    // to reallocate while it grows.
                    if (!spend(i < reserved ? kValueCost : kItemCost)) return false;
                    items.emplace_back();
                    // The reference from back() holds during the recursion, because nothing is
                    // appended to this array until the call returns.
                    if (!value(items.back(), depth + 1)) return false;
                }
                return true;
            }
            case 9: {
                if (depth >= kRwtMaxDepth) return fail("binary: nesting too deep");
                uint64_t n = 0;
                if (!count(n, 1) || !spend(kObjectCost)) return false;
                out = JsonValue::object();
                // The writer emits members in the object's own order, so inserting with the end as
                // hint is cheap. Keys in another order still find their place.
                auto& members = out.get_ref<JsonValue::object_t&>();
                for (uint64_t i = 0; i < n; ++i) {
                    uint64_t key = 0;
                    if (!varint(key)) return false;
                    if (key >= strings->size()) return fail("binary: bad key ref");
                    if (!spend(kMemberCost + text_heap_cost((*strings)[key].size()))) return false;
                    // A repeated key is read again into the same member: the later value wins.
                    auto it = members.try_emplace(members.end(), (*strings)[key]);
                    if (!value(it->second, depth + 1)) return false;
                }
                return true;
            }
            case 10: {
                uint64_t n = 0;
                if (!count(n, 4)) return false;  // four bytes per single
                const size_t reserved = take_reserve(n);
                // Charges the whole list at once, with the entries beyond the reservation counted
                // twice: 10 singles with 4 reserved cost 16 values. The bytes were checked by
                // count(), so the loop needs no test of its own.
                if (!spend(kArrayCost + n * kValueCost + (n - reserved) * kValueCost)) return false;
                out = JsonValue::array();
                auto& items = out.get_ref<JsonValue::array_t&>();
                items.reserve(reserved);
                for (uint64_t i = 0; i < n; ++i) items.push_back(number_or_null(f32()));
                return true;
            }
            default: return fail("binary: unknown tag " + std::to_string(tag));
        }
    }
};

}  // namespace

// `strings` and `lookup` grow together, so an index is the text's position in the table: a, b, a
// gives 0, 1, 0. The search takes the view directly, and a copy is made only for a new text.
uint64_t RwtWriter::intern(std::string_view text) {
    if (const auto it = lookup.find(text); it != lookup.end()) return it->second;
    strings.emplace_back(text);
    const uint64_t index = strings.size() - 1;
    lookup.emplace(std::string(text), index);
    return index;
}

// Appends one value to `body` and recurses for containers. Texts enter the table in order of first
// use, and the body holds only their indexes, so the table can be written ahead of it afterwards.
void RwtWriter::write_value(const JsonValue& value) {
    using T = JsonValue::value_t;
    switch (value.type()) {
        case T::boolean:
            body.push_back(static_cast<uint8_t>(value.get<bool>() ? RwtTag::True : RwtTag::False));
            return;
        case T::number_integer: {
            const int64_t n = value.get<int64_t>();
            body.push_back(static_cast<uint8_t>(RwtTag::Int));
            put_varint(body, (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63));
            return;
        }
        case T::number_unsigned: {
            const uint64_t u = value.get<uint64_t>();
            // Below 2^63 the shift cannot overflow, and the zigzag form of a non-negative number
            // is just its double. Larger numbers do not fit the integer form and go through a
            // double.
            if (u < (uint64_t{1} << 63)) {
                body.push_back(static_cast<uint8_t>(RwtTag::Int));
                put_varint(body, u << 1);
            } else {
                write_double(body, static_cast<double>(u));
            }
            return;
        }
        case T::number_float: write_double(body, value.get<double>()); return;
        case T::string: {
            const auto& s = value.get_ref<const JsonValue::string_t&>();
            if (s.size() < kInlineStringMin) {
                body.push_back(static_cast<uint8_t>(RwtTag::StringRef));
                put_varint(body, intern(s));
            } else {
                body.push_back(static_cast<uint8_t>(RwtTag::InlineString));
                put_varint(body, s.size());
                body.insert(body.end(), s.begin(), s.end());
            }
            return;
        }
        case T::array: {
            const auto& items = value.get_ref<const JsonValue::array_t&>();
            // Four or more numbers that all pass as singles are packed without tags, four bytes
            // each. Integers in such a list read back as floating-point numbers: 1 returns as 1.0.
            // One text, null or number needing a double sends the whole array the tagged way.
            bool singles = items.size() >= 4;
            for (size_t i = 0; singles && i < items.size(); ++i) {
                const auto d = number_as_double(items[i]);
                singles = d && as_single(*d);
            }
            body.push_back(static_cast<uint8_t>(singles ? RwtTag::F32Array : RwtTag::Array));
            put_varint(body, items.size());
            for (const JsonValue& item : items) {
                // The loop above has tested each item, so both optionals hold a value here.
                if (singles) put_f32(body, *as_single(*number_as_double(item)));
                else write_value(item);
            }
            return;
        }
        case T::object: {
            const auto& members = value.get_ref<const JsonValue::object_t&>();
            body.push_back(static_cast<uint8_t>(RwtTag::Object));
            put_varint(body, members.size());
            for (const auto& [key, member] : members) {
                put_varint(body, intern(key));
                write_value(member);
            }
            return;
        }
        default:  // null; binary and discarded values have no place in a document
            body.push_back(static_cast<uint8_t>(RwtTag::Null));
            return;
    }
}

std::vector<uint8_t> write_rwt(const JsonValue& document, bool compress) {
    RwtWriter writer;
    // The body has to be encoded first, since this fills the table that precedes it in the
    // payload.
    writer.write_value(document);

    std::vector<uint8_t> payload;
    put_varint(payload, writer.strings.size());
    for (const std::string& s : writer.strings) {
        put_varint(payload, s.size());
        payload.insert(payload.end(), s.begin(), s.end());
    }
    payload.insert(payload.end(), writer.body.begin(), writer.body.end());

    std::vector<uint8_t> header(kMagic, kMagic + 4);
    header.push_back(compress ? 1 : 0);
    if (compress) {
        // deflate_raw works on a copy of the header, so the original is still there for the
        // uncompressed way out.
        std::vector<uint8_t> out = deflate_raw(payload, header);
        if (!out.empty()) return out;
        header.back() = 0;  // zlib could not start (out of memory): an uncompressed file still reads
    }
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

namespace {

Result<JsonValue, LoadError> read_rwt_document(std::span<const uint8_t> bytes) {
    using R = Result<JsonValue, LoadError>;
    // The length comes first, so that neither the comparison nor the flags byte reads past the
    // end.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0)
        return R::failure(LoadError::skeleton("not a Rigwright binary file (missing RWT magic)"));

    // Owns the inflated bytes that `payload` and the reader point into, so it has to live until
    // the tree is built.
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> payload = bytes.subspan(kHeaderSize);
    if (bytes[4] & 1) {
        auto r = inflate_raw(payload);
        if (!r) return R::failure(r.error());
        inflated = std::move(*r);
        payload = inflated;
    }

    Reader reader(payload, 0);
    std::vector<std::string> strings;
    uint64_t n = 0;
    if (!reader.count(n, 1)) return R::failure(std::move(*reader.error));
    strings.reserve(reader.take_reserve(n));
    for (uint64_t i = 0; i < n; ++i) {
        // The text is read straight into its place in the table, which saves a copy.
        strings.emplace_back();
        if (!reader.string(strings.back()) || !reader.spend(kStringCost + text_heap_cost(strings.back().size())))
            return R::failure(std::move(*reader.error));
    }
    // Attached once the table is complete; it does not change after that.
    reader.strings = &strings;
    JsonValue root;
    // The root is paid for here, as other values are charged by the container that holds them.
    if (!reader.spend(kValueCost) || !reader.value(root, 0)) return R::failure(std::move(*reader.error));
    return R(std::move(root));
}

}  // namespace

Result<JsonValue, LoadError> read_rwt(std::span<const uint8_t> bytes) {
    // The budget keeps a load small, yet the memory may still run out: that is a load error too.
    try {
        return read_rwt_document(bytes);
    } catch (const std::bad_alloc&) {
        return Result<JsonValue, LoadError>::failure(LoadError::skeleton("binary: out of memory"));
    }
}

// `pos` is written back on failure too and then shows where reading stopped. A start beyond the
// payload is moved to its end and fails as an unexpected end.
Result<uint64_t, LoadError> read_rwt_varint(std::span<const uint8_t> payload, size_t& pos) {
    Reader reader(payload, pos);
    uint64_t v = 0;
    const bool ok = reader.varint(v);
    pos = reader.pos;
    if (!ok) return Result<uint64_t, LoadError>::failure(std::move(*reader.error));
    return v;
}

Result<std::string, LoadError> read_rwt_string(std::span<const uint8_t> payload, size_t& pos) {
    Reader reader(payload, pos);
    std::string s;
    const bool ok = reader.string(s);
    pos = reader.pos;
    if (!ok) return Result<std::string, LoadError>::failure(std::move(*reader.error));
    return s;
}

Result<JsonValue, LoadError> read_rwt_value(std::span<const uint8_t> payload, size_t& pos,
                                            const std::vector<std::string>& strings) {
    // Each call starts with fresh budgets and depth 0, so the limits hold per value read and not
    // for the payload as a whole.
    Reader reader(payload, pos, &strings);
    JsonValue v;
    bool ok = false;
    try {
        ok = reader.value(v, 0);
    } catch (const std::bad_alloc&) {
        // `ok` is still false here, and the failure branch below needs an error to hand out.
        reader.fail("binary: out of memory");
    }
    pos = reader.pos;
    if (!ok) return Result<JsonValue, LoadError>::failure(std::move(*reader.error));
    return Result<JsonValue, LoadError>(std::move(v));
}

}  // namespace rw
