/*
 * Holds the geometry of attachments: sequence frame choice and naming, the corners and texture
 * coordinates of region quads, mesh texture coordinates, vertex skinning and path lengths. The
 * update functions store results derived from other fields, so they must run again after a region,
 * size, transform or vertex changes. Skinning instead reads the current bone transforms and the
 * slot's deform on each call and writes to the caller's buffer.
 */
#include "core/attachment.h"

#include <algorithm>
#include <cmath>

#include "core/skeleton.h"

namespace rw {

const std::string& Attachment::name() const {
    return std::visit([](const auto& a) -> const std::string& { return a.name; }, value);
}

std::string& Attachment::name() {
    return std::visit([](auto& a) -> std::string& { return a.name; }, value);
}

const VertexData* Attachment::vertex_data() const {
    return std::visit(
        [](const auto& a) -> const VertexData* {
            if constexpr (std::is_base_of_v<VertexData, std::decay_t<decltype(a)>>) return &a;
            return nullptr;
        },
        value);
}

// A linked mesh takes over its parent's key in copy_from_parent, so both answer to the same deform
// keys. For other kinds the key follows the name and changes when they are renamed.
uint64_t Attachment::deform_key(const Attachment& attachment) {
    if (const auto* mesh = attachment.get<MeshAttachment>()) return mesh->deformKey;
    return name_hash(attachment.name());
}

// Empty only when there are no regions, so a returned value can index regions directly. With 5
// regions, a setup index of 9 gives 4 and -2 gives 0.
std::optional<size_t> Sequence::setup_frame() const {
    if (regions.empty()) return std::nullopt;
    if (setupIndex < 0) return 0;
    return std::min(static_cast<size_t>(setupIndex), regions.size() - 1);
}

// A negative index means no frame has been chosen and falls back to the setup frame.
std::optional<size_t> Sequence::frame_for(int32_t sequenceIndex) const {
    if (sequenceIndex < 0 || regions.empty()) return setup_frame();
    return std::min(static_cast<size_t>(sequenceIndex), regions.size() - 1);
}

// The sign counts towards the padded width. With path "run_" and 4 digits, number 7 becomes
// "run_0007" and -5 becomes "run_-005".
std::string Sequence::frame_name(std::string_view path, size_t i) const {
    // Frame numbers wrap like 32-bit signed arithmetic.
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(i));
    const bool negative = number < 0;
    // Negating as unsigned also works for the lowest int32 value, whose magnitude, 2147483648,
    // does not fit in a signed one.
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    const std::string digitsText = std::to_string(magnitude);
    // Padding wider than 65535 cannot be honoured; it is capped there.
    const size_t width = static_cast<size_t>(std::clamp(digits, 0, 65535));
    const size_t used = digitsText.size() + (negative ? 1 : 0);
    std::string name(path);
    if (negative) name += '-';
    if (width > used) name.append(width - used, '0');
    name += digitsText;
    return name;
}

void RegionAttachment::update_region(RegionAttachment& r) {
    float rw, rh, offX = 0, offY = 0, origW, origH;
    if (r.region) {
        rw = r.region->width;
        rh = r.region->height;
        offX = r.region->offsetX;
        offY = r.region->offsetY;
        origW = r.region->originalWidth;
        origH = r.region->originalHeight;
    } else {
        rw = origW = r.width;
        rh = origH = r.height;
    }
    // An original size of zero or less would break the division, so the attachment's own size, at
    // least 1, stands in for it.
    auto divisor = [](float orig, float size) {
        if (!(orig <= 0)) return orig;  // positive or NaN
        return std::isnan(size) ? 1.0f : std::max(size, 1.0f);
    };
    const float regionScaleX = r.width / divisor(origW, r.width) * r.scaleX;
    const float regionScaleY = r.height / divisor(origH, r.height) * r.scaleY;
    // Places the trimmed image inside the full, centred quad. With width 100, original width 200,
    // scale 1, offset 20 and trimmed width 120, the region scale is 0.5, so x runs from -50 + 10 =
    // -40 to -40 + 60 = 20.
    const float localX = -0.5f * r.width * r.scaleX + offX * regionScaleX;
    const float localY = -0.5f * r.height * r.scaleY + offY * regionScaleY;
    const float localX2 = localX + rw * regionScaleX;
    const float localY2 = localY + rh * regionScaleY;
    const float rad = r.rotation * degRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // Corners run bottom left, top left, top right, bottom right. The uvs below use the same
    // order, so changing one means changing the other.
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 8; i += 2) {
        r.offsets[i] = corners[i] * cs - corners[i + 1] * sn + r.x;
        r.offsets[i + 1] = corners[i] * sn + corners[i + 1] * cs + r.y;
    }
    if (!r.region) {
        r.uvs = {0, 1, 0, 0, 1, 0, 1, 1};
    } else {
        const AtlasRegion& g = *r.region;
        // Exactly 90 selects the rotated mapping; any other value is drawn as stored upright.
        if (g.degrees == 90)
            r.uvs = {g.u2, g.v2, g.u, g.v2, g.u, g.v, g.u2, g.v};
        else
            r.uvs = {g.u, g.v2, g.u, g.v, g.u2, g.v, g.u2, g.v2};
    }
}

