#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/atlas_region.h"

namespace rw {

struct AtlasPage {
    std::string name;
    std::string minFilter = "Linear", magFilter = "Linear";
    std::string wrapU = "ClampToEdge", wrapV = "ClampToEdge";
    std::string format = "RGBA8888";
    float width = 0, height = 0;
    bool pma = false;
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;  // all pages, in file order

    // The first region of exactly that name, in list order.
    const AtlasRegion* find_region(std::string_view name) const;
};

// The failure of every skeleton and atlas reader.
struct LoadError {
    enum class Kind { Json, Atlas, Skeleton, Io };
    Kind kind;
    std::string message;

    static LoadError json(std::string m) { return {Kind::Json, std::move(m)}; }
    static LoadError atlas(std::string m) { return {Kind::Atlas, std::move(m)}; }
    static LoadError skeleton(std::string m) { return {Kind::Skeleton, std::move(m)}; }
    static LoadError io(std::string m) { return {Kind::Io, std::move(m)}; }

    // "json: …", "atlas: …", "skeleton: …" or "io: …".
    std::string display() const;
    friend bool operator==(const LoadError&, const LoadError&) = default;
};

}  // namespace rw
