/*
 * Finds what lies under a canvas point and supplies the geometry that selecting and dragging need.
 * Hit tests compare world-space distances with a world-space radius and return an index, or
 * nothing when no candidate is strictly inside it. The bone functions read the runtime skeleton's
 * world transform, where (a, c) is the direction of the bone's x axis and (worldX, worldY) its
 * origin. The rest edits the selection, records bones at the start of a drag, converts points to
 * bone space and measures rotation.
 */
#include "editor/ui/viewport/picking.h"

#include <algorithm>

namespace rw {

namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment from o along v.
float segment_distance(Vec2 p, Vec2 o, Vec2 v) {
    const float len2 = v.x * v.x + v.y * v.y;
    // A segment of almost no length is treated as its origin, which also keeps the division below
    // away from zero.
    if (len2 < 1e-9f) return distance(p, o);
    const float u = std::clamp(((p.x - o.x) * v.x + (p.y - o.y) * v.y) / len2, 0.0f, 1.0f);
    return distance(p, {o.x + u * v.x, o.y + u * v.y});
}

}  // namespace

// The closest active bone wins, and on an exact tie the lower index stays.
std::optional<size_t> bone_under_point(const Skeleton& skeleton, Vec2 p, float radius, float size) {
    std::optional<size_t> best;
    float best_distance = 0;
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const Bone& bone = skeleton.bones[i];
        if (!bone.active) continue;
        const Vec2 o{bone.worldX, bone.worldY};
        // A bone without length is tested as a marker of world length size, whatever its scale:
        // with size 14 and an x axis scaled by 2, length is 7 and the segment again spans 14. The
        // 0.001 floor keeps a bone scaled to nothing from dividing by zero.
        const float length =
            bone.data.length > 0 ? bone.data.length : size / std::max(std::sqrt(bone.a * bone.a + bone.c * bone.c), 0.001f);
        // Halving the distance to the origin doubles the reach there: with radius 10, a point 18
        // units from the origin counts as 9 and hits. It also favours a bone's origin over another
        // bone's shaft passing equally near.
        const float hit = std::min(segment_distance(p, o, {length * bone.a, length * bone.c}), 0.5f * distance(p, o));
        if (hit < radius && (!best || hit < best_distance)) {
            best = i;
            best_distance = hit;
        }
    }
    return best;
}

// With shift or command the bone is removed if present and otherwise appended; without them it
// becomes the whole selection. Either way the selected constraint and vertex are cleared.
void toggle_selection(EditorApp& app, size_t bone, bool shift, bool command) {
    std::vector<size_t>& bones = app.selection.bones;
    if (shift || command) {
        auto it = std::find(bones.begin(), bones.end(), bone);
        if (it != bones.end()) bones.erase(it);
        else bones.push_back(bone);
    } else {
        bones = {bone};
    }
    app.selection.constraint.reset();
    app.selection.vertex.reset();
}

// Inverts the bone's 2x2 matrix through its determinant. With a = 2, d = 4, b = c = 0 and the
// origin at (10, 0), world (14, 8) becomes (2, 2). A bone flattened to a near-zero determinant has
// no usable inverse and gives (0, 0).
Vec2 bone_world_to_local(const Bone& bone, Vec2 world) {
    const float det = bone.a * bone.d - bone.b * bone.c;
    if (std::fabs(det) < 1e-12f) return {0, 0};
    const float dx = world.x - bone.worldX, dy = world.y - bone.worldY;
    return {(bone.d * dx - bone.b * dy) / det, (bone.a * dy - bone.c * dx) / det};
}

// Subtracting the converted world origin cancels the bone's translation, leaving only rotation,
// scale and shear applied to the vector.
Vec2 bone_world_vector_to_local(const Bone& bone, Vec2 vector) {
    const Vec2 a = bone_world_to_local(bone, vector), o = bone_world_to_local(bone, {0, 0});
    return {a.x - o.x, a.y - o.y};
}