std::vector<float> compute_mesh_uvs(std::span<const float> regionUVs, const std::optional<AtlasRegion>& region) {
    std::vector<float> uvs(regionUVs.begin(), regionUVs.end());
    if (!region) return uvs;
    const AtlasRegion& g = *region;
    // Rounds down to whole pairs; an odd trailing value is only copied.
    const size_t n = regionUVs.size() / 2 * 2;
    if (g.degrees == 90) {
        // The page size in pixels is recovered from the region's size and uv extent. The image is
        // stored turned, so its height lies along u and its width along v, and each output axis
        // reads the other input coordinate.
        const float tw = g.height / (g.u2 - g.u), th = g.width / (g.v2 - g.v);
        for (size_t i = 0; i < n; i += 2) {
            uvs[i] = g.u - (g.originalHeight - g.offsetY - g.height) / tw + regionUVs[i + 1] * (g.originalHeight / tw);
            uvs[i + 1] = g.v - (g.originalWidth - g.offsetX - g.width) / th + (1 - regionUVs[i]) * (g.originalWidth / th);
        }
    } else {
        const float tw = g.width / (g.u2 - g.u), th = g.height / (g.v2 - g.v);
        for (size_t i = 0; i < n; i += 2) {
            // Mesh uvs span the untrimmed image, so they may land outside the packed rectangle.
            // With u from 0.25 to 0.5, width 64, offset 8 and original width 80, tw is 256: input
            // 0 gives 0.25 - 8/256 = 0.21875 and input 1 gives 0.21875 + 80/256 = 0.53125.
            uvs[i] = g.u - g.offsetX / tw + regionUVs[i] * (g.originalWidth / tw);
            uvs[i + 1] = g.v - (g.originalHeight - g.offsetY - g.height) / th + regionUVs[i + 1] * (g.originalHeight / th);
        }
    }
    return uvs;
}

void MeshAttachment::update_uvs(MeshAttachment& mesh) { mesh.uvs = compute_mesh_uvs(mesh.regionUVs, mesh.region); }

// Copies the geometry but not the region or uvs, so update_uvs must follow for the new regionUVs
// to take effect. If the parent is null or not a mesh, the geometry stays and only the parent link
// changes.
void MeshAttachment::copy_from_parent(MeshAttachment& mesh, std::shared_ptr<const Attachment> parent) {
    if (const auto* p = parent ? parent->get<MeshAttachment>() : nullptr) {
        static_cast<VertexData&>(mesh) = static_cast<const VertexData&>(*p);
        mesh.regionUVs = p->regionUVs;
        mesh.triangles = p->triangles;
        mesh.hull = p->hull;
        mesh.edges = p->edges;
        mesh.width = p->width;
        mesh.height = p->height;
        mesh.deformKey = p->deformKey;
    }
    mesh.parent = std::move(parent);
}

