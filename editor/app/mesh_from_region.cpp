#include "editor/app/mesh_from_region.h"

#include <cmath>
#include <string>

#include "core/types.h"

namespace rw {

MeshAttachment mesh_from_region(const RegionAttachment& r) {
    MeshAttachment m;
    m.name = r.name;
    m.path = r.path;
    m.color = r.color;
    m.region = r.region;
    m.width = r.width;
    m.height = r.height;

    const float a = r.rotation * degRad;
    const float s = std::sin(a), c = std::cos(a);
    // New vertex order by grid index (3 × row + column): the border from the top-left corner, then the
    // centre.
    static constexpr int kOrder[9] = {0, 1, 2, 5, 8, 7, 6, 3, 4};
    m.vertices.reserve(18);
    m.regionUVs.reserve(18);
    for (int g : kOrder) {
        const int row = g / 3, col = g % 3;
        const float lx = (0.5f * float(col) - 0.5f) * r.width * r.scaleX;
        const float ly = (0.5f - 0.5f * float(row)) * r.height * r.scaleY;
        m.vertices.push_back(r.x + lx * c - ly * s);
        m.vertices.push_back(r.y + lx * s + ly * c);
        m.regionUVs.push_back(0.5f * float(col));
        m.regionUVs.push_back(0.5f * float(row));
    }
    m.worldVerticesLength = 18;
    m.triangles = {0, 7, 1, 1, 7, 8, 1, 8, 2, 2, 8, 3, 7, 6, 8, 8, 6, 5, 8, 5, 3, 3, 5, 4};
    m.hull = 16;  // floats of the 8 border vertices
    m.uvs = compute_mesh_uvs(m.regionUVs, m.region);
    m.timelines = false;
    const std::string key = r.name + "/" + r.path;
    m.deformKey = name_hash(key);
    return m;
}

}  // namespace rw
