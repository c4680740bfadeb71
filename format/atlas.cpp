#include "format/atlas.h"

namespace rw {

const AtlasRegion* Atlas::find_region(std::string_view name) const {
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

std::string LoadError::display() const {
    static constexpr const char* prefixes[] = {"json: ", "atlas: ", "skeleton: ", "io: "};
    return prefixes[static_cast<int>(kind)] + message;
}

}  // namespace rw
