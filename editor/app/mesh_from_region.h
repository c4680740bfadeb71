#pragma once
// A region attachment as a deformable 3×3 mesh that looks the same.
#include "core/attachment.h"

namespace rw {

// The border vertices come first (from the top-left corner, clockwise on screen), then the centre; the
// hull is the border. A region whose image was trimmed when packed gets its grid over the kept pixels,
// at their offsets, so its UVs stay inside the packed rectangle. The mesh keeps the region's image
// sequence; the region's corner offsets and UVs are not read. Pure; cannot fail.
MeshAttachment mesh_from_region(const RegionAttachment& region);

}  // namespace rw
