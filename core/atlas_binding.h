#pragma once
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/atlas_region.h"
#include "core/attachment.h"
#include "core/skeleton_data.h"

namespace rw {

// Binding reads only an atlas' region list, so the runtime never needs the atlas itself.

// The regions of a list by name, built once so that binding many attachments stays linear. Of regions
// sharing a name the first in list order is found, or the last when asked.
class RegionIndex {
public:
    enum class Duplicates { FirstWins, LastWins };
    explicit RegionIndex(std::span<const AtlasRegion> regions, Duplicates duplicates = Duplicates::FirstWins);
    const AtlasRegion* find(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const AtlasRegion*> byName_;
};

// Sequence::resolve_regions against an index (first region of a name wins) instead of the list.
void resolve_sequence_regions(Sequence& sequence, std::string_view path, const RegionIndex& regions);

// Binds every region and mesh of every skin to the region named by its path (the last region of a name wins).
void bind_atlas_regions(SkeletonData& data, std::span<const AtlasRegion> regions);

// After the editor gives an attachment a sequence or removes it; without a loaded atlas nothing happens.
void refresh_sequence_regions(Attachment& attachment, const std::vector<AtlasRegion>* regions);

}  // namespace rw
