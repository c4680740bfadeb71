// One attachment entry of a skin, with its vertex list and image sequence.
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json_sections.h"

namespace rw {

namespace {

// Turns one JSON attachment entry into an Attachment and back. Reading starts at
// read_attachment_json, which settles the name, path and colour, picks a branch by type text, and
// sends vertex lists and image sequences through their own readers. The read context carries state
// from one entry to the next: the region index, the running total of sequence frames and the
// linked meshes still waiting for a parent. Writing mirrors this in write_attachment_json, leaving
// out many members whose value the reader would fill in by itself.
constexpr Color white{};
// Each colour serves twice, as the reader's default and as the value the writer compares with when
// it writes the colour key. Both sides must use the same constant, or an omitted colour would come
// back changed.
constexpr Color boundingBoxColor{0.38f, 0.94f, 0, 1};
constexpr Color clippingColor{0.8f, 0, 0, 1};
constexpr Color pathColor{1, 0.5f, 0, 1};
constexpr Color pointColor{0.94f, 0.94f, 0, 1};

using AttachmentResult = Result<std::optional<Attachment>, LoadError>;

// Gives a shared null instead of a pointer, so callers can pass the result straight to the list
// readers. The reference points into value when the member exists and must not outlive it.
const JsonValue& member_or_null(const JsonValue& value, const char* key) {
    static const JsonValue null;
    if (!value.is_object()) return null;
    auto it = value.find(key);
    return it == value.end() ? null : *it;
}

// Truncated toward zero; negatives and NaN give 0, values of 2^64 and above saturate.
uint64_t to_count(float f) {
    // Written as a negation because every comparison with NaN is false: f <= 0 would let NaN
    // through to the cast, which is undefined for it. 3.9 gives 3, -2 gives 0.
    if (!(f > 0)) return 0;
    if (f >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<uint64_t>(f);
}

// The slot index is part of the text, so the same name in two slots of a skin stays distinct: skin
// "default", slot 3, name "head" gives "default/3/head".
std::string deform_name(const std::string& skin, size_t slot, const std::string& name) {
    return skin + '/' + std::to_string(slot) + '/' + name;
}

// Copies the region out of the index, so the attachment holds its own.
std::optional<AtlasRegion> find_region(JsonReadContext& ctx, const std::string& path) {
    if (const AtlasRegion* r = ctx.find_region(path)) return *r;
    return std::nullopt;
}

// Resolves the frames and gives the setup frame's region, when it has one.
std::optional<AtlasRegion> resolve_sequence(Sequence& sequence, const std::string& path, JsonReadContext& ctx) {
    // The frames have to be resolved first: until then the regions are empty places and the setup
    // frame would have nothing to give.
    ctx.resolve_regions(sequence, path);
    if (auto frame = sequence.setup_frame(); frame && sequence.regions[*frame]) return sequence.regions[*frame];
    return std::nullopt;
}

LoadError attachment_failure(const char* what, const std::string& name) {
    return LoadError::skeleton(std::string(what) + ": " + name);
}

Result<uint64_t, LoadError> vertex_count(const JsonValue& value, const std::string& name) {
    // Bounding the count here keeps the later doubling to a coordinate count from overflowing.
    const uint64_t count = json_usize(value, "vertexCount");
    if (count > maxVertexCount) return Result<uint64_t, LoadError>::failure(attachment_failure("vertex count out of range", name));
    return count;
}

std::vector<uint16_t> json_u16_list(const JsonValue& value, const char* key) {
    std::vector<uint16_t> list;
    for (uint64_t i : json_int_list(member_or_null(value, key))) list.push_back(static_cast<uint16_t>(i));
    return list;
}

AttachmentResult read_region(JsonReadContext& ctx, const JsonValue& value, std::string name, std::string path,
                             Color color) {
    RegionAttachment r;
    r.name = std::move(name);
    r.path = std::move(path);
    r.color = color;
    r.x = json_f32(value, "x", 0) * ctx.scale;
    r.y = json_f32(value, "y", 0) * ctx.scale;
    r.scaleX = json_f32(value, "scaleX", 1);
    r.scaleY = json_f32(value, "scaleY", 1);
    r.rotation = json_f32(value, "rotation", 0);
    // The default is scaled like a given size: with a scale of 0.5, a missing width becomes 16.
    r.width = json_f32(value, "width", 32) * ctx.scale;
    r.height = json_f32(value, "height", 32) * ctx.scale;
    // Uses r.name because the name parameter has already been moved from.
    auto sequence = read_sequence_json(value, r.name, ctx.sequenceFrames);
    if (!sequence) return AttachmentResult::failure(sequence.error());
    r.sequence = std::move(*sequence);
    // The setup frame's region wins. The plain path lookup below steps in when there is no
    // sequence or its setup frame found no region.
    if (r.sequence) r.region = resolve_sequence(*r.sequence, r.path, ctx);
    if (!r.region) r.region = find_region(ctx, r.path);
    // Comes last, once the size, placement and region of the attachment are final.
    RegionAttachment::update_region(r);
    return std::optional<Attachment>(Attachment{std::move(r)});
}

// Reads either a full mesh or a linked one. A linked mesh leaves early without geometry; a full
// mesh has its triangles and hull checked against the vertex count before it is returned.
AttachmentResult read_mesh(JsonReadContext& ctx, const JsonValue& value, const std::string& key, size_t slot,
                           const std::string& skinName, size_t skinIndex, std::string name, std::string path,
                           Color color) {
    MeshAttachment m;
    m.name = std::move(name);
    m.path = std::move(path);
    m.color = color;
    m.width = json_f32(value, "width", 0) * ctx.scale;
    m.height = json_f32(value, "height", 0) * ctx.scale;
    m.region = find_region(ctx, m.path);
    // Hashed from the attachment's own name, not the entry key, together with skin and slot.
    m.deformKey = name_hash(deform_name(skinName, slot, m.name));

    // The parent member decides, not the type text: a "mesh" with a parent is linked, and a
    // "linkedmesh" without one is read below as a full mesh.
    if (auto parent = json_str(value, "parent")) {
        // "deform" only supplies the default for "timelines". With deform false and timelines true
        // the result is true; with deform false alone it is false; with neither it is true.
        bool timelines = json_bool(value, "deform", true);
        timelines = json_bool(value, "timelines", timelines);
        // Without a "slot" member the parent is looked for in the mesh's own slot. A slot that is
        // named but unknown fails the read.
        size_t parentSlot = slot;
        if (auto slotName = json_str(value, "slot")) {
            auto index = ctx.slots.find(*slotName);
            if (!index) return AttachmentResult::failure(LoadError::skeleton("linked mesh slot not found: " + std::string(*slotName)));
            parentSlot = *index;
        }
        auto sequence = read_sequence_json(value, m.name, ctx.sequenceFrames);
        if (!sequence) return AttachmentResult::failure(sequence.error());
        m.sequence = std::move(*sequence);
        m.timelines = timelines;
        // The parent may sit in an entry or skin not read yet, so only what is needed to find it
        // later is queued. The mesh goes back with its own name, path, colour, size and sequence,
        // but no vertices, triangles or texture coordinates.
        ctx.pending.push_back(PendingLinkedMesh{key, skinName, skinIndex, std::string(*parent),
                                                json_opt_text(value, "skin"), slot, parentSlot, timelines});
        return std::optional<Attachment>(Attachment{std::move(m)});
    }

    m.regionUVs = json_f32_list(member_or_null(value, "uvs"));
    // Texture coordinates come in pairs; the vertex count follows from them.
    if (m.regionUVs.size() % 2 != 0) return AttachmentResult::failure(attachment_failure("mesh uvs of odd length", m.name));
    // A mesh's "vertexCount" member is not consulted: 8 numbers in uvs mean 4 vertices, and the
    // triangle, vertex and hull checks below all rest on that count.
    const uint64_t count = m.regionUVs.size() / 2;
    if (count > maxVertexCount) return AttachmentResult::failure(attachment_failure("vertex count out of range", m.name));
    m.triangles = json_u16_list(value, "triangles");
    if (m.triangles.size() % 3 != 0)
        return AttachmentResult::failure(attachment_failure("mesh triangles not a multiple of 3", m.name));
    // With 4 vertices the indices 0 to 3 pass and 4 fails.
    for (uint16_t t : m.triangles)
        if (t >= count) return AttachmentResult::failure(attachment_failure("triangle index out of range", m.name));
    auto vertices = read_vertices_json(ctx.data.bones.size(), value, count, ctx.scale);
    if (!vertices) return AttachmentResult::failure(vertices.error());
    // Assigns only the VertexData base, so the name, path, region and deform key set above stay as
    // they are.
    static_cast<VertexData&>(m) = std::move(*vertices);
    // The document counts hull vertices while the field counts coordinates, so 4 is stored as 8.
    // The range check comes before the doubling, and the writer halves the value again.
    const uint64_t hull = json_usize(value, "hull");
    if (hull > count) return AttachmentResult::failure(attachment_failure("mesh hull out of range", m.name));
    m.hull = static_cast<size_t>(hull) * 2;
    m.edges = json_u16_list(value, "edges");
    auto sequence = read_sequence_json(value, m.name, ctx.sequenceFrames);
    if (!sequence) return AttachmentResult::failure(sequence.error());
    m.sequence = std::move(*sequence);
    // Replaces the region found by path only when the setup frame has one; otherwise the earlier
    // result stands.
    if (m.sequence)
        if (auto region = resolve_sequence(*m.sequence, m.path, ctx)) m.region = std::move(region);
    // Has to follow both regionUVs and the final choice of region, since a sequence may just have
    // replaced it.
    MeshAttachment::update_uvs(m);
    return std::optional<Attachment>(Attachment{std::move(m)});
}

// Reads the vertex count and then the list into any attachment type derived from VertexData. The
// caller sets the name first, because a count failure quotes it.
template <class T>
JsonStatus read_vertex_part(JsonReadContext& ctx, const JsonValue& value, T& attachment) {
    auto count = vertex_count(value, attachment.name);
    if (!count) return JsonStatus::failure(count.error());
    auto vertices = read_vertices_json(ctx.data.bones.size(), value, *count, ctx.scale);
    if (!vertices) return JsonStatus::failure(vertices.error());
    static_cast<VertexData&>(attachment) = std::move(*vertices);
    return {};
}

}  // namespace

// The index is built on the first lookup and kept for later ones, so a document that never asks
// for a region never pays for it. Without an atlas the answer is null.
const AtlasRegion* JsonReadContext::find_region(std::string_view name) {
    if (!atlas) return nullptr;
    if (!regions) regions.emplace(atlas->regions);
    return regions->find(name);
}

void JsonReadContext::resolve_regions(Sequence& sequence, std::string_view path) {
    // With no regions to search, the frames are resolved against an empty list and no index is
    // built.
    if (!atlas || atlas->regions.empty()) {
        Sequence::resolve_regions(sequence, path, {});
        return;
    }
    if (!regions) regions.emplace(atlas->regions);
    resolve_sequence_regions(sequence, path, *regions);
}

// The name falls back to the entry key, and the path to the name rather than the key: key "a" with
// name "b" and no path gives path "b". A failure means a malformed entry; an unknown type is not
// one.
AttachmentResult read_attachment_json(JsonReadContext& ctx, const JsonValue& value, const std::string& key,
                                      size_t slot, const std::string& skinName, size_t skinIndex) {
    std::string name = json_opt_text(value, "name").value_or(key);
    const std::string_view type = json_str(value, "type").value_or("region");
    std::string path = json_opt_text(value, "path").value_or(name);
    const Color color = json_color(value, "color", white);

    if (type == "region") return read_region(ctx, value, std::move(name), std::move(path), color);
    // All four texts share one reader because the content tells them apart: a parent member marks
    // a linked mesh, and the length of the vertex list shows whether it is weighted.
    if (type == "mesh" || type == "skinnedmesh" || type == "weightedmesh" || type == "linkedmesh")
        return read_mesh(ctx, value, key, slot, skinName, skinIndex, std::move(name), std::move(path), color);
    if (type == "boundingbox") {
        BoundingBoxAttachment b;
        b.name = std::move(name);
        if (auto status = read_vertex_part(ctx, value, b); !status) return AttachmentResult::failure(status.error());
        // Read again because the shared colour above falls back to white, while this kind has its
        // own default.
        b.color = json_color(value, "color", boundingBoxColor);
        return std::optional<Attachment>(Attachment{std::move(b)});
    }
    if (type == "clipping") {
        ClippingAttachment c;
        c.name = std::move(name);
        auto count = vertex_count(value, c.name);
        if (!count) return AttachmentResult::failure(count.error());
        // Looked up by name and stored as a slot index. Without the member, end stays unset, and
        // the writer then leaves it out too.
        if (auto end = json_str(value, "end")) {
            auto index = ctx.slots.find(*end);
            if (!index) return AttachmentResult::failure(LoadError::skeleton("clipping end slot not found: " + std::string(*end)));
            c.end = *index;
        }
        auto vertices = read_vertices_json(ctx.data.bones.size(), value, *count, ctx.scale);
        if (!vertices) return AttachmentResult::failure(vertices.error());
        static_cast<VertexData&>(c) = std::move(*vertices);
        c.color = json_color(value, "color", clippingColor);
        c.inverse = json_bool(value, "inverse", false);
        c.convexHull = json_bool(value, "convexHull", false);
        return std::optional<Attachment>(Attachment{std::move(c)});
    }
    if (type == "path") {
        PathAttachment p;
        p.name = std::move(name);
        auto count = vertex_count(value, p.name);
        if (!count) return AttachmentResult::failure(count.error());
        p.lengths = json_f32_list(member_or_null(value, "lengths"));
        // Lengths are distances in the same space as the vertices, so they take the same scale.
        for (float& l : p.lengths) l *= ctx.scale;
        auto vertices = read_vertices_json(ctx.data.bones.size(), value, *count, ctx.scale);
        if (!vertices) return AttachmentResult::failure(vertices.error());
        static_cast<VertexData&>(p) = std::move(*vertices);
        p.closed = json_bool(value, "closed", false);
        // Defaults to true, unlike closed, so the writer records this one only when it is false.
        p.constantSpeed = json_bool(value, "constantSpeed", true);
        p.color = json_color(value, "color", pathColor);
        return std::optional<Attachment>(Attachment{std::move(p)});
    }
    if (type == "point") {
        PointAttachment p;
        p.name = std::move(name);
        p.x = json_f32(value, "x", 0) * ctx.scale;
        p.y = json_f32(value, "y", 0) * ctx.scale;
        // An angle, so the scale does not apply.
        p.rotation = json_f32(value, "rotation", 0);
        p.color = json_color(value, "color", pointColor);
        return std::optional<Attachment>(Attachment{std::move(p)});
    }
    // A type not handled above succeeds with no attachment, which the caller must tell apart from
    // a failure.
    return std::optional<Attachment>();
}

// Two layouts share the "vertices" member and only the length separates them. Exactly two numbers
// per vertex means plain x, y pairs; any other length is read as weighted groups, each an
// influence count followed by bone, x, y and weight per influence.
Result<VertexData, LoadError> read_vertices_json(size_t boneCount, const JsonValue& value, uint64_t vertexCount,
                                                 float scale) {
    using R = Result<VertexData, LoadError>;
    VertexData data;
    std::vector<float> list = json_f32_list(member_or_null(value, "vertices"));
    // The first comparison guards the second: once vertexCount is at most half the list size,
    // doubling it cannot wrap around. Bones stay unset on this path, which is how the writer
    // recognises a plain list.
    if (vertexCount <= list.size() / 2 && list.size() == 2 * vertexCount) {
        if (scale != 1)
            for (float& v : list) v *= scale;
        data.worldVerticesLength = list.size();
        data.vertices = std::move(list);
        return data;
    }
    std::vector<uint32_t> bones;
    // Four numbers of an influence become three floats. One vertex with two influences takes 9
    // numbers, and 9 / 4 * 3 reserves exactly the 6 it needs.
    data.vertices.reserve(list.size() / 4 * 3);
    for (size_t p = 0; p < list.size();) {
        // With scale 2, the list 2, 0, 10, 0, 0.5, 1, -10, 0, 0.5 gives bones 2, 0, 1 and vertices
        // 20, 0, 0.5, -20, 0, 0.5. The index moves past the count first, so the check below
        // measures only what is left.
        const uint64_t n = to_count(list[p++]);
        // Each influence takes four numbers; a count that runs past the list would be read out of bounds.
        if (n > (list.size() - p) / 4) return R::failure(LoadError::skeleton("weighted vertex list ends early"));
        bones.push_back(static_cast<uint32_t>(n));
        for (uint64_t k = 0; k < n; ++k, p += 4) {
            // Compared while still 64 bits wide, so a huge index cannot be cut down to a valid one
            // by the cast that follows.
            const uint64_t bone = to_count(list[p]);
            if (bone >= boneCount) return R::failure(LoadError::skeleton("weighted vertex references unknown bone"));
            bones.push_back(static_cast<uint32_t>(bone));
            data.vertices.push_back(list[p + 1] * scale);
            data.vertices.push_back(list[p + 2] * scale);
            // The weight is a share, not a position, and stays unscaled.
            data.vertices.push_back(list[p + 3]);
        }
    }
    data.bones = std::move(bones);
    data.worldVerticesLength = static_cast<size_t>(vertexCount) * 2;
    return data;
}

// A missing sequence is a success with an empty optional. frameBudget is the caller's running
// total, raised by every accepted count, so many modest sequences together can still reach the
// document limit.
Result<std::optional<Sequence>, LoadError> read_sequence_json(const JsonValue& value, const std::string& name,
                                                             uint64_t& frameBudget) {
    using R = Result<std::optional<Sequence>, LoadError>;
    if (!value.is_object()) return std::optional<Sequence>();
    auto it = value.find("sequence");
    if (it == value.end()) return std::optional<Sequence>();
    const JsonValue& s = *it;
    Sequence sequence;
    const auto count = static_cast<int64_t>(json_usize(s, "count"));
    // The single limit is tested first, which keeps the sum in the second test small. The tests
    // for a positive count keep a negative value from turning into a huge unsigned one.
    if (count > maxSequenceFrames || (count > 0 && frameBudget + static_cast<uint64_t>(count) > maxDocumentSequenceFrames))
        return R::failure(attachment_failure("sequence count out of range", name));
    if (count > 0) frameBudget += static_cast<uint64_t>(count);
    // Makes one empty place per frame; resolving the regions fills them later.
    sequence.regions.resize(count > 0 ? static_cast<size_t>(count) : 0);
    sequence.start = json_i32(s, "start", 1);
    sequence.digits = json_i32(s, "digits", 0);
    if (sequence.digits > maxSequenceDigits) return R::failure(attachment_failure("sequence digits out of range", name));
    sequence.setupIndex = json_i32(s, "setup", 0);
    return std::optional<Sequence>(std::move(sequence));
}

// The reverse of read_vertices_json: a plain list goes out as it is, and a weighted one has its
// counts and bone indices woven back between the x, y and weight triples.
void write_vertices_json(JsonValue& object, const VertexData& data) {
    object["vertexCount"] = static_cast<uint64_t>(data.worldVerticesLength / 2);
    if (!data.bones) {
        object["vertices"] = f32_array_to_json(data.vertices);
        return;
    }
    const std::vector<uint32_t>& bones = *data.bones;
    JsonValue::array_t list;
    list.reserve(bones.size() + data.vertices.size());
    size_t v = 0;
    // b walks the bone list and v the vertex list, three floats per influence. Bones 2, 0, 1 with
    // six floats give 9 numbers: the count, then two groups of four. The bounds in the inner loop
    // keep both walks inside their lists.
    for (size_t b = 0; b < bones.size();) {
        const size_t n = bones[b++];
        list.emplace_back(static_cast<uint64_t>(n));
        for (size_t k = 0; k < n && b < bones.size() && v + 2 < data.vertices.size(); ++k, ++b, v += 3) {
            list.emplace_back(static_cast<uint64_t>(bones[b]));
            list.push_back(rounded_f32_json(data.vertices[v]));
            list.push_back(rounded_f32_json(data.vertices[v + 1]));
            list.push_back(rounded_f32_json(data.vertices[v + 2]));
        }
    }
    object["vertices"] = std::move(list);
}

namespace {

void write_sequence(JsonValue& o, const std::optional<Sequence>& sequence) {
    if (!sequence) return;
    JsonValue s = JsonValue::object();
    // Only the number of frames is stored, not their regions, since the reader finds those again
    // from the path and the atlas.
    s["count"] = static_cast<uint64_t>(sequence->regions.size());
    s["start"] = sequence->start;
    s["digits"] = sequence->digits;
    s["setup"] = sequence->setupIndex;
    o["sequence"] = std::move(s);
}

JsonValue u16_array(const std::vector<uint16_t>& list) {
    JsonValue::array_t a;
    a.reserve(list.size());
    for (uint16_t i : list) a.emplace_back(static_cast<uint64_t>(i));
    return a;
}

void write_name(JsonValue& o, const std::string& name, std::string_view key) {
    // Left out when it equals the entry key, which is what the reader falls back to.
    if (name != key) o["name"] = name;
}

void write_path(JsonValue& o, const std::string& path, const std::string& name) {
    // Compared with the name, not the key, to match the reader's fallback for a missing path.
    if (path != name) o["path"] = path;
}

}  // namespace

// Positions and sizes go out as the attachment holds them; a scale applied while reading is not
// divided out. The parent location matters only for linked meshes and may be null.
JsonValue write_attachment_json(const SkeletonData& skeleton, const Attachment& attachment, std::string_view key,
                                const ParentLocation* parent) {
    JsonValue o = JsonValue::object();
    write_name(o, attachment.name(), key);
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            // No type is written for a region, because the reader takes a missing type as
            // "region".
            if constexpr (std::is_same_v<T, RegionAttachment>) {
                write_path(o, a.path, a.name);
                write_f32_key(o, "x", a.x, 0);
                write_f32_key(o, "y", a.y, 0);
                write_f32_key(o, "scaleX", a.scaleX, 1);
                write_f32_key(o, "scaleY", a.scaleY, 1);
                write_f32_key(o, "rotation", a.rotation, 0);
                // Size is written even when it equals the reader's default of 32.
                o["width"] = rounded_f32_json(a.width);
                o["height"] = rounded_f32_json(a.height);
                write_sequence(o, a.sequence);
                write_color_key(o, "color", a.color, white);
            } else if constexpr (std::is_same_v<T, MeshAttachment>) {
                write_path(o, a.path, a.name);
                write_f32_key(o, "width", a.width, 0);
                write_f32_key(o, "height", a.height, 0);
                write_sequence(o, a.sequence);
                write_color_key(o, "color", a.color, white);
                // A linked mesh records where its parent is instead of any geometry. The return
                // below leaves only the visitor, so the object is still handed back.
                if (a.parent) {
                    o["type"] = "linkedmesh";
                    if (parent) {
                        o["parent"] = parent->key;
                        if (!parent->skin.empty()) o["skin"] = parent->skin;
                        if (parent->slot) o["slot"] = *parent->slot;
                    } else {
                        // Without a known location the parent's own name stands in for its entry
                        // key, and neither skin nor slot is given.
                        o["parent"] = a.parent->name();
                    }
                    if (!a.timelines) o["timelines"] = false;
                    return;
                }
                o["type"] = "mesh";
                o["uvs"] = f32_array_to_json(a.regionUVs);
                o["triangles"] = u16_array(a.triangles);
                write_vertices_json(o, a);
                // Added by write_vertices_json for every kind, but a mesh takes its vertex count
                // from the uvs.
                o.erase("vertexCount");
                o["hull"] = static_cast<uint64_t>(a.hull / 2);
                if (!a.edges.empty()) o["edges"] = u16_array(a.edges);
            } else if constexpr (std::is_same_v<T, BoundingBoxAttachment>) {
                o["type"] = "boundingbox";
                write_vertices_json(o, a);
                write_color_key(o, "color", a.color, boundingBoxColor);
            } else if constexpr (std::is_same_v<T, ClippingAttachment>) {
                o["type"] = "clipping";
                write_vertices_json(o, a);
                // The slot index becomes a name again, as the reader looks the end slot up by
                // name.
                if (a.end) o["end"] = name_at(skeleton.slots, *a.end);
                if (a.inverse) o["inverse"] = true;
                if (a.convexHull) o["convexHull"] = true;
                write_color_key(o, "color", a.color, clippingColor);
            } else if constexpr (std::is_same_v<T, PathAttachment>) {
                o["type"] = "path";
                write_vertices_json(o, a);
                o["lengths"] = f32_array_to_json(a.lengths);
                if (a.closed) o["closed"] = true;
                if (!a.constantSpeed) o["constantSpeed"] = false;
                write_color_key(o, "color", a.color, pathColor);
            } else {
                // The last branch takes whatever the tests above did not, so a new attachment kind
                // needs its own branch before this one or it would be labelled a point.
                o["type"] = "point";
                write_f32_key(o, "x", a.x, 0);
                write_f32_key(o, "y", a.y, 0);
                write_f32_key(o, "rotation", a.rotation, 0);
                write_color_key(o, "color", a.color, pointColor);
            }
        },
        attachment.value);
    return o;
}

}  // namespace rw
