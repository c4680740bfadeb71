#pragma once
// The layers of a PSD import as bones, skins, slots and region attachments of the document.
#include <cstddef>

#include "core/skeleton_data.h"
#include "format/atlas.h"
#include "pipeline/psd_images.h"

namespace rw {

// Adds one bone per bone group under `parent`, one skin per new skin name, one slot per distinct
// slot name and one region attachment per layer (in its skin, else in skin `skin`, else skin 0),
// placed so the setup pose shows the layers where they lay in the document. Returns the number of
// attachments stored. Takes no undo snapshot; `parent` must index a bone.
size_t apply_psd_layers(SkeletonData& document, const PsdImport& import, size_t parent, const Atlas* atlas,
                        size_t skin);

}  // namespace rw
