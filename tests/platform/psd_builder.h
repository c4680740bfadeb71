/*
 * Callers describe layers as PsdRecord values in file order, and psd_file() serialises them with
 * big-endian integers. image_record() fills a record from RGBA pixels through encode_channel(),
 * while group_divider() and group_record() make the two markers that enclose a group's children.
 * psd_file() writes bounds and channel bytes as it finds them, without checking that they agree,
 * so a test can change a record in between to get an inconsistent document.
 */
#pragma once
// Builds Photoshop documents byte by byte for the tests and benchmarks: layer records with raw, RLE
// or ZIP channels (with or without prediction), groups and Unicode names.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/png.h"

namespace rw::test {

struct PsdChannel {
    int16_t id = 0;
    // The length written to the file is data.size(), so it counts those two bytes as well.
    std::vector<uint8_t> data;  // from the two compression bytes on
};

// right and bottom are exclusive: a layer 8 wide at left 3 has right 11.
struct PsdRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<PsdChannel> channels;
    std::string name;
    bool unicode = false;  // the name as a "luni" block (ASCII only here), the Pascal name left empty
    // When set, an "lsct" block with this value is written; the helpers below use 3 for a divider
    // and 1 for a group.
    std::optional<uint32_t> section;
    uint8_t opacity = 255, flags = 0;
};

// Only the low 16 bits are kept, so channel id -1 is stored as 0xFFFF.
inline void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// PackBits, as Photoshop's RLE rows use it.
inline std::vector<uint8_t> packbits(const uint8_t* row, uint32_t w) {
    std::vector<uint8_t> out;
    uint32_t x = 0;
    while (x < w) {
        uint32_t run = 1;
        while (x + run < w && run < 128 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            // A repeat packet stores 257 minus its length: 255 for a run of 2, 129 for the longest
            // run of 128.
            out.push_back(uint8_t(257 - run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Starting at 1 is right because row[x] is known to differ from its neighbour. The literal
        // stops just before the next equal pair, so that the pair becomes a run: 5 6 7 7 gives 1 5
        // 6, then 255 7.
        uint32_t lit = 1;
        while (x + lit < w && lit < 128 && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1])) ++lit;
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row + x, row + x + lit);
        x += lit;
    }
    return out;
}

