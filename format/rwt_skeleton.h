#pragma once
// A skeleton straight to and from .rwt bytes, for callers outside format/ that never hold the
// document value themselves.
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"
#include "format/atlas.h"

namespace rw {

// read_rwt, then read_skeleton_json.
Result<SkeletonData, LoadError> read_rwt_skeleton(std::span<const uint8_t> bytes, const Atlas* atlas, float scale);
// write_skeleton_json, then write_rwt; empty when the document cannot be encoded.
std::vector<uint8_t> write_rwt_skeleton(const SkeletonData& skeleton, bool compress);

}  // namespace rw
