#pragma once
// The plug-in folder (addons/rigwright) and the read-me of the Godot export.
#include <string>
#include <string_view>

namespace rw {

std::string godot_plugin_cfg();
std::string godot_plugin_gd();
std::string godot_skeleton_script();
std::string godot_icon_svg();
// German read-me for the scene base name and the folder name inside the Godot project.
std::string godot_readme(std::string_view baseName, std::string_view projectFolderName);

}  // namespace rw
