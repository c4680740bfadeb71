#pragma once
// Shared by the .skel section readers only.
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "format/skel_binary.h"

namespace rw::skel {

// Carries a failure out of any function returning a SkelResult.
struct Fail {
    LoadError error;
    template <class T>
    operator SkelResult<T>() && {
        return SkelResult<T>::failure(std::move(error));
    }
};

inline Fail fail(std::string message) { return Fail{LoadError::skeleton(std::move(message))}; }

#define RW_SKEL_CAT2(a, b) a##b
#define RW_SKEL_CAT(a, b) RW_SKEL_CAT2(a, b)
// SKEL_TRY(float x, reader.read_float()); declares x or returns the failure.
#define SKEL_TRY_IMPL(tmp, decl, expr) \
    auto tmp = (expr);                 \
    if (!tmp) return ::rw::skel::Fail{tmp.error()}; \
    decl = std::move(*tmp)
#define SKEL_TRY(decl, expr) SKEL_TRY_IMPL(RW_SKEL_CAT(skel_try_, __COUNTER__), decl, expr)
// SKEL_CHECK(read_something(reader)); for reads whose value is not needed.
#define SKEL_CHECK(expr) \
    if (auto skel_check = (expr); !skel_check) return ::rw::skel::Fail { skel_check.error() }

inline JsonValue number(float f) { return std::isfinite(f) ? JsonValue(static_cast<double>(f)) : JsonValue(nullptr); }
// Counts, indices and orders: negative values are written as 0.
inline JsonValue count(int32_t v) { return JsonValue(static_cast<uint64_t>(v < 0 ? 0 : v)); }
// Signed integers keep their sign; non-negative ones are unsigned numbers like everywhere else.
inline JsonValue integer(int64_t v) {
    return v < 0 ? JsonValue(v) : JsonValue(static_cast<uint64_t>(v));
}
inline std::string or_empty(const std::optional<std::string>& s) { return s.value_or(std::string()); }
inline JsonValue text(const std::optional<std::string>& s) { return JsonValue(or_empty(s)); }

}  // namespace rw::skel

namespace rw {

struct SkelAttachment {
    std::string name;  // its own name, or the key when the file gives none
    JsonValue value;
};
SkelResult<SkelAttachment> read_skel_attachment(SkelReader& reader, bool nonessential, const std::string& key);

}  // namespace rw