// One channel (0 to 3 of the RGBA pixels) raw, as RLE rows, or deflated with zlib, optionally as
// per-row deltas.
inline std::vector<uint8_t> encode_channel(const RgbaImage& img, int offset, uint16_t compression) {
    std::vector<uint8_t> samples(size_t(img.width) * img.height);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = img.pixels[i * 4 + size_t(offset)];
    if (compression == 1) {
        // The byte counts of all rows come before the first row's data, so the packed rows are
        // gathered apart and appended at the end.
        std::vector<uint8_t> out, rows;
        put16(out, 1);
        for (uint32_t y = 0; y < img.height; ++y) {
            const std::vector<uint8_t> row = packbits(samples.data() + size_t(y) * img.width, img.width);
            put16(out, uint32_t(row.size()));
            rows.insert(rows.end(), row.begin(), row.end());
        }
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
    // Going from right to left keeps row[x - 1] original until it has been used: 10 12 15 becomes
    // 10 2 3. The first sample of each row stays as it is.
    if (compression == 3)
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = img.width; x-- > 1;) {
                uint8_t* row = samples.data() + size_t(y) * img.width;
                row[x] = uint8_t(row[x] - row[x - 1]);
            }
    std::vector<uint8_t> out;
    put16(out, compression);
    if (compression == 0) {
        out.insert(out.end(), samples.begin(), samples.end());
        return out;
    }
    // size goes in as the buffer's capacity and comes back as the compressed length, so only that
    // many bytes are copied below.
    uLongf size = compressBound(uLong(samples.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, samples.data(), uLong(samples.size()), 9);
    out.insert(out.end(), packed.begin(), packed.begin() + ptrdiff_t(size));
    return out;
}

inline PsdRecord image_record(const std::string& name, int32_t left, int32_t top, const RgbaImage& img,
                              uint16_t compression = 0) {
    PsdRecord r;
    r.name = name;
    r.left = left, r.top = top, r.right = left + int32_t(img.width), r.bottom = top + int32_t(img.height);
    // The two arrays run in parallel: id -1 is alpha, taken from byte 3 of each pixel. Alpha is
    // therefore channels[0] and red channels[1], an order that tests replacing a channel depend
    // on.
    const int16_t ids[4] = {-1, 0, 1, 2};
    const int offsets[4] = {3, 0, 1, 2};
    for (int c = 0; c < 4; ++c) r.channels.push_back({ids[c], encode_channel(img, offsets[c], compression)});
    return r;
}

// In file order a group is its divider, then its children (bottom first), then the group record.
inline PsdRecord group_divider() {
    PsdRecord r;
    r.name = "</Layer group>";
    r.section = 3;
    return r;
}
inline PsdRecord group_record(const std::string& name, bool unicode = false) {
    PsdRecord r;
    r.name = name;
    r.unicode = unicode;
    r.section = 1;
    return r;
}

inline std::vector<uint8_t> psd_file(uint32_t width, uint32_t height, const std::vector<PsdRecord>& records) {
    std::vector<uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // Four channels, then height before width, 8 bits per channel and colour mode 3 (RGB). The two
    // zero lengths after them are the empty colour mode data and image resources.
    put16(b, 4);
    put32(b, height), put32(b, width);
    put16(b, 8), put16(b, 3);
    put32(b, 0), put32(b, 0);
    // All records precede all channel data in the file, so the two are built separately and joined
    // after the loop. Channel data must follow the order of the records, since only its lengths
    // are stored there.
    std::vector<uint8_t> info, data;
    put16(info, uint32_t(records.size()));
    for (const PsdRecord& r : records) {
        put32(info, uint32_t(r.top)), put32(info, uint32_t(r.left)), put32(info, uint32_t(r.bottom)),
            put32(info, uint32_t(r.right));
        put16(info, uint32_t(r.channels.size()));
        for (const PsdChannel& ch : r.channels) {
            put16(info, uint16_t(ch.id));
            put32(info, uint32_t(ch.data.size()));
            data.insert(data.end(), ch.data.begin(), ch.data.end());
        }
        for (char c : std::string("8BIMnorm")) info.push_back(uint8_t(c));
        info.push_back(r.opacity), info.push_back(0), info.push_back(r.flags), info.push_back(0);
        std::vector<uint8_t> extra;
        // Empty layer mask data and empty blending ranges.
        put32(extra, 0), put32(extra, 0);
        const std::string pascal = r.unicode ? std::string() : r.name.substr(0, 255);
        // The name has a one-byte length, hence the cut at 255. Length byte and text are padded
        // together to a multiple of 4: "Arm" needs no padding, "b" needs two zeros. The 8 bytes
        // already in extra do not disturb this.
        extra.push_back(uint8_t(pascal.size()));
        extra.insert(extra.end(), pascal.begin(), pascal.end());
        while (extra.size() % 4) extra.push_back(0);
        // Appends a tagged block: the signature, a four-character key, the body's length and the
        // body.
        auto block = [&](const char* key, const std::vector<uint8_t>& body) {
            for (const char* k : {"8BIM", key})
                for (int i = 0; i < 4; ++i) extra.push_back(uint8_t(k[i]));
            put32(extra, uint32_t(body.size()));
            extra.insert(extra.end(), body.begin(), body.end());
        };
        if (r.unicode) {
            std::vector<uint8_t> body;
            // The count is in UTF-16 units, which equals the byte count only because the name is
            // ASCII.
            put32(body, uint32_t(r.name.size()));
            for (char c : r.name) put16(body, uint8_t(c));
            while (body.size() % 4) body.push_back(0);
            block("luni", body);
        }
        if (r.section) {
            std::vector<uint8_t> body;
            put32(body, *r.section);
            block("lsct", body);
        }
        put32(info, uint32_t(extra.size()));
        info.insert(info.end(), extra.begin(), extra.end());
    }
    info.insert(info.end(), data.begin(), data.end());
    if (info.size() % 2) info.push_back(0);
    // The outer length also covers the inner length field and the global mask length, 4 bytes
    // each.
    put32(b, uint32_t(info.size() + 8));
    put32(b, uint32_t(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    put32(b, 0);  // global layer mask
    return b;
}

}  // namespace rw::test
