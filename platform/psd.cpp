/*
 * Parses an 8-bit RGB or greyscale Photoshop document into a tree of layers with RGBA pixels.
 * read_document walks the sections in file order: the header, two skipped sections, the layer
 * records, then the channel data of those layers in the same order. A single cursor runs through
 * records and channel data, so a layer must consume its channels' full lengths even when it yields
 * no pixels. Pixels are decoded at once or kept encoded for decode_psd_pixels; both ways use
 * decode_pixels and rely on check_channel having passed. Errors travel as PsdError and become
 * failure results in the two public functions.
 */
#include "platform/psd.h"

#include <cstring>
#include <new>
#include <string_view>

#include <zlib.h>

#include "core/utf8.h"

namespace rw {

namespace {

// Thrown only inside this file and caught by read_psd.
struct PsdError {
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw PsdError{std::move(message)}; }

// A bounds-checked big-endian cursor over one section of the file.
struct Cursor {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    const char* what;  // the section, for the error

    size_t left() const { return bytes.size() - pos; }
    void need(uint64_t n) const {
        // Compares with what is left instead of adding to pos, so a huge 64-bit n cannot wrap
        // around. Keeping pos within the span also keeps left() from underflowing.
        if (n > left()) fail(std::string("truncated ") + what);
    }
    std::span<const uint8_t> take(uint64_t n) {
        need(n);
        auto s = bytes.subspan(pos, size_t(n));
        pos += size_t(n);
        return s;
    }
    void skip(uint64_t n) { take(n); }
    uint8_t u8() { return take(1)[0]; }
    uint16_t u16() {
        auto s = take(2);
        return uint16_t(s[0] << 8 | s[1]);
    }
    uint32_t u32() {
        auto s = take(4);
        return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | uint32_t(s[3]);
    }
    // Values from 0x8000 up become negative: 0xFFFF reads as -1, the id of the alpha channel.
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    // A length-prefixed section as its own cursor.
    Cursor section(const char* name) {
        const uint32_t n = u32();
        // Checked here although take() checks again, so that the error names the inner section and
        // not the enclosing one. take() then moves this cursor past the whole section, however
        // little of it the returned cursor reads.
        if (n > left()) fail(std::string("truncated ") + name);
        return Cursor{take(n), 0, name};
    }
};

enum : uint16_t { kGreyscale = 1, kRgb = 3 };

// Every layer's pixels together stay below this, whatever the file claims.
constexpr uint64_t kMaxLayerPixelBytes = uint64_t(4) << 30;

struct ChannelInfo {
    int16_t id;
    // Counts the two-byte compression code as well as the sample data behind it.
    uint32_t length;
};

struct Record {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<ChannelInfo> channels;
    uint8_t opacity = 255, flags = 0;
    std::string name;
    std::optional<uint32_t> section;  // 1, 2: group; 3: end of a group's children
    bool has_mask = false;
};

// Pascal names are UTF-8 from most writers; anything else is taken as Latin-1.
std::string pascal_name(std::span<const uint8_t> raw) {
    std::string text(raw.begin(), raw.end());
    if (valid_utf8(text)) return text;
    std::string out;
    // A Latin-1 byte's value is its code point, so 0xE9 becomes U+00E9.
    for (uint8_t b : raw) append_utf8(out, b);
    return out;
}

std::string utf16be_name(Cursor& c) {
    const uint32_t count = c.u32();
    // Widened before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and pass the
    // bounds check.
    auto units = c.take(uint64_t(count) * 2);
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = uint32_t(units[2 * i] << 8 | units[2 * i + 1]);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            const uint32_t lo = uint32_t(units[2 * i + 2] << 8 | units[2 * i + 3]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        // A surrogate still here has no partner and has no valid UTF-8 form, so the replacement
        // character stands in for it.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        if (u == 0 && i + 1 == count) break;  // some writers end the name with a NUL
        // Remembered so that an overlong name is cut before the character that passed the limit,
        // never in the middle of its UTF-8 bytes.
        const size_t before = out.size();
        append_utf8(out, u);
        if (out.size() > kMaxPsdNameBytes) {
            out.resize(before);
            break;
        }
    }
    return out;
}

Record read_record(Cursor& c, uint16_t max_channels) {
    Record r;
    r.top = c.i32();
    r.left = c.i32();
    r.bottom = c.i32();
    r.right = c.i32();
    const uint16_t channels = c.u16();
    if (channels > max_channels) fail("layer has " + std::to_string(channels) + " channels");
    // Each entry is a 2-byte id and a 4-byte length; checking them together comes before the
    // reserve.
    c.need(uint64_t(channels) * 6);
    r.channels.reserve(channels);
    for (uint16_t i = 0; i < channels; ++i) {
        const int16_t id = c.i16();
        r.channels.push_back({id, c.u32()});
    }
    auto sig = c.take(4);
    if (std::memcmp(sig.data(), "8BIM", 4) != 0) fail("bad blend mode signature in layer records");
    c.skip(4);  // blend mode key
    r.opacity = c.u8();
    c.skip(1);  // clipping
    r.flags = c.u8();
    c.skip(1);
    Cursor extra = c.section("layer records");
    extra.what = "layer records";
    Cursor mask = extra.section("layer records");
    // Only the mask section's length is looked at; `extra` already stands behind its contents.
    r.has_mask = mask.bytes.size() >= 20;
    extra.section("layer records");  // blending ranges
    const uint8_t name_length = extra.u8();
    r.name = pascal_name(extra.take(name_length));
    // The length byte and the name are padded together to a multiple of 4: a 5-byte name takes 6
    // bytes and 2 of padding, a 3-byte name none. The min accepts a record that ends before its
    // padding.
    extra.skip(std::min<size_t>((4 - (1 + name_length) % 4) % 4, extra.left()));
    // Additional layer information: tagged blocks up to the end of the record.
    while (extra.left() >= 12) {
        auto block_sig = extra.take(4);
        // An unknown signature ends the scan without an error. The rest of the record can be
        // ignored because `c` was moved past all of `extra` when the section was opened.
        if (std::memcmp(block_sig.data(), "8BIM", 4) != 0 && std::memcmp(block_sig.data(), "8B64", 4) != 0) break;
        auto key = extra.take(4);
        Cursor block = extra.section("layer records");
        block.what = "layer records";
        const std::string_view k(reinterpret_cast<const char*>(key.data()), 4);
        // The Unicode name replaces the Pascal name read above.
        if (k == "luni") r.name = utf16be_name(block);
        else if ((k == "lsct" || k == "lsdk") && block.left() >= 4) r.section = block.u32();
    }
    return r;
}

enum : uint16_t { kRaw = 0, kRle = 1, kZip = 2, kZipPredicted = 3 };

// Deflate turns at most 1032 bytes into one (a 258-byte match in two bits), so shorter ZIP data
// cannot inflate to the layer's size.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The compression of a channel that will be decoded, after checking that its data can hold w × h
// samples. Runs before the layer's pixels are allocated.
uint16_t check_channel(std::span<const uint8_t> data, uint64_t w, uint64_t h) {
    if (data.size() < 2) fail("truncated channel image data");
    const uint16_t compression = uint16_t(data[0] << 8 | data[1]);
    if (compression > kZipPredicted) fail("unsupported channel compression " + std::to_string(compression));
    // The caller has passed w and h through check_image_size, so w * h * 4 is within
    // kMaxImageBytes and the products below cannot overflow.
    const uint64_t n = data.size() - 2;
    bool fits = false;
    if (compression == kRaw) fits = n >= w * h;
    // Each row takes at least two bytes per 128 pixels.
    else if (compression == kRle) fits = n >= h * 2 + h * ((w + 127) / 128) * 2;
    else fits = n > 0 && (n + 1) * kMaxDeflateRatio >= w * h;
    if (!fits) fail("truncated channel image data");
    return compression;
}

// A zlib stream into every fourth byte of `out`; it must inflate to exactly w × h samples.
// With prediction each sample is stored as the difference to its left neighbour in the row.
void inflate_channel(std::span<const uint8_t> data, uint32_t w, uint32_t h, bool predicted, uint8_t* out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    // Releases zlib's state on every way out, including the exceptions thrown from the loop.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());  // a channel's length is 32 bits
    const uint64_t total = uint64_t(w) * h;
    uint64_t done = 0;
    // x and left live outside the loop because a row may continue from one filled buffer into the
    // next.
    uint32_t x = 0;
    uint8_t left = 0;
    uint8_t buffer[1 << 16];
    for (int ret = Z_OK; ret != Z_STREAM_END;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_MEM_ERROR) throw std::bad_alloc();
        // The whole input was supplied at the start and the output buffer is empty again on each
        // pass, so a lack of progress means that the data ended before the stream did.
        if (ret == Z_BUF_ERROR) fail("truncated ZIP channel data");
        if (ret != Z_OK && ret != Z_STREAM_END) fail("corrupt ZIP channel data");
        const size_t got = sizeof buffer - z.avail_out;
        // Must come before the samples are written: it is what keeps a stream that inflates too
        // far from running past the end of `out`.
        if (got > total - done) fail("ZIP channel data inflates to the wrong size");
        uint8_t* dst = out + done * 4;
        for (size_t i = 0; i < got; ++i) {
            uint8_t v = buffer[i];
            if (predicted) {
                // A row's first sample is stored as it is, and sums wrap at 256: stored 10, 5, 250
                // gives 10, 15, 9.
                if (x != 0) v = uint8_t(v + left);
                left = v;
                if (++x == w) x = 0;
            }
            dst[i * 4] = v;
        }
        done += got;
    }
    // Catches a stream that ended properly but too early.
    if (done != total) fail("ZIP channel data inflates to the wrong size");
}

// One channel's samples into every fourth byte of `out` (w × h pixels); check_channel has passed.
void decode_channel(std::span<const uint8_t> data, uint32_t w, uint32_t h, uint8_t* out) {
    Cursor c{data, 0, "channel image data"};
    const uint16_t compression = c.u16();
    const uint64_t pixels = uint64_t(w) * h;
    if (compression == kRaw) {
        auto raw = c.take(pixels);
        for (uint64_t i = 0; i < pixels; ++i) out[i * 4] = raw[i];
        return;
    }
    if (compression == kZip || compression == kZipPredicted) {
        inflate_channel(c.take(c.left()), w, h, compression == kZipPredicted, out);
        return;
    }
    // The byte counts of all rows come first, then the packed rows one after another.
    auto counts = c.take(uint64_t(h) * 2);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t count = uint32_t(counts[2 * y] << 8 | counts[2 * y + 1]);
        // Each row gets its own span, so a damaged run cannot read into the next row's data.
        auto row = c.take(count);
        uint8_t* dst = out + uint64_t(y) * w * 4;
        uint32_t x = 0;
        for (size_t i = 0; i < row.size();) {
            // PackBits: n from 0 to 127 copies the next n + 1 bytes, n from -127 to -1 repeats the
            // next byte 1 - n times, and -128 does nothing. The bytes 02 10 20 30 FD 07 give 10 20
            // 30 and then 07 four times, as FD is -3.
            const int8_t n = int8_t(row[i++]);
            if (n >= 0) {
                const uint32_t run = uint32_t(n) + 1;
                // i and x never pass row.size() and w, so neither subtraction can underflow.
                if (run > row.size() - i || run > w - x) fail("corrupt RLE row");
                for (uint32_t k = 0; k < run; ++k) dst[size_t(x + k) * 4] = row[i + k];
                i += run;
                x += run;
            } else if (n != -128) {
                const uint32_t run = uint32_t(1 - n);
                if (i >= row.size() || run > w - x) fail("corrupt RLE row");
                const uint8_t v = row[i++];
                for (uint32_t k = 0; k < run; ++k) dst[size_t(x + k) * 4] = v;
                x += run;
            }
        }
        if (x != w) fail("corrupt RLE row");
    }
}

