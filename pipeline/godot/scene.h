#pragma once
// The complete text of one Godot 4 text scene (format 3) for one skin of a skeleton.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/skeleton_data.h"
#include "pipeline/godot/bake.h"
#include "pipeline/godot/export.h"

namespace rw {

// The node names and polygons of a scene, fixed before any text is written.
struct GodotSceneTables {
    std::vector<std::string> boneNames, bonePaths, slotNames;
    std::vector<GodotPolygon> polygons;
};
// `skin` counts as none when it is not below the number of skins.
GodotSceneTables godot_scene_tables(const SkeletonData& definition, std::optional<size_t> skin);

// Never fails; adds the scene's bones and polygons to the summary and sets its animation count. A page
// whose file name is empty was not written: the scene names no texture for it.
std::string write_godot_scene(const std::shared_ptr<const SkeletonData>& definition, std::optional<size_t> skin,
                              float fps, bool loop, const std::vector<std::string>& pageFiles,
                              const std::vector<std::array<float, 2>>& pageSizes, bool nearest,
                              const std::string& projectFolderName, GodotExportSummary& summary);

}  // namespace rw
