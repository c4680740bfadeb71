/*
 * Creates constraints, sliders, events, skins and attachments with usable starting values. The
 * functions that can refuse test their input and return false before the undo snapshot, so a
 * refusal leaves the document and its history untouched. After the snapshot they add the element,
 * under a name still free in its list except for attachments, which replace one of the same name,
 * and mark the document edited. New IK, transform and path constraints also become the selected
 * constraint.
 */
#include "editor/app/commands/create.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/structure.h"
#include "editor/app/mesh_from_region.h"
#include "editor/app/state.h"

namespace rw {

namespace {

// Names are unique within one list only: an IK constraint and a slider may bear the same name.
template <class List>
std::string free_name(const List& list, const std::string& wanted) {
    return unique_name(wanted, [&](const std::string& n) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == n; });
    });
}

// The four corners of a square of 100 units around the origin, as x and y pairs, which makes 8
// floats. No bones are set, so these are plain positions without weights.
VertexData square_vertices() {
    VertexData v;
    v.vertices = {-50, -50, 50, -50, 50, 50, -50, 50};
    v.worldVerticesLength = 8;
    return v;
}

}  // namespace

std::vector<std::string> bone_names_at(const std::vector<BoneData>& bones, const std::vector<size_t>& list) {
    std::vector<std::string> names;
    // Indices past the end are skipped, so the result can be shorter than the list and its
    // positions need not match.
    for (size_t b : list)
        if (b < bones.size()) names.push_back(bones[b].name);
    return names;
}

// Call it before appending the new constraint, which would otherwise count itself: 2 IK, 1
// transform and no path constraints give 3.
int32_t next_constraint_order(const SkeletonData& doc) {
    return static_cast<int32_t>(doc.ik.size() + doc.transform.size() + doc.path.size());
}

Attachment default_attachment(size_t kind, const std::string& name, const std::string& image,
                              const std::optional<Atlas>& atlas) {
    // Kinds 0 and 1 share the region setup; kind 1 then turns the finished region into a mesh.
    if (kind <= 1) {
        RegionAttachment r;
        r.name = name;
        r.path = image;
        r.width = r.height = 100;
        // Without an atlas, or when the image is not in it, the size stays 100 by 100. Otherwise
        // the original size is taken, which includes the transparent edges a packer may have
        // trimmed.
        if (const AtlasRegion* region = atlas ? atlas->find_region(image) : nullptr) {
            r.width = region->originalWidth;
            r.height = region->originalHeight;
            r.region = *region;
        }
        // Comes after size and region are set and before the mesh is built, since both are read
        // here and the mesh starts from the result.
        RegionAttachment::update_region(r);
        if (kind == 0) return Attachment{std::move(r)};
        return Attachment{mesh_from_region(r)};
    }
    switch (kind) {
    case 2: {
        BoundingBoxAttachment b;
        // Fills only the vertex part of the attachment; name and color follow separately.
        static_cast<VertexData&>(b) = square_vertices();
        b.name = name;
        b.color = Color{0.38f, 0.94f, 0, 1};
        return Attachment{std::move(b)};
    }
    case 3: {
        ClippingAttachment c;
        static_cast<VertexData&>(c) = square_vertices();
        c.name = name;
        c.color = Color{0.8f, 0, 0, 1};
        return Attachment{std::move(c)};
    }
    case 4: {
        PathAttachment p;
        p.name = name;
        // Two anchors at x -100 and 100, each between its two handles, give a straight curve to
        // start from.
        p.vertices = {-130, 0, -100, 0, -70, 0, 70, 0, 100, 0, 130, 0};
        p.worldVerticesLength = 12;
        p.closed = false;
        p.constantSpeed = true;
        p.color = Color{1, 0.5f, 0, 1};
        // The lengths are worked out from the vertices and the closed flag, so this has to follow
        // both.
        p.update_lengths();
        return Attachment{std::move(p)};
    }
    // Any kind from 5 up ends here and gives a point.
    default: {
        PointAttachment p;
        p.name = name;
        p.color = Color{0.94f, 0.94f, 0, 1};
        return Attachment{std::move(p)};
    }
    }
}

