#pragma once
#include <string>
#include <utility>

namespace rw {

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
