/*
 * Hands out unused names and records each one as taken before returning it.
 */
#include "core/unique_name.h"

namespace rw {

std::string UniqueNames::take(const std::string& wanted) {
    if (taken_.insert(wanted).second) return wanted;
    size_t& n = next_.try_emplace(wanted, 2).first->second;
    for (;; ++n) {
        std::string candidate = wanted + separator_ + std::to_string(n);
        if (taken_.insert(candidate).second) {
            // `n` refers into `next_`, so this makes the next search for the same name start after
            // the number just used.
            ++n;
            return candidate;
        }
    }
}

}  // namespace rw
