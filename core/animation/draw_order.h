#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/skeleton_data.h"

namespace rw {

// Indices of the slots whose folder is present and equal to folder, ascending.
std::vector<size_t> slots_in_folder(const std::vector<SlotData>& slots, std::string_view folder);
// The items that occur in set, in the order of items, duplicates kept.
std::vector<size_t> indices_in_list(const std::vector<size_t>& items, const std::vector<size_t>& set);
// The positions, ascending, at which items holds a member of set.
std::vector<size_t> positions_in_list(const std::vector<size_t>& items, const std::vector<size_t>& set);

}  // namespace rw