void compute_world_vertices(const VertexData& vd, const Skeleton& skeleton, size_t slotIndex, size_t start,
                            size_t count, std::span<float> out, size_t offset, size_t stride) {
    if (slotIndex >= skeleton.slots.size()) return;
    const Slot& slot = skeleton.slots[slotIndex];
    const std::vector<float>& deform = slot.deform;
    // Start and count are in floats, two per vertex, while offset and stride apply to the output.
    // Count 8, offset 2 and stride 3 give end 14, with vertices written at 2, 5, 8 and 11.
    const size_t end = offset + count / 2 * stride;
    const size_t outSize = out.size();

    if (!vd.bones) {
        const Bone* bone = skeleton.slot_bone(slotIndex);
        if (!bone) return;
        // Without weights a deform holds complete positions that replace the vertices; one of a
        // different size is ignored.
        const std::vector<float>& src =
            !deform.empty() && deform.size() == vd.vertices.size() ? deform : vd.vertices;
        const float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
        for (size_t v = start, w = offset; w < end; v += 2, w += stride) {
            if (v + 1 >= src.size() || w + 1 >= outSize) break;
            const float vx = src[v], vy = src[v + 1];
            out[w] = a * vx + b * vy + x;
            out[w + 1] = c * vx + d * vy + y;
        }
        return;
    }

    const std::vector<uint32_t>& bones = *vd.bones;
    const std::vector<float>& vertices = vd.vertices;
    const size_t boneCount = skeleton.bones.size();
    // Bones stores an influence count per vertex followed by that many bone indices; vertices
    // stores x, y and weight per influence. Skipping two vertices with 2 and 1 influences gives p
    // = 5 and s = 3, so vertex data resumes at 9 and deform data at 6.
    size_t p = 0, s = 0;
    for (size_t i = 0; i < start; i += 2) {
        if (p >= bones.size()) return;
        const size_t n = bones[p];
        p += n + 1;
        s += n;
    }
    size_t q = 3 * s, f = 2 * s;
    if (q > vertices.size()) return;
    // Here a deform holds one x, y offset per influence, not per vertex: 12 vertex floats are 4
    // influences and need 8 deform floats.
    const bool useDeform = !deform.empty() && deform.size() == vertices.size() / 3 * 2;
    const float* deformData = useDeform ? deform.data() : nullptr;
    const uint32_t* boneList = bones.data();
    const float* vertexList = vertices.data();
    const Bone* skeletonBones = skeleton.bones.data();
    for (size_t w = offset; w < end && w + 1 < outSize; w += stride) {
        if (p >= bones.size()) break;
        const size_t n = boneList[p++];
        // Influences that run past either list mean the data is broken from here on.
        if (n > bones.size() - p || n > (vertices.size() - q) / 3) break;
        float wx = 0, wy = 0;
        for (size_t k = 0; k < n; ++k, q += 3, f += 2) {
            const size_t bi = boneList[p++];
            // An unknown bone adds nothing, but the index has already been consumed and the loop
            // still advances q and f, so later influences stay aligned.
            if (bi >= boneCount) continue;
            const Bone& bone = skeletonBones[bi];
            float vx = vertexList[q], vy = vertexList[q + 1];
            const float weight = vertexList[q + 2];
            if (deformData) {
                vx += deformData[f];
                vy += deformData[f + 1];
            }
            wx += (bone.a * vx + bone.b * vy + bone.worldX) * weight;
            wy += (bone.c * vx + bone.d * vy + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

// Each knot takes six floats: incoming handle, point, outgoing handle. Weighted paths have no
// fixed local positions, so their lengths are left as they are.
void PathAttachment::update_lengths() {
    if (bones) return;
    const std::vector<float>& v = vertices;
    const size_t n = v.size() / 6;
    // Four knots make four segments when closed, the last one leading back to the first knot, and
    // three when open.
    const size_t segments = n == 0 ? 0 : (closed ? n : n - 1);
    std::vector<float> measured;
    measured.reserve(segments);
    float total = 0;
    for (size_t i = 0; i < segments; ++i) {
        const size_t j = (i + 1) % n;
        const float p0x = v[6 * i + 2], p0y = v[6 * i + 3], c1x = v[6 * i + 4], c1y = v[6 * i + 5];
        const float c2x = v[6 * j], c2y = v[6 * j + 1], p3x = v[6 * j + 2], p3y = v[6 * j + 3];
        float px = p0x, py = p0y;
        // Approximates the Bezier segment by 32 straight chords, so the result can fall slightly
        // short of the true length.
        for (int k = 1; k <= 32; ++k) {
            const float t = float(k) / 32, u = 1 - t;
            const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            const float x = w0 * p0x + w1 * c1x + w2 * c2x + w3 * p3x, y = w0 * p0y + w1 * c1y + w2 * c2y + w3 * p3y;
            total += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            px = x;
            py = y;
        }
        // The total carries on between segments, so lengths are cumulative: segments of 10 and 5
        // store 10 and 15.
        measured.push_back(total);
    }
    lengths = std::move(measured);
}

}  // namespace rw
