/*
 * Turns a posed skeleton into draw calls: it walks the slots in draw order, works out world
 * positions, UVs and a tint for region and mesh attachments, and appends their triangles to the
 * current batch. A clipping attachment draws nothing but starts the clipper in the Renderer, and
 * later slots go through it until its end slot is done. Builds overwrite the Renderer's scratch
 * and clipper, so one Renderer serves one build at a time.
 */
#include "render/batches.h"

#include <array>

#include "core/skeleton.h"

namespace rw {

namespace {

constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Corners run (u,v2), (u,v), (u2,v), (u2,v2) for an upright region. At 90 degrees each corner
// takes the pair of the one before it, so corner 0 gets (u2,v2) and corner 1 gets (u,v2).
std::array<float, 8> sequence_region_uvs(const AtlasRegion& g) {
    if (g.degrees == 90) return {g.u2, g.v2, g.u, g.v2, g.u, g.v, g.u2, g.v};
    return {g.u, g.v2, g.u, g.v, g.u2, g.v, g.u2, g.v2};
}

// Null means no sequence, no frame for this index or a frame without a region; the caller then
// falls back to the attachment's own UVs and page.
const AtlasRegion* sequence_region(const std::optional<Sequence>& sequence, int32_t sequenceIndex) {
    if (!sequence) return nullptr;
    const std::optional<size_t> frame = sequence->frame_for(sequenceIndex);
    if (!frame || !sequence->regions[*frame]) return nullptr;
    return &*sequence->regions[*frame];
}

// Skipped slots need this too: if the end slot draws nothing and the check were left out, the clip
// would run on over later slots.
void clip_end_check(Clipper& clipper, size_t slot) {
    if (clipper.active && clipper.end_slot == slot) Clipper::clip_end(clipper);
}

}  // namespace

void region_world_vertices(const RegionAttachment& region, const Skeleton& skeleton, size_t slot,
                           std::span<float> out) {
    if (slot >= skeleton.slots.size() || out.size() < 8) return;
    const Bone* bone = skeleton.slot_bone(slot);
    if (!bone) return;
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
    // Each corner goes through the bone's matrix and then its translation. With a=0, b=-1, c=1,
    // d=0 and the bone at (10, 5), offset (2, 1) lands on (9, 7).
    for (size_t k = 0; k < 8; k += 2) {
        const float ox = region.offsets[k], oy = region.offsets[k + 1];
        out[k] = a * ox + b * oy + x;
        out[k + 1] = c * ox + d * oy + y;
    }
}

void build_render_batches(Renderer& renderer, const Skeleton& skeleton, std::vector<RenderBatch>& batches) {
    Clipper& clipper = renderer.clipper;
    std::vector<float>& world = renderer.world_vertices;
    Clipper::clip_end(clipper);
    // Counts the batches filled by this build; those past it still hold an earlier build's data
    // until they are reused or cut off at the end.
    size_t used = 0;
    // uvs only views this storage, so it has to outlive the branch that fills it.
    std::vector<float> sequenceUVs;

    for (const size_t s : skeleton.drawOrder) {
        if (s >= skeleton.slots.size()) continue;
        const Slot& slot = skeleton.slots[s];
        const Bone* bone = skeleton.slot_bone(s);
        if (!bone || !bone->active || !slot.attachment) {
            clip_end_check(clipper, s);
            continue;
        }
        const Attachment& attachment = *slot.attachment;
        if (const auto* clip = attachment.get<ClippingAttachment>()) {
            Clipper::clip_start(clipper, skeleton, s, *clip);
            continue;
        }

        std::span<const uint16_t> triangles;
        std::span<const float> uvs;
        std::array<float, 8> regionUVs;
        size_t page = 0;
        Color color;
        if (const auto* region = attachment.get<RegionAttachment>()) {
            world.resize(8);
            region_world_vertices(*region, skeleton, s, world);
            triangles = kQuadTriangles;
            if (const AtlasRegion* frame = sequence_region(region->sequence, slot.sequenceIndex)) {
                regionUVs = sequence_region_uvs(*frame);
                uvs = regionUVs;
                page = frame->page;
            } else {
                uvs = region->uvs;
                page = region->region ? region->region->page : 0;
            }
            color = region->color;
        } else if (const auto* mesh = attachment.get<MeshAttachment>()) {
            if (const AtlasRegion* frame = sequence_region(mesh->sequence, slot.sequenceIndex)) {
                sequenceUVs = compute_mesh_uvs(mesh->regionUVs, *frame);
                uvs = sequenceUVs;
                page = frame->page;
            } else {
                uvs = mesh->uvs;
                page = mesh->region ? mesh->region->page : 0;
            }
            // UVs come from files: a mesh without one UV pair per vertex is not drawn rather than read past.
            if (uvs.size() != mesh->worldVerticesLength) {
                clip_end_check(clipper, s);
                continue;
            }
            world.resize(mesh->worldVerticesLength);
            compute_world_vertices(*mesh, skeleton, s, 0, mesh->worldVerticesLength, world, 0, 2);
            triangles = mesh->triangles;
            color = mesh->color;
        } else {
            clip_end_check(clipper, s);
            continue;
        }

        // The tint is the product of skeleton, slot and attachment colour, so alphas of 1, 0.5 and
        // 0.5 give 0.25.
        const Color& k = skeleton.color;
        const float r = k.r * slot.color.r * color.r, g = k.g * slot.color.g * color.g,
                    b = k.b * slot.color.b * color.b, a = k.a * slot.color.a * color.a;
        float dr = 0, dg = 0, db = 0;
        if (slot.dark) dr = slot.dark->r, dg = slot.dark->g, db = slot.dark->b;

        const BlendMode blend = slot.data.blend;
        // Only the last batch is compared, which keeps the draw order: pages 0, 1, 0 make three
        // batches, not two.
        if (used == 0 || batches[used - 1].page != page || batches[used - 1].blend != blend) {
            if (used == batches.size()) batches.emplace_back();
            RenderBatch& fresh = batches[used++];
            fresh.vertices.clear();
            fresh.indices.clear();
            fresh.triangle_slots.clear();
            fresh.page = page;
            fresh.blend = blend;
        }
        RenderBatch& batch = batches[used - 1];
        // Triangles number their vertices within the slot, so they shift by the vertices already
        // in the batch: after one quad the base is 4, and 0,1,2,2,3,0 becomes 4,5,6,6,7,4.
        const uint32_t base = uint32_t(batch.vertices.size());

        std::span<const float> positions = world, outUVs = uvs;
        if (clipper.active) {
            Clipper::clip_triangles(clipper, world, triangles, uvs);
            positions = clipper.clipped_vertices;
            outUVs = clipper.clipped_uvs;
        }
        const size_t vertexCount = positions.size() / 2;
        for (size_t i = 0; i < vertexCount; ++i)
            batch.vertices.push_back({r, g, b, a, dr, dg, db, 0, positions[2 * i], positions[2 * i + 1], outUVs[2 * i],
                                      outUVs[2 * i + 1]});
        if (clipper.active) {
            for (const uint32_t t : clipper.clipped_triangles) batch.indices.push_back(base + t);
            batch.triangle_slots.insert(batch.triangle_slots.end(), clipper.clipped_triangles.size() / 3, s);
        } else {
            // Triangle lists come from files: a triangle naming a vertex that does not exist is skipped.
            for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
                if (triangles[t] >= vertexCount || triangles[t + 1] >= vertexCount || triangles[t + 2] >= vertexCount)
                    continue;
                batch.indices.insert(batch.indices.end(),
                                     {base + triangles[t], base + triangles[t + 1], base + triangles[t + 2]});
                // Pushed only for a triangle that was kept, so the list stays in step with
                // indices, one entry per three.
                batch.triangle_slots.push_back(s);
            }
        }
        // Runs after the slot is emitted, so the end slot itself is still clipped.
        clip_end_check(clipper, s);
    }
    // Ends a clip whose end slot never came up in the draw order.
    Clipper::clip_end(clipper);
    batches.resize(used);
}

std::vector<RenderBatch> build_render_batches(Renderer& renderer, const Skeleton& skeleton) {
    std::vector<RenderBatch> batches;
    build_render_batches(renderer, skeleton, batches);
    return batches;
}

}  // namespace rw