namespace {

// IK and transform constraints: the selected bones (IK takes two at most) follow a target bone.
template <class Data>
bool create_bone_constraint(EditorApp& app, std::vector<Data>& list, ConstraintKind kind, const std::string& name,
                            size_t target, size_t max_bones) {
    std::vector<size_t> bones = valid_selected_bones(app);
    if (bones.empty()) {
        app.status = kNeedBones;
        return false;
    }
    if (target >= app.document.bones.size()) {
        app.status = kBadTargetBone;
        return false;
    }
    app.push_undo();
    // With three bones selected and a limit of 2, IK keeps the first two; a transform constraint
    // passes the largest size_t and is never cut.
    if (bones.size() > max_bones) bones.resize(max_bones);
    Data c;
    c.name = free_name(list, name);
    c.bones = std::move(bones);
    c.target = target;
    c.order = next_constraint_order(app.document);
    list.push_back(std::move(c));
    app.selection.constraint = ConstraintRef{kind, list.size() - 1};
    app.mark_document_edited();
    return true;
}

}  // namespace

bool create_ik_constraint(EditorApp& app, const std::string& name, size_t target) {
    return create_bone_constraint(app, app.document.ik, ConstraintKind::Ik, name, target, 2);
}

bool create_transform_constraint(EditorApp& app, const std::string& name, size_t target) {
    return create_bone_constraint(app, app.document.transform, ConstraintKind::Transform, name, target,
                                  std::numeric_limits<size_t>::max());
}

bool create_path_constraint(EditorApp& app, const std::string& name, size_t target) {
    std::vector<size_t> bones = valid_selected_bones(app);
    SkeletonData& doc = app.document;
    // A target past the end (the slots changed while the dialog was open) counts as no slot chosen.
    if (bones.empty() || doc.slots.empty() || target >= doc.slots.size()) {
        app.status = kNeedPathBonesAndSlot;
        return false;
    }
    app.push_undo();
    // The bone list is moved into the constraint, so bones must not be read after this.
    PathConstraintData c = PathConstraintData::make(free_name(doc.path, name), std::move(bones), target);
    c.order = next_constraint_order(doc);
    c.rotation = c.position = c.spacing = 0;
    // Full mixes let the constraint take hold at once, with position 0 as the start of the path.
    c.mixRotate = c.mixX = c.mixY = 1;
    c.positionMode = PositionMode::Percent;
    c.rotateMode = RotateMode::Tangent;
    c.spacingMode = SpacingMode::Length;
    doc.path.push_back(std::move(c));
    app.selection.constraint = ConstraintRef{ConstraintKind::Path, doc.path.size() - 1};
    app.mark_document_edited();
    return true;
}

bool create_slider(EditorApp& app, const std::string& name, size_t animation, float min, float max, float value,
                   bool additive) {
    SkeletonData& doc = app.document;
    // An empty entry is refused as well, because the slider is tied to the animation by the name
    // read from it below.
    if (animation >= doc.animations.size() || !doc.animations[animation]) {
        app.status = kBadAnimation;
        return false;
    }
    app.push_undo();
    SliderData s = SliderData::make(free_name(doc.sliders, name), doc.animations[animation]->name);
    s.min = min;
    s.max = max;
    s.default_ = value;
    s.offset = 0;
    s.scale = 1;
    s.mix = 1;
    s.additive = additive;
    s.loop = false;
    s.bone.reset();
    s.property = TransformProperty::Rotate;
    doc.sliders.push_back(std::move(s));
    app.mark_document_edited();
    return true;
}

void create_event(EditorApp& app, const std::string& name) {
    SkeletonData& doc = app.document;
    app.push_undo();
    EventData e;
    e.name = free_name(doc.events, name);
    doc.events.push_back(std::move(e));
    app.mark_document_edited();
}

void create_skin(EditorApp& app, const std::string& name) {
    SkeletonData& doc = app.document;
    app.push_undo();
    doc.skins.emplace_back(free_name(doc.skins, name));
    app.mark_document_edited();
}

bool create_attachment(EditorApp& app, const std::string& name, size_t kind, const std::string& image) {
    SkeletonData& doc = app.document;
    // Without a valid selected slot it returns without a status text, unlike the refusal for a
    // missing skin.
    if (!app.selection.slot || *app.selection.slot >= doc.slots.size()) return false;
    const std::optional<size_t> skin = edited_skin(app);
    if (!skin) {
        app.status = kNeedSkin;
        return false;
    }
    const size_t slot = *app.selection.slot;
    // One snapshot covers both removing the old attachment and storing the new one, so a single
    // undo brings the old one back.
    app.push_undo();
    // An attachment of that name makes way as a delete would: its linked meshes keep their shape.
    remove_skin_attachment(doc, *skin, slot, name);
    doc.skins[*skin].set_attachment(slot, name, default_attachment(kind, name, image, app.atlas));
    // A slot without a setup attachment takes the new one; a slot that already names one keeps it,
    // and the new attachment is just added to the skin.
    if (!doc.slots[slot].attachment) doc.slots[slot].attachment = name;
    app.mark_document_edited();
    return true;
}

}  // namespace rw
