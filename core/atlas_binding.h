#pragma once
#include <span>
#include <vector>

#include "core/atlas_region.h"
#include "core/attachment.h"
#include "core/skeleton_data.h"

namespace rw {

// Binding reads only an atlas' region list, so the runtime never needs the atlas itself.

// Binds every region and mesh of every skin to the region named by its path (the last region of a name wins).
void bind_atlas_regions(SkeletonData& data, std::span<const AtlasRegion> regions);

// After the editor gives an attachment a sequence or removes it; without a loaded atlas nothing happens.
void refresh_sequence_regions(Attachment& attachment, const std::vector<AtlasRegion>* regions);

}  // namespace rw