// Where a channel's samples go in an RGBA pixel; -1 for channels the mode does not show (masks).
int channel_offset(int16_t id, uint16_t mode) {
    if (id == -1) return 3;
    // The ids 0, 1 and 2 are red, green and blue, which are also their byte positions in an RGBA
    // pixel.
    if (mode == kRgb && id >= 0 && id <= 2) return id;
    if (mode == kGreyscale && id == 0) return 0;
    return -1;
}

std::string layer_label(size_t index, const std::string& name) {
    return "layer " + std::to_string(index + 1) + " \"" + name + "\"";
}

// Decodes checked channels into a fresh image.
RgbaImage decode_pixels(const PsdEncodedPixels& e) {
    RgbaImage image;
    image.width = e.width;
    image.height = e.height;
    const size_t n = size_t(e.width) * e.height;
    image.pixels.assign(n * 4, 0);
    // With no alpha channel nothing else writes the fourth byte, and the zero fill would leave the
    // layer fully transparent.
    if (!e.alpha)
        for (size_t i = 0; i < n; ++i) image.pixels[i * 4 + 3] = 255;
    for (const PsdEncodedPixels::Channel& ch : e.channels)
        decode_channel(ch.data, e.width, e.height, image.pixels.data() + ch.offset);
    // Grey samples were decoded into red only; this copies them to green and blue, so it must
    // follow the channel loop.
    if (e.mode == kGreyscale)
        for (size_t i = 0; i < n; ++i) image.pixels[i * 4 + 1] = image.pixels[i * 4 + 2] = image.pixels[i * 4];
    return image;
}

