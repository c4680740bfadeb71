#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/atlas_region.h"
#include "core/types.h"

namespace rw {

struct Skeleton;
struct Attachment;

inline uint64_t name_hash(std::string_view text) { return name_hash(text.data(), text.size()); }

// The vertex part of meshes, bounding boxes, clipping polygons and paths.
struct VertexData {
    // Unweighted: x, y per vertex. Weighted: per vertex, per influence, x, y and weight.
    std::vector<float> vertices;
    // Weighted only: per vertex the influence count, then that many bone indices.
    std::optional<std::vector<uint32_t>> bones;
    size_t worldVerticesLength = 0;  // floats of the world positions: 2 per vertex

    // worldVerticesLength, limited to what the lists can yield, so a bad count never sizes a buffer.
    size_t world_length() const {
        const size_t most = bones ? bones->size() * 2 : vertices.size();
        return worldVerticesLength < most ? worldVerticesLength : most;
    }
};

struct Sequence {
    std::vector<std::optional<AtlasRegion>> regions;  // one per frame
    int32_t start = 1;
    int32_t digits = 0;
    int32_t setupIndex = 0;

    // The frame shown in the setup pose, none for a sequence without frames.
    std::optional<size_t> setup_frame() const;
    // The frame to draw for a slot's sequence index (negative: the setup frame).
    std::optional<size_t> frame_for(int32_t sequenceIndex) const;
    // The atlas name of frame i for an attachment path.
    std::string frame_name(std::string_view path, size_t i) const;
    // Looks up every frame image by name (the first region of a name wins); no regions clears every frame.
    static void resolve_regions(Sequence& sequence, std::string_view path, std::span<const AtlasRegion> regions);
};

struct RegionAttachment {
    std::string name, path;
    std::optional<AtlasRegion> region;
    std::optional<Sequence> sequence;
    Color color;
    std::array<float, 8> offsets{};  // corners BL, UL, UR, BR relative to the bone
    std::array<float, 8> uvs{};
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;

    static void update_region(RegionAttachment& region);
};

struct MeshAttachment : VertexData {
    std::string name, path;
    std::vector<float> regionUVs;
    std::vector<uint16_t> triangles;
    std::vector<uint16_t> edges;
    std::vector<float> uvs;
    std::optional<AtlasRegion> region;
    std::optional<Sequence> sequence;
    Color color;
    size_t hull = 0;  // floats of the hull vertices, which come first
    std::shared_ptr<const Attachment> parent;
    uint64_t deformKey = 0;
    float width = 0, height = 0;
    bool timelines = true;

    static void update_uvs(MeshAttachment& mesh);
    // The parent must be a shared mesh attachment; the caller recomputes uvs afterwards.
    static void copy_from_parent(MeshAttachment& mesh, std::shared_ptr<const Attachment> parent);
};

struct BoundingBoxAttachment : VertexData {
    std::string name;
    Color color{0.38f, 0.94f, 0, 1};
};

struct ClippingAttachment : VertexData {
    std::optional<size_t> end;  // slot after which clipping ends
    std::string name;
    Color color{0.8f, 0, 0, 1};
    bool inverse = false;
    bool convexHull = false;
};

struct PathAttachment : VertexData {
    std::string name;
    std::vector<float> lengths;  // cumulative, one per curve: the last is the whole length
    Color color{1, 0.5f, 0, 1};
    bool closed = false;
    bool constantSpeed = true;

    // Measures the curves again after their vertices changed (32 chords each); a weighted path is
    // left as it is.
    void update_lengths();
};

struct PointAttachment {
    std::string name;
    Color color{0.94f, 0.94f, 0, 1};
    float x = 0, y = 0, rotation = 0;
};

enum class AttachmentKind : uint8_t { Region, Mesh, BoundingBox, Clipping, Path, Point };

// Shared by reference count; never changed in place once shared: replace it with a changed copy.
struct Attachment {
    std::variant<RegionAttachment, MeshAttachment, BoundingBoxAttachment, ClippingAttachment,
                 PathAttachment, PointAttachment>
        value;

    AttachmentKind kind() const { return static_cast<AttachmentKind>(value.index()); }
    const std::string& name() const;
    std::string& name();
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    // The vertex data of the vertex-based kinds, none for regions and points.
    const VertexData* vertex_data() const;

    // The identity that decides which deform data belong to this attachment.
    static uint64_t deform_key(const Attachment& attachment);
};

// Texture coordinates of a mesh on its page for a region (a copy of regionUVs without one).
std::vector<float> compute_mesh_uvs(std::span<const float> regionUVs, const std::optional<AtlasRegion>& region);

// World positions of vertices [start, start + count) (in floats, 2 per vertex) of the vertex data shown
// by a slot, written to out[offset + k * stride]. Writes that would fall outside out are dropped.
void compute_world_vertices(const VertexData& vertexData, const Skeleton& skeleton, size_t slotIndex,
                            size_t start, size_t count, std::span<float> out, size_t offset, size_t stride);

}  // namespace rw
