#pragma once
// Mesh weights: binding a mesh to bones with distance weights, the weight brush, and reading one bone's
// weights for display. All work on the mesh a slot shows in the runtime instance, in its current pose.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/skeleton.h"

namespace rw {

struct EditorApp;

struct WeightInfluence {
    size_t bone = 0;
    float x = 0, y = 0, weight = 0;  // position in the bone's local frame
};

// Appends one (bone, 1/d²) per given bone, d being the distance from the point to the bone's segment,
// at least 1.
void bone_segment_weights(const std::vector<size_t>& bones, const std::vector<Bone>& skeletonBones, float x, float y,
                          std::vector<std::pair<size_t, float>>& out);

// Binds the mesh the slot shows to the bones (at most four influences per vertex) and drops the mesh's
// deform keys; takes its own undo snapshot.
void auto_weights(EditorApp& app, size_t slot, const std::vector<size_t>& bones);
// One dab of app.brush for one bone at a world point of the current pose; no snapshot of its own (the
// stroke's caller takes it), except through the binding of an unweighted mesh. Only weights change:
// a new influence, and the first dab's binding, are placed from the setup pose, so the setup mesh keeps
// its shape whatever pose it is painted in.
void paint_weights(EditorApp& app, size_t slot, size_t bone, float x, float y);
// Per vertex the bone's summed weight; none unless the slot shows a weighted mesh.
std::optional<std::vector<float>> bone_vertex_weights(const EditorApp& app, size_t slot, size_t bone);

}  // namespace rw
