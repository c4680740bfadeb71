#pragma once
// A loaded project as a folder a Godot 4 project can use directly: one text scene per skin, the
// atlas page images, the plug-in folder with the scene root's script, and a read-me.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "format/loaded_project.h"

namespace rw {

struct GodotExportOptions {
    std::optional<std::string> name;  // folder inside the Godot project; unset: the output folder's name
    std::optional<std::string> skin;  // the one skin to export; unset: every skin
    std::optional<float> fps;         // unset: the document's fps, else 30; at least 1
    bool loop = false;                // loop mode of the baked animations
};

struct GodotExportSummary {
    std::vector<std::filesystem::path> scenes;  // in writing order
    std::vector<std::filesystem::path> pages;   // every page's destination, copied or not
    // Page names left out, whose scene textures are left out too: no image there, or one outside the
    // project folder (absolute, "..", or a link that leads out).
    std::vector<std::string> missing, outside;
    size_t animations = 0;                      // in the last scene
    size_t bones = 0;                           // summed over the scenes
    size_t polygons = 0;                        // summed over the scenes
};

// Writes the export folder. Every file is staged first and all are put in place together, so a
// failure leaves the folder as it was: the folders the export created are removed again, and a file
// it replaced keeps its old contents (unless the failure comes while the files are put in place).
Result<GodotExportSummary> export_godot(const LoadedProject& project, const std::filesystem::path& outDir,
                                        const GodotExportOptions& options);

}  // namespace rw
