/*
 * Mirrors bone transforms from the runtime's y-up world into y-down terms, makes them relative to
 * a parent and splits them into position, rotation, scale and skew, in that order of calls.
 * Attachment geometry takes its own path: region_corners gives world points that still point y up,
 * and godot_polygon_points flips them. Texture coordinates come from godot_vertex_source as page
 * fractions and become pixels in godot_pixel_uvs. Nothing is shared between the calls.
 */
#include "pipeline/godot/transform.h"

#include <cmath>

#include "core/types.h"

namespace rw {

GodotTransform godot_world_transform(const Bone& bone) {
    // Flips y on both the input and the output side, so only the mixed terms b and c and the y
    // origin change sign; points fed to the result must be flipped too.
    return {bone.a, -bone.c, -bone.b, bone.d, bone.worldX, -bone.worldY};
}

GodotTransform godot_local_transform(const GodotTransform& child, const GodotTransform& parent) {
    float det = parent.xx * parent.yy - parent.yx * parent.xy;
    // A parent scaled to nothing keeps its children finite.
    if (std::fabs(det) < 1e-12f) det = std::signbit(det) ? -1e-12f : 1e-12f;
    // Solves v = xAxis * outX + yAxis * outY by Cramer's rule with the parent's axes.
    const auto inverse = [&](float vx, float vy, float& outX, float& outY) {
        outX = (parent.yy * vx - parent.yx * vy) / det;
        outY = (parent.xx * vy - parent.xy * vx) / det;
    };
    GodotTransform r;
    inverse(child.xx, child.xy, r.xx, r.xy);
    inverse(child.yx, child.yy, r.yx, r.yy);
    float cx, cy, px, py;
    inverse(child.ox, child.oy, cx, cy);
    inverse(parent.ox, parent.oy, px, py);
    // The inverse is linear, so subtracting the two mapped origins equals mapping their
    // difference.
    r.ox = cx - px;
    r.oy = cy - py;
    return r;
}

GodotDecomposed decompose_godot_transform(const GodotTransform& t) {
    GodotDecomposed d;
    d.x = t.ox;
    d.y = t.oy;
    d.rotation = std::atan2(t.xy, t.xx);
    const float sx2 = t.xx * t.xx + t.xy * t.xy;
    d.scaleX = sx2 == 0 ? 1e-6f : std::sqrt(sx2);
    const float sy2 = t.yx * t.yx + t.yy * t.yy;
    if (sy2 == 0) d.scaleY = 1e-6f;
    else {
        d.scaleY = std::sqrt(sy2);
        // A negative determinant goes into scaleY alone. Axes (1, 0) and (0, -1) give scaleY -1,
        // and dividing by it below leaves skew 0 instead of half a turn.
        if (t.xx * t.yy < t.xy * t.yx) d.scaleY = -d.scaleY;  // mirrored
    }
    float skew = std::atan2(-t.yx / d.scaleY, t.yy / d.scaleY) - d.rotation;
    while (skew > pi) skew -= pi2;
    while (skew < -pi) skew += pi2;
    d.skew = skew;
    return d;
}

void godot_polygon_points(std::span<float> xy) {
    for (size_t i = 1; i < xy.size(); i += 2) xy[i] = -xy[i];
}

std::array<float, 8> region_corners(const RegionAttachment& region, const Bone& bone) {
    std::array<float, 8> out{};
    for (size_t i = 0; i < 8; i += 2) {
        const float x = region.offsets[i], y = region.offsets[i + 1];
        out[i] = bone.a * x + bone.b * y + bone.worldX;
        out[i + 1] = bone.c * x + bone.d * y + bone.worldY;
    }
    return out;
}

namespace {

// The atlas region of the sequence frame shown for the index, none when it has no such frame.
const AtlasRegion* sequence_region(const std::optional<Sequence>& sequence, int32_t sequenceIndex) {
    if (!sequence) return nullptr;
    const auto frame = sequence->frame_for(sequenceIndex);
    if (!frame || !sequence->regions[*frame]) return nullptr;
    return &*sequence->regions[*frame];
}

}  // namespace

GodotVertexSource godot_vertex_source(const Attachment& attachment, int32_t sequenceIndex) {
    GodotVertexSource s;
    if (const auto* region = attachment.get<RegionAttachment>()) {
        if (const AtlasRegion* r = sequence_region(region->sequence, sequenceIndex)) {
            // The same corner cycle started one corner earlier, for a region stored turned by 90
            // degrees.
            if (r->degrees == 90) s.uvs = {r->u2, r->v2, r->u, r->v2, r->u, r->v, r->u2, r->v};
            else s.uvs = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
            s.page = r->page;
        } else {
            s.uvs.assign(region->uvs.begin(), region->uvs.end());
            s.page = region->region ? region->region->page : 0;
        }
    } else if (const auto* mesh = attachment.get<MeshAttachment>()) {
        if (const AtlasRegion* r = sequence_region(mesh->sequence, sequenceIndex)) {
            s.uvs = compute_mesh_uvs(mesh->regionUVs, *r);
            s.page = r->page;
        } else {
            s.uvs = mesh->uvs;
            s.page = mesh->region ? mesh->region->page : 0;
        }
    }
    return s;
}

void godot_pixel_uvs(std::span<float> uvs, float width, float height) {
    for (size_t i = 0; i + 1 < uvs.size(); i += 2) {
        uvs[i] *= width;
        uvs[i + 1] *= height;
    }
}

}  // namespace rw
