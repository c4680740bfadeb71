#pragma once
// Equality of two saved skeleton documents up to what the writer's rules change on a second save: numbers
// are written rounded to four decimals, and a member within 0.000001 of its default is left out, so a
// member written as a rounded number may be missing the next time. Anything else that differs (a number
// turned null, a list of another length, a text or flag changed) is a real loss.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "format/json_value.h"

namespace rw::fuzz {

// The first difference as a path and a reason, or empty when the documents are equal.
inline std::string document_difference(const JsonValue& a, const JsonValue& b, const std::string& path = "") {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (x == y || std::fabs(x - y) <= 1.5e-4 + 1e-6 * std::fabs(x)) return {};
        return path + ": " + a.dump() + " became " + b.dump();
    }
    if (a.type() != b.type()) return path + ": " + a.dump() + " became " + b.dump();
    if (a.is_array()) {
        if (a.size() != b.size())
            return path + ": " + std::to_string(a.size()) + " items became " + std::to_string(b.size());
        for (size_t i = 0; i < a.size(); ++i)
            if (auto d = document_difference(a[i], b[i], path + "/" + std::to_string(i)); !d.empty()) return d;
        return {};
    }
    if (a.is_object()) {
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

}  // namespace rw::fuzz
