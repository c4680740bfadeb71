#pragma once
// Test-side writer of .skel 3.8 files: lays the fields out big-endian in the order the reader takes them,
// so fixtures are built in code instead of being committed as opaque bytes.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rw::test {

struct SkelWriter {
    std::vector<uint8_t> bytes;

    SkelWriter& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    SkelWriter& raw(std::initializer_list<uint8_t> bs) {
        bytes.insert(bytes.end(), bs);
        return *this;
    }
    SkelWriter& boolean(bool b) { return byte(b ? 1 : 0); }
    SkelWriter& bits(uint32_t v) {
        return raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    SkelWriter& int32(int32_t v) { return bits(static_cast<uint32_t>(v)); }
    SkelWriter& f32(float f) { return bits(std::bit_cast<uint32_t>(f)); }
    SkelWriter& floats(std::initializer_list<float> fs) {
        for (float f : fs) f32(f);
        return *this;
    }
    SkelWriter& color(uint32_t rgba) { return bits(rgba); }
    // Shortest encoding; zigzag first without optimize-positive.
    SkelWriter& varint(int32_t v, bool optimize_positive = true) {
        uint32_t u = static_cast<uint32_t>(v);
        if (!optimize_positive) u = (u << 1) ^ static_cast<uint32_t>(v >> 31);
        while (u >= 0x80) {
            byte(static_cast<uint8_t>(u | 0x80));
            u >>= 7;
        }
        return byte(static_cast<uint8_t>(u));
    }
    SkelWriter& string(std::optional<std::string_view> s) {
        if (!s) return varint(0);
        varint(static_cast<int32_t>(s->size()) + 1);
        bytes.insert(bytes.end(), s->begin(), s->end());
        return *this;
    }
    // A string-table reference: 0 is none, n the n-th entry.
    SkelWriter& ref(int32_t index) { return varint(index); }
    SkelWriter& shorts(std::initializer_list<uint16_t> values) {
        varint(static_cast<int32_t>(values.size()));
        for (uint16_t v : values) raw({uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    SkelWriter& append(const SkelWriter& w) {
        bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
        return *this;
    }
};

// A whole file: header, string table and the sections in file order. A section left unset is written
// empty (its counts 0).
struct SkelFile {
    std::optional<std::string> hash = "hash";
    std::optional<std::string> version = "3.8.99";
    float x = 0, y = 0, width = 0, height = 0;
    bool nonessential = false;
    float fps = 30;
    std::optional<std::string> images, audio;
    std::vector<std::optional<std::string>> strings;
    std::optional<SkelWriter> bones, slots, ik, transform, path, skins, events, animations;

    std::vector<uint8_t> build() const {
        SkelWriter w;
        w.string(hash).string(version).floats({x, y, width, height}).boolean(nonessential);
        if (nonessential) w.f32(fps).string(images).string(audio);
        w.varint(static_cast<int32_t>(strings.size()));
        for (const auto& s : strings) w.string(s);
        for (const auto* section : {&bones, &slots, &ik, &transform, &path}) section_or_empty(w, *section);
        if (skins) w.append(*skins);
        else w.varint(0).varint(0);  // no default skin, no named skins
        section_or_empty(w, events);
        section_or_empty(w, animations);
        return w.bytes;
    }

private:
    static void section_or_empty(SkelWriter& w, const std::optional<SkelWriter>& section) {
        if (section) w.append(*section);
        else w.varint(0);
    }
};

// The eight group counts of an animation with no timelines.
inline SkelWriter empty_animation_body() {
    SkelWriter w;
    for (int k = 0; k < 8; ++k) w.varint(0);
    return w;
}

}  // namespace rw::test