std::vector<BoneSnapshot> snapshot_selected_bones(const EditorApp& app) {
    std::vector<BoneSnapshot> out;
    for (size_t b : app.selection.bones) {
        // The index has to be valid in both lists, because the local values may come from the
        // document while the world origin comes from the skeleton.
        if (b >= app.document.bones.size() || b >= app.skeleton.bones.size()) continue;
        const Bone& runtime = app.skeleton.bones[b];
        BoneSnapshot s;
        s.bone = b;
        auto take = [&](float x, float y, float r, float sx, float sy, float hx, float hy) {
            s.x = x, s.y = y, s.rotation = r, s.scaleX = sx, s.scaleY = sy, s.shearX = hx, s.shearY = hy;
        };
        // A pose override takes precedence in either mode; failing that, animate mode takes the
        // posed values and setup mode the document's own.
        auto o = std::find_if(app.pose_overrides.begin(), app.pose_overrides.end(),
                              [&](const PoseOverride& p) { return p.bone == b; });
        if (o != app.pose_overrides.end()) {
            take(o->x, o->y, o->rotation, o->scaleX, o->scaleY, o->shearX, o->shearY);
        } else if (app.animate_mode) {
            take(runtime.x, runtime.y, runtime.rotation, runtime.scaleX, runtime.scaleY, runtime.shearX,
                 runtime.shearY);
        } else {
            const BoneData& d = app.document.bones[b];
            take(d.x, d.y, d.rotation, d.scaleX, d.scaleY, d.shearX, d.shearY);
        }
        s.world_x = runtime.worldX;
        s.world_y = runtime.worldY;
        out.push_back(s);
    }
    return out;
}

// Only the tip counts, not the shaft, so bones without a positive length are left out. The nearest
// tip inside the radius wins.
std::optional<size_t> pick_bone_at(const std::vector<Bone>& bones, Vec2 p, float radius) {
    std::optional<size_t> best;
    float best_distance = 0;
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& bone = bones[i];
        if (!bone.active || !(bone.data.length > 0)) continue;
        const Vec2 tip{bone.worldX + bone.data.length * bone.a, bone.worldY + bone.data.length * bone.c};
        const float d = distance(p, tip);
        if (d < radius && (!best || d < best_distance)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// A world size that shrinks as the zoom grows: at bone_scale 1 it is 14 at zoom 1 and 7 at zoom 2.
// The zoom floor limits it to 280.
float bone_marker_size(const ViewOptions& view, float zoom) { return view.bone_scale * 14.0f / std::max(zoom, 0.05f); }

DebugOptions view_debug_options(const ViewOptions& view, float zoom) {
    DebugOptions options;
    options.size = bone_marker_size(view, zoom);
    options.width = view.bone_scale * 0.06f;
    options.bones = view.show_bones;
    options.mesh_triangles = view.mesh_triangles;
    options.mesh_hull = view.mesh_hull;
    options.bounding_boxes = view.bounding_boxes;
    options.paths = view.paths;
    options.points = view.points;
    options.clipping = view.clipping;
    options.region_outlines = view.region_outlines;
    return options;
}


// Gives x, y pairs, the layout vertex_near expects. An invalid or empty slot, a region, a point or
// an attachment without vertex data gives nothing.
std::optional<std::vector<float>> slot_world_vertices(const Skeleton& skeleton, size_t slot) {
    if (slot >= skeleton.slots.size() || !skeleton.slots[slot].attachment) return std::nullopt;
    const Attachment& attachment = *skeleton.slots[slot].attachment;
    const AttachmentKind kind = attachment.kind();
    if (kind == AttachmentKind::Region || kind == AttachmentKind::Point) return std::nullopt;
    const VertexData* data = attachment.vertex_data();
    if (!data) return std::nullopt;
    std::vector<float> out(data->world_length());
    compute_world_vertices(*data, skeleton, slot, 0, out.size(), out, 0, 2);
    return out;
}

// Returns the first vertex inside the radius, even if a later one is closer.
std::optional<size_t> vertex_near(const std::vector<float>& world, Vec2 p, float radius) {
    for (size_t i = 0; 2 * i + 1 < world.size(); ++i)
        if (distance(p, {world[2 * i], world[2 * i + 1]}) < radius) return i;
    return std::nullopt;
}

float rotate_delta(Vec2 origin, Vec2 start, Vec2 current, bool snap) {
    constexpr double kDeg = 57.29577951308232;
    double delta = (std::atan2(double(current.y - origin.y), double(current.x - origin.x)) -
                    std::atan2(double(start.y - origin.y), double(start.x - origin.x))) *
                   kDeg;
    // The difference of two atan2 angles can reach a full turn either way, so it is folded into
    // (-180, 180] to take the short way round. From 170 to -170 degrees the raw -340 becomes 20,
    // which snapping turns into 15.
    delta = std::fmod(delta, 360.0);
    if (delta > 180) delta -= 360;
    else if (delta <= -180) delta += 360;
    if (snap) delta = std::round(delta / 15) * 15;
    return float(delta);
}

}  // namespace rw
