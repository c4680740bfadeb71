#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "core/animation/timeline.h"

namespace rw {

// A named set of keyed timelines; shared by reference count and copied before its keys change.
struct Animation {
    std::string name;
    std::vector<Timeline> timelines;
    std::unordered_set<PropertyId> propertyIds;  // what the timelines write; membership only
    float duration = 0;

    Animation() = default;
    Animation(std::string name, std::vector<Timeline> timelines, float duration);

    // Call after any change of the timelines or their keys.
    void rebuild_property_ids();
    bool has_property(PropertyId id) const { return propertyIds.contains(id); }
};

}  // namespace rw