PsdReaderLayer read_layer(const Record& r, Cursor& c, uint16_t mode, bool deferred, uint64_t& total_bytes,
                          const std::string& label) {
    PsdReaderLayer layer;
    layer.name = r.name;
    layer.hidden = (r.flags & 0x02) != 0;
    layer.opacity = float(r.opacity) / 255.0f;
    layer.left = r.left;
    layer.top = r.top;
    layer.has_mask = r.has_mask;
    if (r.bottom < r.top || r.right < r.left) fail("bad layer bounds");
    // Widened first because the difference of two 32-bit coordinates can reach 4294967295. The
    // check above ensures that it is not negative.
    const uint64_t w = uint64_t(int64_t(r.right) - r.left), h = uint64_t(int64_t(r.bottom) - r.top);
    const bool is_group = r.section && (*r.section == 1 || *r.section == 2 || *r.section == 3);
    std::vector<std::span<const uint8_t>> data;
    data.reserve(r.channels.size());
    // Must run before any early return: it moves the shared cursor past this layer's channels, and
    // the next layer would otherwise start reading in the wrong place.
    for (const ChannelInfo& ch : r.channels) data.push_back(c.take(ch.length));
    if (w == 0 || h == 0 || is_group) return layer;

    // Every size is known before the pixels are allocated: a layer with no channel to decode has
    // no pixels, whatever its bounds claim, and each decoded channel must be able to fill them.
    PsdEncodedPixels encoded;
    for (size_t i = 0; i < r.channels.size(); ++i) {
        const int offset = channel_offset(r.channels[i].id, mode);
        if (offset < 0) continue;
        encoded.alpha = encoded.alpha || offset == 3;
        encoded.channels.push_back({offset, data[i]});
    }
    if (encoded.channels.empty()) return layer;
    if (auto size = check_image_size(w, h); !size) fail("layer " + size.error());
    // Done for deferred layers too, so data too short for its layer fails while the document is
    // read. Faults inside the compressed data show only when it is decoded.
    for (const PsdEncodedPixels::Channel& ch : encoded.channels) check_channel(ch.data, w, h);
    encoded.width = uint32_t(w);
    encoded.height = uint32_t(h);
    encoded.mode = mode;
    if (deferred) {
        // A later decode happens outside read_document's loop, which adds the label to errors, so
        // the label travels with the data.
        encoded.label = label;
        layer.encoded = std::move(encoded);
        return layer;
    }
    // Added up before decode_pixels allocates. Deferred layers have returned by now and do not
    // count.
    total_bytes += w * h * 4;
    if (total_bytes > kMaxLayerPixelBytes) fail("layers too large");
    layer.pixels = decode_pixels(encoded);
    return layer;
}

