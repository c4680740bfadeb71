#pragma once
// Equality of two saved skeleton documents up to what the writer's rules change on a second save. Numbers
// are written rounded to four decimals, so: a member within 0.000001 of its default is left out, and a
// member written as a rounded number may be missing the next time; deform offsets trimmed of zeros may
// trim a value that was written as 0 the next time; frames closer in time than the last decimal are
// written at one time and read back as one frame. Anything else that differs (a number turned null, a
// list of another length, a text or flag changed) is a real loss.
#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "format/json.h"
#include "format/json_value.h"

namespace rw::fuzz {

inline bool is_zero(const JsonValue& v) { return v.is_number() && v.get<double>() == 0; }

// A deform frame's "offset" and "vertices" without leading and trailing zeros.
inline JsonValue trimmed_deform(const JsonValue& frame) {
    JsonValue out = frame;
    auto vertices = frame.find("vertices");
    if (vertices == frame.end() || !vertices->is_array()) return out;
    const auto& list = vertices->get_ref<const JsonValue::array_t&>();
    size_t first = 0, last = list.size();
    while (first < last && is_zero(list[first])) ++first;
    while (last > first && is_zero(list[last - 1])) --last;
    uint64_t offset = frame.contains("offset") && frame["offset"].is_number_unsigned() ? frame["offset"].get<uint64_t>() : 0;
    out["vertices"] = JsonValue::array_t(list.begin() + long(first), list.begin() + long(last));
    out["offset"] = offset + first;
    if (first == last) out.erase("vertices"), out.erase("offset");
    return out;
}

// Two frames of a frame list written at the same time.
inline bool has_equal_times(const JsonValue& frames) {
    std::vector<double> times;
    for (const JsonValue& f : frames) {
        if (!f.is_object()) return false;
        auto t = f.find("time");
        times.push_back(t != f.end() && t->is_number() ? t->get<double>() : 0);
    }
    std::sort(times.begin(), times.end());
    return std::adjacent_find(times.begin(), times.end()) != times.end();
}

// The first difference as a path and a reason, or empty when the documents are equal.
inline std::string document_difference(const JsonValue& a, const JsonValue& b, const std::string& path = "") {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (x == y || std::fabs(x - y) <= 1.5e-4 + 1e-6 * std::fabs(x)) return {};
        return path + ": " + a.dump() + " became " + b.dump();
    }
    if (a.type() != b.type()) return path + ": " + a.dump() + " became " + b.dump();
    if (a.is_array()) {
        if (a.size() > b.size() && has_equal_times(a)) return {};  // frames merged: see above
        if (a.size() != b.size())
            return path + ": " + std::to_string(a.size()) + " items became " + std::to_string(b.size());
        for (size_t i = 0; i < a.size(); ++i)
            if (auto d = document_difference(a[i], b[i], path + "/" + std::to_string(i)); !d.empty()) return d;
        return {};
    }
    if (a.is_object()) {
        // A deform frame: vertices without a type or texture coordinates beside them.
        if ((a.contains("vertices") || b.contains("vertices")) && !a.contains("type") && !b.contains("type") &&
            !a.contains("uvs") && !b.contains("uvs")) {
            const JsonValue x = trimmed_deform(a), y = trimmed_deform(b);
            if (x != a || y != b) return document_difference(x, y, path);
        }
        for (const auto& [key, value] : b.items())
            if (!a.contains(key)) return path + "/" + key + ": added";
        for (const auto& [key, value] : a.items()) {
            auto it = b.find(key);
            if (it == b.end()) {
                if (value.is_number()) continue;  // written near its default, then left out
                return path + "/" + key + ": lost";
            }
            if (auto d = document_difference(value, *it, path + "/" + key); !d.empty()) return d;
        }
        return {};
    }
    return a == b ? std::string() : path + ": " + a.dump() + " became " + b.dump();
}

// Saves `first`, reloads it through `reload` (document → skeleton) and saves again, twice: the first
// reload must give an equal document, the second exactly the same one. The problem found, or empty.
template <class Reload>
std::string save_reload_problem(const SkeletonData& first, Reload reload) {
    const JsonValue a = write_skeleton_json(first);
    auto second = reload(a);
    if (!second) return "saved document fails to load: " + second.error().display();
    const JsonValue b = write_skeleton_json(*second);
    if (auto d = document_difference(a, b); !d.empty()) return "saved document changes when reloaded: " + d;
    auto third = reload(b);
    if (!third) return "document saved twice fails to load: " + third.error().display();
    if (write_skeleton_json(*third) != b) return "document saved twice changes when reloaded";
    return {};
}

}  // namespace rw::fuzz
