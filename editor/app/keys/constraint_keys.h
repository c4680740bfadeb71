#pragma once
// Keys of the constraints' and sliders' pose values, physics resets and events.
#include <cstddef>
#include <optional>

#include "editor/app/state.h"

namespace rw {

// mix and softness, with the bend direction, compress and stretch of the frame.
void key_ik_constraint(EditorApp& app, size_t constraint);
// The six mixes.
void key_transform_constraint(EditorApp& app, size_t constraint);
// Position, spacing and the three mixes: three keys in three timelines.
void key_path_constraint(EditorApp& app, size_t constraint);
// The runtime value of one property (mass as its inverse).
void key_physics_property(EditorApp& app, size_t constraint, PhysicsProperty property);
// none: every physics constraint. A reset already at the key time is not doubled.
void key_physics_reset(EditorApp& app, std::optional<size_t> constraint);
// The slider's value, or its mix.
void key_slider(EditorApp& app, size_t slider, bool mix);
// A new event key from the definition, also beside others of the same time.
void key_event(EditorApp& app, size_t event);

// The runtime constraint's current value of a physics property.
float physics_property_value(const PhysicsConstraint& constraint, PhysicsProperty property);

}  // namespace rw
