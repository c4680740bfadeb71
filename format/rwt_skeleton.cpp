/*
 * Joins the .rwt byte codec to the skeleton JSON conversion in both directions.
 */
#include "format/rwt_skeleton.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "format/binary.h"
#include "format/json.h"

namespace rw {

Result<SkeletonData, LoadError> read_rwt_skeleton(std::span<const uint8_t> bytes, const Atlas* atlas, float scale) {
    auto document = read_rwt(bytes);
    // A decoding error goes back unchanged; the atlas and scale matter only to the JSON step.
    if (!document) return Result<SkeletonData, LoadError>::failure(document.error());
    return read_skeleton_json(*document, atlas, scale);
}

std::vector<uint8_t> write_rwt_skeleton(const SkeletonData& skeleton, bool compress) {
    try {
        return write_rwt(write_skeleton_json(skeleton), compress);
    } catch (const std::exception&) {
        // A standard exception from either step ends here, so callers must test for an empty
        // result.
        return {};
    }
}

}  // namespace rw
