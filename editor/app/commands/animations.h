#pragma once
// Animation commands: new, delete, rename, duplicate, and morph targets (a one-deform animation driven by
// an additive slider). Each takes its own undo snapshot once it knows it will change something.
#include <cstddef>
#include <string>

#include "core/skeleton_data.h"

namespace rw {

struct EditorApp;

// The wanted name when no animation bears it, else the wanted name + 2, 3, ...
std::string unique_animation_name(const SkeletonData& document, const std::string& wanted);
// Removes the slider and what keys it: its Slider and SliderMix timelines; later sliders move up.
void remove_slider(SkeletonData& document, size_t slider);
// Removes the animation and every slider that drives it.
void remove_animation(SkeletonData& document, size_t animation);

void new_animation(EditorApp& app, const std::string& name);
void delete_animation(EditorApp& app);
// Refuses (status line) a name another animation bears: the file keeps animations by name.
void rename_animation(EditorApp& app, const std::string& name);
void duplicate_animation(EditorApp& app);
void create_morph(EditorApp& app, size_t slot, const std::string& name);

}  // namespace rw
