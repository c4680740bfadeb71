#pragma once
// The order in which a reload builds an animation's timelines. The runtime applies timelines in list
// order, so an animation whose timelines stand elsewhere can pose differently in memory than after a save
// and reload (an attachment key after a deform key of the new attachment, an rgba key after rgba2 keys,
// a folder key before the whole draw order).
#include <cstddef>
#include <vector>

#include "core/animation/animation.h"
#include "core/skeleton_data.h"

namespace rw {

// Puts the timelines into the reader's order of a JSON or .rwt document written from `document`
// (stable: timelines the reader would not tell apart keep their order). Returns, per old index, the
// new index; empty when nothing moved. Property ids are not affected.
std::vector<size_t> order_timelines_as_read(Animation& animation, const SkeletonData& document);

// The same for every animation of the document; an animation is replaced by a copy only when its
// order changes, so other holders keep theirs.
void order_document_timelines(SkeletonData& document);

}  // namespace rw
