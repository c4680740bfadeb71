#pragma once
#include <string>
#include <algorithm>
#include <vector>

#include "core/animation/timeline.h"
#include "core/shared_list.h"

namespace rw {

// A named set of keyed timelines; shared by reference count and copied before its keys change. A copy
// shares its timelines too, until one of them is changed.
struct Animation {
    std::string name;
    SharedList<Timeline> timelines;
    std::vector<PropertyId> propertyIds;  // what the timelines write: sorted, each once
    float duration = 0;

    Animation() = default;
    Animation(std::string name, SharedList<Timeline> timelines, float duration);

    // Call after any change of the timelines or their keys.
    void rebuild_property_ids();
    bool has_property(PropertyId id) const { return std::binary_search(propertyIds.begin(), propertyIds.end(), id); }
};

}  // namespace rw
