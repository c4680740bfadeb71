/*
 * Turns the pointer facts of one frame into selection changes and edits of the document or the
 * pose. A press that becomes a drag picks a target by the active tool and leaves a record in the
 * drag state; later frames act on that record until the release clears it. Transform and vertex
 * drags start again each frame from the values stored at the press plus the whole pointer movement
 * since, so rounding does not pile up. Edits go to the document or the pose first, then the
 * runtime skeleton is brought in line so that the next picking and drawing see them.
 */
#include "editor/ui/viewport/tools.h"

#include <algorithm>
#include <cmath>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/keys/bone_keys.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/ui/viewport/picking.h"

namespace rw {

namespace {

// The radius is given in points and divided by the zoom because picking works in world units: 10
// points are 5 units at zoom 2 and 20 units at zoom 0.5, the same distance on screen.
std::optional<size_t> bone_at(const EditorApp& app, Vec2 p, float zoom) {
    return bone_under_point(app.skeleton, p, kPickRadius / zoom, bone_marker_size(app.view, zoom));
}

// Tests the batches kept from the last drawing, so a slot is hit where it was drawn. A hidden slot
// does not block the ones beneath it.
std::optional<size_t> slot_at(const EditorApp& app, const EditorThreadState& state, Vec2 p) {
    return slot_under_point(state.last_batches, p, [&](size_t s) { return app.is_slot_shown(s); });
}

bool selected(const EditorApp& app, size_t bone) {
    return std::find(app.selection.bones.begin(), app.selection.bones.end(), bone) != app.selection.bones.end();
}

// The slot as far as both the document and the runtime instance have it.
bool valid_slot(const EditorApp& app, std::optional<size_t> slot) {
    return slot && *slot < app.document.slots.size() && *slot < app.skeleton.slots.size();
}

// Selects a slot's bone like a click on the bone itself.
void select_slot_bone(EditorApp& app, size_t slot, bool shift, bool command) {
    // Both indices are checked because the slot may come from the runtime skeleton or drawn
    // batches, which can differ from the document.
    if (slot >= app.document.slots.size()) return;
    const size_t bone = app.document.slots[slot].bone;
    if (bone < app.document.bones.size()) toggle_selection(app, bone, shift, command);
}

// ---- Select, Move, Rotate, Scale

void start_transform(EditorApp& app, EditorThreadState& state, const CanvasPointer& pointer, Vec2 p, float zoom) {
    // The nearest bone wins over the selection. Pressing a bone that is already selected leaves
    // the selection alone, so dragging one of several selected bones moves them all.
    const std::optional<size_t> bone = bone_at(app, p, zoom);
    if (bone && !selected(app, *bone)) toggle_selection(app, *bone, pointer.shift, pointer.command);
    // A slot under the pointer counts only when no bone is hit and none is selected. With a
    // selection, a drag begun elsewhere on the canvas still moves the selected bones.
    if (!bone && app.selection.bones.empty()) {
        if (auto slot = slot_at(app, state, p); slot && *slot < app.document.slots.size()) {
            app.selection.slot = *slot;
            select_slot_bone(app, *slot, pointer.shift, pointer.command);
        }
    }
    std::vector<BoneSnapshot> snapshots = snapshot_selected_bones(app);
    // Nothing to move, for example on empty canvas. Inert matches none of the kinds the drag frame
    // looks for, so the rest of the drag does nothing, and no undo step has been taken yet.
    if (snapshots.empty()) {
        state.drag.state = ViewportDrag::Inert{};
        return;
    }
    // One snapshot for the whole drag: in setup mode it writes the setup bones, in animate mode with
    // Auto-Key it writes keys. Pose overrides alone are no part of the document.
    if (!app.animate_mode || (app.auto_key && app.current_animation())) app.push_undo();
    // The press point is stored with the snapshots, since each frame measures its movement, angle
    // or distance from there.
    state.drag.state = ViewportDrag::TransformBones{std::move(snapshots), p};
}

// Works out each bone's new local values from its snapshot and hands them to the transform
// command, then refreshes the runtime pose once after the loop. The tool is read anew each frame,
// while the snapshots stay those of the press.
void transform_frame(EditorApp& app, const ViewportDrag::TransformBones& drag, const CanvasPointer& pointer, Vec2 c) {
    const Vec2 s = drag.start;
    for (const BoneSnapshot& snap : drag.snapshots) {
        if (snap.bone >= app.document.bones.size() || snap.bone >= app.skeleton.bones.size()) continue;
        const Bone& runtime = app.skeleton.bones[snap.bone];
        const Bone* parent = runtime.parent && *runtime.parent < app.skeleton.bones.size()
                                 ? &app.skeleton.bones[*runtime.parent]
                                 : nullptr;
        // Starts as a full copy of the snapshot, so the values the tool leaves alone return to
        // what they were at the press.
        BoneLocal v{snap.x, snap.y, snap.rotation, snap.scaleX, snap.scaleY, snap.shearX, snap.shearY};
        const Vec2 w{snap.world_x, snap.world_y};
        BoneChannel channel = BoneChannel::Translate;
        switch (app.tool) {
            case Tool::Rotate: {
                float delta = rotate_delta(w, s, c, pointer.shift);
                // The parent's determinant a*d - b*c is negative when it mirrors its children, and
                // a turn seen in the world then runs the other way locally. With a = -1, d = 1 and
                // b = c = 0, a drag of 30 degrees is stored as -30.
                if (parent && parent->a * parent->d < parent->b * parent->c) delta = -delta;
                v.rotation = snap.rotation + delta;
                channel = BoneChannel::Rotate;
                break;
            }
            case Tool::Scale: {
                // The ratio of the pointer's present and first distance from the bone's origin:
                // pressed 50 units away and now 75 gives 1.5. The floor of 0.001 avoids dividing
                // by zero when the press was right on the origin.
                const float factor = std::hypot(c.x - w.x, c.y - w.y) / std::max(std::hypot(s.x - w.x, s.y - w.y), 0.001f);
                v.scaleX = snap.scaleX * factor;
                // Shift scales along x only; scaleY keeps its snapshot value.
                if (!pointer.shift) v.scaleY = snap.scaleY * factor;
                channel = BoneChannel::Scale;
                break;
            }
            default: {
                // The bone's origin at the press plus the pointer's movement, so the bone keeps
                // its distance from the pointer instead of jumping under it.
                const Vec2 n{c.x - s.x + w.x, c.y - s.y + w.y};
                Vec2 local;
                if (parent) {
                    local = bone_world_to_local(*parent, n);
                } else {
                    const Skeleton& sk = app.skeleton;
                    // A bone without a parent sits directly in the skeleton, so the skeleton's own
                    // offset and scale are undone instead: with sk.x = 100 and sk.scaleX = 2, a
                    // world x of 150 becomes 25.
                    local = {(n.x - sk.x) / sk.scaleX, (n.y - sk.y) / sk.scaleY};
                }
                const float mx = std::fabs(c.x - s.x), my = std::fabs(c.y - s.y);
                // Shift holds the axis with the smaller movement: a drag of (30, 10) changes x and
                // keeps y. When both movements are equal, neither is held.
                v.x = pointer.shift && mx < my ? snap.x : local.x;
                v.y = pointer.shift && mx > my ? snap.y : local.y;
                break;
            }
        }
        set_bone_transform(app, snap.bone, v, channel);
    }
    // In animate mode the whole pose is applied again at the playhead, so the copying below is
    // needed in setup mode only.
    if (app.animate_mode) {
        app.apply_pose_at(app.time);
        return;
    }
    for (const BoneSnapshot& snap : drag.snapshots) {
        if (snap.bone >= app.document.bones.size() || snap.bone >= app.skeleton.bones.size()) continue;
        Bone& bone = app.skeleton.bones[snap.bone];
        BoneLocal l = bone_local(app.document.bones[snap.bone]);
        // An override, where one exists, takes precedence over the document's setup values, so the
        // bone shows the pose that is in force.
        if (const PoseOverride* o = find_pose_override(app, snap.bone)) l = bone_local(*o);
        // Shear is not copied, since none of the three channels used above changes it.
        bone.x = l.x, bone.y = l.y, bone.rotation = l.rotation, bone.scaleX = l.scaleX, bone.scaleY = l.scaleY;
    }
    // Runs once after all bones have their local values, so children are placed under parents that
    // have already moved.
    app.skeleton.update_world_transform(PhysicsMode::Update);
}

// ---- Bone+

void start_create_bone(EditorApp& app, EditorThreadState& state, Vec2 p, float zoom) {
    // The slot selected at the press travels with the drag, because it is attached to the new bone
    // only on release.
    const std::optional<size_t> slot = app.selection.slot;
    // The parent is sought in three steps: a bone whose tip is near the press, which lets bones be
    // drawn as a chain; the first selected bone, unless a slot is selected; and last the first
    // bone that has no parent.
    std::optional<size_t> parent = pick_bone_at(app.skeleton.bones, p, kPickRadius / zoom);
    if (!parent && !app.selection.slot && !app.selection.bones.empty() &&
        app.selection.bones.front() < app.skeleton.bones.size())
        parent = app.selection.bones.front();
    if (!parent) {
        for (size_t i = 0; i < app.skeleton.bones.size(); ++i)
            if (!app.skeleton.bones[i].parent) {
                parent = i;
                break;
            }
    }
    // The runtime skeleton supplied the index, so one the document lacks is dropped. The bone is
    // then created without a parent, at the plain world point.
    if (parent && *parent >= app.document.bones.size()) parent.reset();
    // A bone's position is stored in its parent's frame, so the pressed world point is converted
    // first.
    const Vec2 at = parent ? bone_world_to_local(app.skeleton.bones[*parent], p) : p;
    const size_t bone = add_bone(app, parent, at.x, at.y);
    app.selection.bones = {bone};
    // The drag frames look the new bone up in the runtime skeleton, so it has to be rebuilt before
    // the first of them runs.
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
    state.drag.state = ViewportDrag::CreateBone{slot, bone};
}

// Turns and stretches the new bone so that its tip follows the pointer; its origin stays at the
// press. Both are measured in the parent's frame, where the bone's x and y are stored.
void create_bone_frame(EditorApp& app, const ViewportDrag::CreateBone& drag, Vec2 c) {
    if (drag.bone >= app.document.bones.size() || drag.bone >= app.skeleton.bones.size()) return;
    const Bone& runtime = app.skeleton.bones[drag.bone];
    Vec2 q = c;
    if (runtime.parent && *runtime.parent < app.skeleton.bones.size())
        q = bone_world_to_local(app.skeleton.bones[*runtime.parent], c);
    BoneData& bone = app.document.bones[drag.bone];
    const float dx = q.x - bone.x, dy = q.y - bone.y;
    // The factor is 180 / pi. With dx = 3 and dy = 4 the bone gets a rotation of about 53.13
    // degrees and a length of 5; with no movement both are 0.
    bone.rotation = float(std::atan2(double(dy), double(dx)) * 57.29577951308232);
    bone.length = std::hypot(dx, dy);
    app.mark_document_edited();
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
}

void release_create_bone(EditorApp& app, const ViewportDrag::CreateBone& drag) {
    if (drag.bone >= app.document.bones.size()) return;
    BoneData& bone = app.document.bones[drag.bone];
    // A bone drawn shorter than one unit becomes a bone without length: 0.6 turns into 0. Written
    // as a negation, the test catches a length that is not a number too.
    if (!(bone.length >= 1)) bone.length = 0;
    app.mark_document_edited();
    if (drag.slot && *drag.slot < app.document.slots.size()) {
        const std::string& name = app.document.slots[*drag.slot].name;
        // The bone takes the slot's name only while no bone has it, so bone names do not collide.
        if (!app.document.find_bone(name)) app.document.bones[drag.bone].name = name;
        // The runtime gets the bone's final name and length before the slot is moved onto it; the
        // rebuild further down then covers the move itself.
        app.rebuild_runtime();
        reattach_slot(app, *drag.slot, drag.bone);
        // Bone+ attaches whichever slot is selected at the press. Were it left selected, the next
        // bone drawn would take the same slot away again.
        app.selection.slot.reset();
        app.selection.attachment.reset();
        app.selection.bones = {drag.bone};
    }
    app.rebuild_runtime();
    app.apply_pose_at(app.time);
}

// ---- Vertices

const VertexData* shown_vertex_data(const EditorApp& app, size_t slot) {
    // Null for an empty slot and for regions and points, so vertex editing passes over them even
    // where markers could be drawn.
    if (slot >= app.skeleton.slots.size() || !app.skeleton.slots[slot].attachment) return nullptr;
    const Attachment& a = *app.skeleton.slots[slot].attachment;
    if (a.kind() == AttachmentKind::Region || a.kind() == AttachmentKind::Point) return nullptr;
    return a.vertex_data();
}

void start_edit_vertex(EditorApp& app, EditorThreadState& state, Vec2 p, float zoom) {
    // The early returns leave the drag state at None, which the caller set beforehand, so the
    // following drag frames do nothing.
    if (!valid_slot(app, app.selection.slot)) return;
    const size_t slot = *app.selection.slot;
    const auto world = slot_world_vertices(app.skeleton, slot);
    const VertexData* data = shown_vertex_data(app, slot);
    if (!world || !data) return;
    const auto vertex = vertex_near(*world, p, kVertexRadius / zoom);
    if (!vertex) return;
    // Set before the check on linked meshes, so their vertices can still be selected even though
    // they cannot be moved in setup mode.
    app.selection.vertex = *vertex;
    // A linked mesh's setup vertices are its parent's: an edit here would be lost with the file.
    if (!app.animate_mode)
        if (auto refusal = linked_mesh_edit_refusal(*app.skeleton.slots[slot].attachment)) {
            app.status = *refusal;
            return;
        }
    // Taken only after every check has passed, so a press that misses the vertices leaves no empty
    // undo step.
    app.push_undo();
    std::vector<float> deform = app.skeleton.slots[slot].deform;
    if (deform.empty()) {
        // An unweighted deform holds positions and so begins as the setup vertices. A weighted one
        // holds offsets and begins at zero, with two floats for every three in the setup list: 12
        // floats are 4 influences and give 8 zeros.
        if (!data->bones) deform = data->vertices;
        else deform.assign(data->vertices.size() / 3 * 2, 0.0f);
    }
    state.drag.state = ViewportDrag::EditVertex{data->vertices, std::move(deform), slot, *vertex, p};
}

// One influence of the dragged vertex: where its x, y sit (the vertex's index among all influences
// of a weighted mesh, the float index of an unweighted one) and the drag delta in its bone's frame.
struct VertexInfluence {
    size_t at;
    Vec2 local;
};

// The dragged vertex's influences; none when the vertex or the slot's bone is gone.
std::optional<std::vector<VertexInfluence>> vertex_influences(const EditorApp& app, const VertexData& data, size_t slot,
                                                              size_t i, Vec2 delta) {
    std::vector<VertexInfluence> influences;
    if (!data.bones) {
        const Bone* bone = app.skeleton.slot_bone(slot);
        if (!bone) return std::nullopt;
        // Without weights the vertex moves with the slot's bone alone, and its x sits at float 2 *
        // i.
        influences.push_back({2 * i, bone_world_vector_to_local(*bone, delta)});
        return influences;
    }
    const std::vector<uint32_t>& bones = *data.bones;
    // The list holds, for each vertex, a count followed by that many bone indices. For {2, 0, 1,
    // 1, 3} and vertex 1 the walk ends with before = 2 and at = 3, so its one influence is number
    // 2 overall and belongs to bone 3.
    size_t at = 0, before = 0;
    for (size_t v = 0; v < i && at < bones.size(); ++v) {
        before += bones[at];
        at += 1 + bones[at];
    }
    if (at >= bones.size()) return std::nullopt;
    const size_t count = bones[at];
    for (size_t j = 0; j < count && at + 1 + j < bones.size(); ++j) {
        const size_t b = bones[at + 1 + j];
        // A bone the skeleton lacks is skipped, but j still counts it, so the influences after it
        // keep their place in the vertex list.
        if (b >= app.skeleton.bones.size()) continue;
        // Every influence gets the full movement in its own bone's frame. With weights that add up
        // to 1, the blended vertex then moves by just that movement.
        influences.push_back({before + j, bone_world_vector_to_local(app.skeleton.bones[b], delta)});
    }
    return influences;
}

// Adds each influence's delta to a list of `stride` floats per influence (weighted) or to the plain
// x, y pairs (unweighted).
std::vector<float> moved(std::vector<float> list, const VertexData& data, const std::vector<VertexInfluence>& influences,
                         size_t stride) {
    // The list is the function's own copy, so the values kept in the drag stay as they were at the
    // press. An influence whose x or y would fall past the end is left out.
    for (const VertexInfluence& f : influences) {
        const size_t at = data.bones ? stride * f.at : f.at;
        if (at + 1 >= list.size()) continue;
        list[at] += f.local.x;
        list[at + 1] += f.local.y;
    }
    return list;
}

// Animate mode: the move is a held deform of the pose, keyed at once with auto-key.
void move_vertex_in_pose(EditorApp& app, const ViewportDrag::EditVertex& drag, const VertexData& data,
                         const std::vector<VertexInfluence>& influences) {
    // Deforms carry two floats per influence, setup vertices three, hence the stride of 2 here and
    // 3 in setup mode.
    const std::vector<float> list = moved(drag.deform, data, influences, 2);
    app.set_pose_deform(drag.slot, list);
    if (app.auto_key) {
        key_deform(app, drag.slot, list);
        app.rebuild_runtime();
        app.apply_pose_at(app.time);
    }
}

// Setup mode: a changed copy of the attachment in the edited skin, shown by the slot at once.
void move_vertex_in_setup(EditorApp& app, const ViewportDrag::EditVertex& drag, const VertexData& data,
                          const std::vector<VertexInfluence>& influences) {
    const std::vector<float> list = moved(drag.setup_vertices, data, influences, 3);
    const Attachment& shown = *app.skeleton.slots[drag.slot].attachment;
    const auto place = attachment_edit_place(app, drag.slot, shown);
    Attachment copy = shown;
    // Only attachment types built on VertexData take the new list. A path also has to recompute
    // its lengths, because they follow from the vertices.
    std::visit(
        [&](auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_base_of_v<VertexData, T>) a.vertices = list;
            if constexpr (std::is_same_v<T, PathAttachment>) a.update_lengths();
        },
        copy.value);
    // The slot shows the stored attachment itself, so the next frame of the drag replaces it in place.
    auto stored = place ? store_attachment_edit(app, drag.slot, shown, *place, std::move(copy))
                        : std::make_shared<const Attachment>(std::move(copy));
    Slot::set_attachment(app.skeleton.slots[drag.slot], std::move(stored));
}

// The attachment is looked up again on each frame, since a setup move replaces it every time. Its
// bone list gives the influences, while the numbers being moved come from the copies made at the
// press.
void edit_vertex_frame(EditorApp& app, const ViewportDrag::EditVertex& drag, Vec2 c) {
    const VertexData* data = shown_vertex_data(app, drag.slot);
    if (!data || drag.slot >= app.document.slots.size()) return;
    const Vec2 delta{c.x - drag.start.x, c.y - drag.start.y};
    const auto influences = vertex_influences(app, *data, drag.slot, drag.vertex, delta);
    if (!influences) return;
    if (app.animate_mode) move_vertex_in_pose(app, drag, *data, *influences);
    else move_vertex_in_setup(app, drag, *data, *influences);
}

// ---- Weights

bool can_paint(const EditorApp& app) {
    return !app.selection.bones.empty() && app.selection.bones.front() < app.document.bones.size() &&
           valid_slot(app, app.selection.slot);
}

// The stroke's one snapshot; on a mesh without weights the first dab binds it, and the binding
// takes that snapshot itself.
void paint_snapshot(EditorApp& app, size_t slot) {
    const auto& shown = app.skeleton.slots[slot].attachment;
    const MeshAttachment* mesh = shown ? shown->get<MeshAttachment>() : nullptr;
    if (!mesh || mesh->bones) app.push_undo();
}

// The snapshot comes before the first dab and the drag frames take none, so a stroke is undone as
// a whole. Slot and bone are fixed here for the entire stroke.
void start_paint(EditorApp& app, EditorThreadState& state, Vec2 p) {
    if (!can_paint(app)) return;
    const size_t slot = *app.selection.slot, bone = app.selection.bones.front();
    paint_snapshot(app, slot);
    paint_weights(app, slot, bone, p.x, p.y);
    state.drag.state = ViewportDrag::PaintWeights{slot, bone};
}

// ---- Clicks

void click(EditorApp& app, const EditorThreadState& state, const CanvasPointer& pointer, Vec2 p, float zoom) {
    // Targets are tried in a fixed order: vertex, brush, bone, slot, empty canvas. A vertex hit
    // ends the click; a miss drops the selected vertex and goes on to bones and slots.
    if (app.tool == Tool::Vertices && valid_slot(app, app.selection.slot)) {
        if (auto world = slot_world_vertices(app.skeleton, *app.selection.slot)) {
            if (auto vertex = vertex_near(*world, p, kVertexRadius / zoom)) {
                app.selection.vertex = *vertex;
                return;
            }
            app.selection.vertex.reset();
        }
    }
    if (app.tool == Tool::Weights) {
        if (can_paint(app)) {
            // A click with the brush is a stroke of one dab with an undo step of its own. It
            // returns below without touching the selection.
            paint_snapshot(app, *app.selection.slot);
            paint_weights(app, *app.selection.slot, app.selection.bones.front(), p.x, p.y);
        } else {
            app.status = "Weights: Slot (Mesh) und Bone auswählen";
        }
        return;
    }
    if (const auto bone = bone_at(app, p, zoom)) {
        toggle_selection(app, *bone, pointer.shift, pointer.command);
        const auto& slots = app.document.slots;
        // A selected slot that already hangs on the clicked bone is kept. Otherwise the bone's
        // first slot is selected, and if it has none the earlier slot selection stays.
        const bool on_bone = app.selection.slot && *app.selection.slot < slots.size() &&
                             slots[*app.selection.slot].bone == *bone;
        if (!on_bone)
            for (size_t s = 0; s < slots.size(); ++s)
                if (slots[s].bone == *bone) {
                    app.selection.slot = s;
                    break;
                }
        return;
    }
    if (const auto slot = slot_at(app, state, p); slot && *slot < app.document.slots.size()) {
        app.selection.slot = *slot;
        const auto& shown = *slot < app.skeleton.slots.size() ? app.skeleton.slots[*slot].attachment : nullptr;
        // The selected attachment follows what the slot shows now; an empty slot clears it, so no
        // attachment of another slot stays selected.
        if (shown) app.selection.attachment = shown->name();
        else app.selection.attachment.reset();
        select_slot_bone(app, *slot, pointer.shift, pointer.command);
        return;
    }
    // With shift or command held, a click that misses leaves the selection intact. Without them
    // bones and vertex are dropped, but the selected slot remains.
    if (!pointer.shift && !pointer.command) {
        app.selection.bones.clear();
        app.selection.vertex.reset();
    }
}

}  // namespace

