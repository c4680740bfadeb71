#include "core/animation/animation.h"

#include <algorithm>
#include <utility>

namespace rw {

Animation::Animation(std::string n, SharedList<Timeline> list, float d)
    : name(std::move(n)), timelines(std::move(list)), duration(d) {
    rebuild_property_ids();
}

void Animation::rebuild_property_ids() {
    // A flat sorted list: rebuilt and copied without a node per id, which matters to key edits of
    // large animations.
    propertyIds.clear();
    propertyIds.reserve(timelines.size());
    for (const Timeline& t : timelines)
        for (PropertyId id : t.property_ids()) propertyIds.push_back(id);
    std::sort(propertyIds.begin(), propertyIds.end());
    propertyIds.erase(std::unique(propertyIds.begin(), propertyIds.end()), propertyIds.end());
}

}  // namespace rw
