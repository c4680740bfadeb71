#pragma once
#include <cstddef>
#include <cstdint>

namespace rw {

inline constexpr float degRad = 0.017453292f;
inline constexpr float radDeg = 57.295776f;
inline constexpr float pi = 3.1415927f;
inline constexpr float pi2 = 6.2831855f;
inline constexpr float halfPi = 1.5707964f;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class BlendMode : uint8_t { Normal, Additive, Multiply, Screen };
enum class Inherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class PositionMode : uint8_t { Fixed, Percent };
enum class SpacingMode : uint8_t { Length, Fixed, Percent, Proportional };
enum class RotateMode : uint8_t { Tangent, Chain, ChainScale };
enum class TransformProperty : uint8_t { Rotate, X, Y, ScaleX, ScaleY, ShearY };

// How a world-transform update treats physics constraints.
enum class PhysicsMode : uint8_t { None, Reset, Update, Pose };

// Kind numbers shared by skins' constraint lists and the update cache (0 is a bone there).
enum class ConstraintKind : uint8_t { Bone = 0, Ik = 1, Transform = 2, Path = 3, Physics = 4 };

struct ConstraintRef {
    ConstraintKind kind;
    size_t index;
    friend bool operator==(const ConstraintRef&, const ConstraintRef&) = default;
};

struct UpdateCacheEntry {
    ConstraintKind kind;
    size_t index;
    friend bool operator==(const UpdateCacheEntry&, const UpdateCacheEntry&) = default;
};

// 64-bit FNV-1a with the format's own start value.
constexpr uint64_t name_hash(const char* s, size_t n) {
    uint64_t h = 0x14650fb0739d0383ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001b3ull;
    return h;
}

}  // namespace rw