void canvas_hover(EditorApp& app, EditorThreadState& state, const CanvasPointer& pointer, float zoom) {
    // Without a hover point the highlight is cleared, so it does not linger after the pointer
    // leaves the canvas.
    state.hovered_bone = pointer.hover ? bone_at(app, *pointer.hover, zoom) : std::nullopt;
}

void canvas_interaction(EditorApp& app, EditorThreadState& state, const CanvasPointer& pointer, float zoom) {
    // The pick radii are divided by the zoom, so it must not reach 0.
    zoom = std::max(zoom, 1e-6f);
    // 1. Drag start.
    if (pointer.drag_started && pointer.primary_down && !pointer.pan_override && app.tool != Tool::Pan) {
        // The press point is preferred because the pointer has already travelled some way when a
        // drag is recognised, and the target is what lay under the press.
        const std::optional<Vec2> p = pointer.press ? pointer.press : pointer.interaction;
        if (p) {
            // Cleared first because a tool that finds no target returns without writing a state,
            // and the record of an earlier drag would otherwise carry on.
            state.drag.state = ViewportDrag::None{};
            switch (app.tool) {
                case Tool::CreateBone: start_create_bone(app, state, *p, zoom); break;
                case Tool::Vertices: start_edit_vertex(app, state, *p, zoom); break;
                case Tool::Weights: start_paint(app, state, *p); break;
                default: start_transform(app, state, pointer, *p, zoom); break;
            }
        }
    }
    // 2. Drag frame.
    if (pointer.dragged && pointer.primary_down && !pointer.pan_override && pointer.interaction) {
        // Runs in the starting frame as well, so the movement made before the drag was recognised
        // is applied at once.
        const Vec2 c = *pointer.interaction;
        if (auto* d = state.drag.get<ViewportDrag::TransformBones>()) transform_frame(app, *d, pointer, c);
        else if (auto* d = state.drag.get<ViewportDrag::CreateBone>()) create_bone_frame(app, *d, c);
        else if (auto* d = state.drag.get<ViewportDrag::EditVertex>()) edit_vertex_frame(app, *d, c);
        else if (auto* d = state.drag.get<ViewportDrag::PaintWeights>()) {
            // Checked again on each frame, because the record holds plain indices and the document
            // may have changed since the press.
            if (valid_slot(app, d->slot) && d->bone < app.document.bones.size()) {
                paint_weights(app, d->slot, d->bone, c.x, c.y);
                app.apply_pose_at(app.time);
            }
        }
    }
    // 3. Release.
    if (pointer.drag_stopped) {
        // Only a new bone has work left at the release; the other drags have already written their
        // result frame by frame.
        if (auto* d = state.drag.get<ViewportDrag::CreateBone>()) release_create_bone(app, *d);
        state.drag.state = ViewportDrag::None{};
    }
    // 4. Click.
    if (pointer.clicked && pointer.interaction && app.tool != Tool::CreateBone)
        click(app, state, pointer, *pointer.interaction, zoom);
}

}  // namespace rw
