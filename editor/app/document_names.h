#pragma once
// The names of a document's lists, in list order, for the pickers of the dialogs and the inspector,
// and names joined for a message.
#include <string>
#include <vector>

#include "core/skeleton_data.h"

namespace rw {

std::vector<std::string> bone_names(const SkeletonData& doc);
std::vector<std::string> slot_names(const SkeletonData& doc);
std::vector<std::string> skin_names(const SkeletonData& doc);
// An empty name stands for a missing animation.
std::vector<std::string> animation_names(const SkeletonData& doc);

std::string join(const std::vector<std::string>& items, const char* separator);

}  // namespace rw
