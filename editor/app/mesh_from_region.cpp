#include "editor/app/mesh_from_region.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/types.h"

namespace rw {

namespace {

// Columns (left, middle, right) and rows (top, middle, bottom) of the grid over the kept pixels:
// local positions as the region places its corners, and region UVs over the original image.
struct TrimmedGrid {
    float x[3], y[3], u[3], v[3];
};

std::optional<TrimmedGrid> trimmed_grid(const RegionAttachment& r, const AtlasRegion& g) {
    const float ow = g.originalWidth, oh = g.originalHeight;
    if (!(ow > 0 && oh > 0)) return std::nullopt;
    if (g.offsetX == 0 && g.offsetY == 0 && g.width == ow && g.height == oh) return std::nullopt;
    const float scaleX = r.width / ow * r.scaleX, scaleY = r.height / oh * r.scaleY;
    const float left = -0.5f * r.width * r.scaleX + g.offsetX * scaleX, right = left + g.width * scaleX;
    const float bottom = -0.5f * r.height * r.scaleY + g.offsetY * scaleY, top = bottom + g.height * scaleY;
    const float u0 = g.offsetX / ow, u1 = (g.offsetX + g.width) / ow;
    const float v0 = (oh - g.offsetY - g.height) / oh, v1 = (oh - g.offsetY) / oh;
    return TrimmedGrid{{left, (left + right) * 0.5f, right},
                       {top, (top + bottom) * 0.5f, bottom},
                       {u0, (u0 + u1) * 0.5f, u1},
                       {v0, (v0 + v1) * 0.5f, v1}};
}

}  // namespace

MeshAttachment mesh_from_region(const RegionAttachment& r) {
    MeshAttachment m;
    m.name = r.name;
    m.path = r.path;
    m.color = r.color;
    m.region = r.region;
    // The sequence keys of the region find the mesh by its name and go on showing its frames.
    m.sequence = r.sequence;
    m.width = r.width;
    m.height = r.height;

    const float a = r.rotation * degRad;
    const float s = std::sin(a), c = std::cos(a);
    // A region trimmed when packed shows only its kept pixels, at its offsets; a grid over the whole
    // original image would sample the page beyond them, where the neighbouring images lie.
    std::optional<TrimmedGrid> trimmed;
    if (r.region) trimmed = trimmed_grid(r, *r.region);
    // New vertex order by grid index (3 × row + column): the border from the top-left corner, then the
    // centre.
    static constexpr int kOrder[9] = {0, 1, 2, 5, 8, 7, 6, 3, 4};
    m.vertices.reserve(18);
    m.regionUVs.reserve(18);
    for (int g : kOrder) {
        const int row = g / 3, col = g % 3;
        float lx = (0.5f * float(col) - 0.5f) * r.width * r.scaleX;
        float ly = (0.5f - 0.5f * float(row)) * r.height * r.scaleY;
        float u = 0.5f * float(col), v = 0.5f * float(row);
        if (trimmed) {
            lx = trimmed->x[col], ly = trimmed->y[row];
            u = trimmed->u[col], v = trimmed->v[row];
        }
        m.vertices.push_back(r.x + lx * c - ly * s);
        m.vertices.push_back(r.y + lx * s + ly * c);
        m.regionUVs.push_back(u);
        m.regionUVs.push_back(v);
    }
    m.worldVerticesLength = 18;
    m.triangles = {0, 7, 1, 1, 7, 8, 1, 8, 2, 2, 8, 3, 7, 6, 8, 8, 6, 5, 8, 5, 3, 3, 5, 4};
    m.hull = 16;  // floats of the 8 border vertices
    m.uvs = compute_mesh_uvs(m.regionUVs, m.region);
    if (trimmed) {
        // Rounding must not carry a corner past the packed rectangle either.
        const AtlasRegion& g = *m.region;
        for (size_t i = 0; i + 1 < m.uvs.size(); i += 2) {
            m.uvs[i] = std::clamp(m.uvs[i], std::min(g.u, g.u2), std::max(g.u, g.u2));
            m.uvs[i + 1] = std::clamp(m.uvs[i + 1], std::min(g.v, g.v2), std::max(g.v, g.v2));
        }
    }
    m.timelines = false;
    const std::string key = r.name + "/" + r.path;
    m.deformKey = name_hash(key);
    return m;
}

}  // namespace rw
