#include "core/animation/animation.h"

#include <utility>

namespace rw {

Animation::Animation(std::string n, std::vector<Timeline> list, float d)
    : name(std::move(n)), timelines(std::move(list)), duration(d) {
    rebuild_property_ids();
}

void Animation::rebuild_property_ids() {
    propertyIds.clear();
    for (const Timeline& t : timelines)
        for (PropertyId id : t.property_ids()) propertyIds.insert(id);
}

}  // namespace rw
