#pragma once
#include <string>

namespace rw {

// A named set of keyed timelines; shared by reference count and copied before its keys change.
struct Animation {
    std::string name;
    float duration = 0;
};

}  // namespace rw