PsdDocument read_document(std::span<const uint8_t> bytes, bool deferred) {
    Cursor c{bytes, 0, "header"};
    auto sig = c.take(4);
    if (std::memcmp(sig.data(), "8BPS", 4) != 0) fail("not a Photoshop document");
    const uint16_t version = c.u16();
    if (version == 2) fail("large document format (PSB) is not supported");
    if (version != 1) fail("unsupported version " + std::to_string(version));
    c.skip(6);
    const uint16_t channels = c.u16();
    if (channels < 1 || channels > 56) fail("bad channel count " + std::to_string(channels));
    PsdDocument doc;
    doc.height = c.u32();
    doc.width = c.u32();
    if (doc.width < 1 || doc.height < 1 || doc.width > 30000 || doc.height > 30000)
        fail("bad document size " + std::to_string(doc.width) + "x" + std::to_string(doc.height));
    const uint16_t depth = c.u16();
    if (depth != 8) fail("unsupported bit depth " + std::to_string(depth) + " (only 8 bits per channel)");
    const uint16_t mode = c.u16();
    if (mode != kRgb && mode != kGreyscale)
        fail("unsupported colour mode " + std::to_string(mode) + " (only RGB and greyscale)");
    // Names the section in case its length field itself is cut off; section() reports a body that
    // is too short. The returned cursor is dropped, since the call is needed only to move past the
    // contents.
    c.what = "colour mode data";
    c.section("colour mode data");
    c.what = "image resources";
    c.section("image resources");
    c.what = "layer and mask information";
    if (c.left() == 0) return doc;  // some writers stop after the resources of a flat document
    Cursor layer_and_mask = c.section("layer and mask information");
    if (layer_and_mask.left() == 0) return doc;
    Cursor info = layer_and_mask.section("layer information");
    if (info.left() == 0) return doc;
    info.what = "layer records";
    const int16_t raw_count = info.i16();
    // Only the magnitude of the count is used. Negating in 32 bits lets -32768 become 32768, which
    // does not fit in 16.
    const uint32_t count = uint32_t(raw_count < 0 ? -int32_t(raw_count) : raw_count);
    // A record takes at least 34 bytes: never reserve more than the section can hold.
    info.need(uint64_t(count) * 34);
    std::vector<Record> records;
    records.reserve(count);
    // Allows a layer 8 channels beyond the document's own, so at most 64.
    for (uint32_t i = 0; i < count; ++i) records.push_back(read_record(info, channels + 8));

    info.what = "channel image data";
    uint64_t total_bytes = 0;
    // stack[0] is the top level and each further entry collects the children of an open group. A
    // group arrives as its end marker (3), its children, then its own record (1 or 2): the records
    // 3, A, 1 "G", B become G holding A, followed by B.
    std::vector<std::vector<PsdReaderLayer>> stack(1);
    for (size_t index = 0; index < records.size(); ++index) {
        const Record& r = records[index];
        const std::string label = layer_label(index, r.name);
        PsdReaderLayer layer;
        try {
            layer = read_layer(r, info, mode, deferred, total_bytes, label);
        } catch (const PsdError& e) {
            fail(label + ": " + e.message);
        }
        if (r.section == 3u) {
            // The stack holds one entry more than there are open groups, so this fails when the
            // marker would open one group too many. The marker's own layer is dropped; it was read
            // to move the cursor.
            if (stack.size() > kMaxPsdGroupDepth)
                fail("groups nested deeper than " + std::to_string(kMaxPsdGroupDepth) + " levels");
            stack.emplace_back();
        } else if (r.section == 1u || r.section == 2u) {
            std::vector<PsdReaderLayer> children;
            // A group record with no open marker becomes an empty group, and the layers before it
            // stay its siblings.
            if (stack.size() > 1) {
                // Moved out before pop_back destroys the entry; after that, stack.back() is the
                // level that receives the group itself.
                children = std::move(stack.back());
                stack.pop_back();
            }
            layer.children = std::move(children);
            stack.back().push_back(std::move(layer));
        } else {
            stack.back().push_back(std::move(layer));
        }
    }
    // A group whose record is missing leaves its children in the enclosing level.
    while (stack.size() > 1) {
        std::vector<PsdReaderLayer> open = std::move(stack.back());
        stack.pop_back();
        // Works from the innermost level outwards and appends, which keeps file order: 3, A, 3, B
        // ends as A, B.
        for (PsdReaderLayer& l : open) stack.back().push_back(std::move(l));
    }
    doc.layers = std::move(stack[0]);
    return doc;
}

}  // namespace

Result<PsdDocument> read_psd(std::span<const uint8_t> bytes, PsdPixelMode mode) {
    try {
        return read_document(bytes, mode == PsdPixelMode::Deferred);
    } catch (const PsdError& e) {
        return Result<PsdDocument>::failure(e.message);
    } catch (const std::bad_alloc&) {
        return Result<PsdDocument>::failure("out of memory");
    }
}

Result<RgbaImage> decode_psd_pixels(const PsdEncodedPixels& encoded) {
    try {
        // Sizes, offsets and data lengths are not checked again here, so `encoded` must be as
        // read_psd produced it in deferred mode.
        return decode_pixels(encoded);
    } catch (const PsdError& e) {
        return Result<RgbaImage>::failure(encoded.label + ": " + e.message);
    } catch (const std::bad_alloc&) {
        return Result<RgbaImage>::failure(encoded.label + ": out of memory");
    }
}

}  // namespace rw
