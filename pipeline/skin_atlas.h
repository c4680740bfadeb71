#pragma once
// One atlas per skin: each holds the images the skin's regions and meshes name, plus those of the
// default skin.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/skeleton_data.h"
#include "core/skin.h"

namespace rw {

// Appends the image name (the path) of every region and mesh attachment of the skin that the list
// does not hold yet.
void skin_image_names(std::vector<std::string>& names, const Skin& skin);

// Writes "{output}/{base}-{sanitised skin name}.atlas" with its pages for every skin that names at
// least one image; base is the skeleton's name as one safe file-name component ("skeleton" when
// empty). Each skin's images are gathered in a temporary folder "{output}/.pack_{i}", which is
// emptied first and removed afterwards. Returns the number of atlases written, or the first failure.
Result<size_t> pack_skin_atlases(const SkeletonData& document, const std::filesystem::path& images,
                                 const std::filesystem::path& output, uint32_t max_size, uint32_t padding);

}  // namespace rw
