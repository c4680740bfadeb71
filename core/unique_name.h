#pragma once
// Numbering a wanted name until it is free: "arm", "arm2", "arm3", ... or, with a separator, "arm_2".
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace rw {

// The name itself when free, else name + separator + 2, 3, ...; taken(name) says whether a name is used.
template <class Taken>
std::string unique_name(const std::string& wanted, Taken&& taken, const char* separator = "") {
    if (!taken(wanted)) return wanted;
    for (size_t n = 2;; ++n) {
        std::string candidate = wanted + separator + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

// unique_name for many names against one growing set. The search for a wanted name resumes at the
// number where the last one for it stopped (every number below it was taken, and names are never
// given back), so N names cost O(N) however many of them share one base.
class UniqueNames {
public:
    explicit UniqueNames(std::string separator = "") : separator_(std::move(separator)) {}
    // A name that is taken already (one the document holds).
    void insert(std::string name) { taken_.insert(std::move(name)); }
    bool contains(const std::string& name) const { return taken_.count(name) != 0; }
    // The unique form of `wanted`, now taken.
    std::string take(const std::string& wanted);

private:
    std::string separator_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, size_t> next_;  // wanted name -> first number not yet tried
};

}  // namespace rw
