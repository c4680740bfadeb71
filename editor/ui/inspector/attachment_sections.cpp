// The attachment the selected slot shows: a section per kind, image sequences, conversion of a region
// into a mesh, and deletion. Edits build a changed copy and store it in the edited skin.
#include <imgui.h>

#include <climits>
#include <cmath>

#include "editor/app/commands/attachment_edits.h"
#include "editor/app/commands/structure.h"
#include "editor/app/commands/weights.h"
#include "editor/app/keys/slot_keys.h"
#include "editor/app/mesh_from_region.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

using AttachmentHome = std::optional<AttachmentEditPlace>;

// Shared last step of the edits below that replace the attachment. It returns without writing when
// no edit place was found, when the slot index lies past the skeleton's slots, or when the slot
// shows nothing. It takes no undo state itself, so callers must have gone through begin_edit or
// push_undo first.
void store(EditorApp& app, const AttachmentHome& home, size_t slot, Attachment attachment) {
    if (!home || slot >= app.skeleton.slots.size() || !app.skeleton.slots[slot].attachment) return;
    store_attachment_edit(app, slot, *app.skeleton.slots[slot].attachment, *home, std::move(attachment));
}

// The width is measured for the labels "Scale X" and "Y", the same pair as in pair_row, so the
// columns of both line up. The "##xy" part is not displayed but counts towards the ImGui id, which
// keeps this Y apart from the "Y##scale" field of the same section.
bool xy_fields_row(float& x, float& y) {
    ImGui::PushItemWidth(fields_width({"Scale X", "Y"}));
    bool changed = number_field("X", x, 0.5f);
    ImGui::SameLine();
    changed |= number_field("Y##xy", y, 0.5f);
    ImGui::PopItemWidth();
    return changed;
}

// Joining the results with |= rather than || matters: the second field must be drawn even in the
// frame where the first one changes.
bool pair_row(const char* a, const char* b, float& x, float& y, float speed) {
    ImGui::PushItemWidth(fields_width({"Scale X", "Y"}));
    bool changed = number_field(a, x, speed);
    ImGui::SameLine();
    changed |= number_field(b, y, speed);
    ImGui::PopItemWidth();
    return changed;
}

// Two levels of absence: a null pointer means that the kind cannot carry a sequence, while a
// pointer to an empty optional means that it can but has none. Callers here dereference the result
// unchecked, so they may pass only regions and meshes.
const std::optional<Sequence>* sequence_of(const Attachment& a) {
    if (const auto* r = a.get<RegionAttachment>()) return &r->sequence;
    if (const auto* m = a.get<MeshAttachment>()) return &m->sequence;
    return nullptr;
}

// Puts q into the attachment, or takes the sequence out when q is empty. With resolve set, the
// frames are looked up in the atlas by the attachment's own path before q is moved in. Other kinds
// than region and mesh are left unchanged.
void set_sequence(Attachment& a, std::optional<Sequence> q, const EditorApp& app, bool resolve) {
    std::string path;
    if (auto* r = a.get<RegionAttachment>()) path = r->path;
    if (auto* m = a.get<MeshAttachment>()) path = m->path;
    // Without an atlas the lookup runs against an empty region list.
    if (q && resolve) {
        if (app.atlas)
            Sequence::resolve_regions(*q, path, app.atlas->regions);
        else
            Sequence::resolve_regions(*q, path, {});
    }
    // An attachment has one kind, so at most one of these two lines moves from q.
    if (auto* r = a.get<RegionAttachment>()) r->sequence = std::move(q);
    if (auto* m = a.get<MeshAttachment>()) m->sequence = std::move(q);
}

// All fields edit the copy w, and the results are gathered in one flag, so a frame leads to at
// most one store for the fields. The conversion button works from the unedited region instead.
void region_section(EditorApp& app, const RegionAttachment& region, const AttachmentHome& home, size_t s) {
    RegionAttachment w = region;
    bool changed = xy_fields_row(w.x, w.y);
    changed |= number_field("Rotation", w.rotation, 0.5f);
    changed |= pair_row("Scale X", "Y##scale", w.scaleX, w.scaleY, 0.01f);
    changed |= pair_row("W", "H", w.width, w.height, 1.0f);
    if (app.atlas) {
        std::vector<std::string> names;
        // SIZE_MAX stands for "path not in the atlas". The combo still shows the path in that
        // case, because its closed text is built from w.path and not from the list.
        size_t chosen = SIZE_MAX;
        for (const AtlasRegion& r : app.atlas->regions) {
            // If several atlas regions share a name, the first one counts as chosen.
            if (r.name == w.path && chosen == SIZE_MAX) chosen = names.size();
            names.push_back(r.name);
        }
        const bool picked = choice_combo("##regionpath", "Bild: " + w.path, names, chosen);
        probe_last_item("regionpath");
        // Choosing the name that is already set is not an edit. The check on picked comes first
        // because chosen may still be SIZE_MAX when nothing was picked, and names must not be
        // indexed with it.
        if (picked && names[chosen] != w.path) {
            w.path = names[chosen];
            // The attachment holds its own copy of the atlas region, so a new path needs a new
            // copy with it; otherwise the old image would stay under the new name.
            const AtlasRegion* found = app.atlas->find_region(w.path);
            w.region = found ? std::optional<AtlasRegion>(*found) : std::nullopt;
            changed = true;
        }
    }
    // The order matters: update_region must see the final fields, and both the stored and the
    // displayed attachment are made from w afterwards. The store copies w, and only the last use
    // moves it.
    if (begin_edit(app, changed)) {
        RegionAttachment::update_region(w);
        store(app, home, s, Attachment{w});
        // Shown at once; the rebuild brings the same value from the document.
        app.skeleton.slots[s].attachment = std::make_shared<const Attachment>(Attachment{std::move(w)});
    }
    // A click is one complete step, so it pushes its undo state directly, and does so before the
    // store.
    if (button_field("In Mesh umwandeln (3×3)")) {
        app.push_undo();
        store(app, home, s, Attachment{mesh_from_region(region)});
    }
}

// Takes no edit place, because nothing here stores a changed copy of the mesh: the buttons go to
// commands, to a dialog or to the slot's deform.
void mesh_section(EditorApp& app, const MeshAttachment& mesh, size_t s) {
    // worldVerticesLength counts floats, two per vertex, and triangles holds three indices per
    // triangle. 18 floats and 24 indices are shown as 9 vertices and 8 triangles.
    ImGui::Text("%zu Vertices, %zu Triangles, %s", mesh.worldVerticesLength / 2, mesh.triangles.size() / 3,
                mesh.bones ? "gewichtet" : "ungewichtet");
    if (mesh.parent) ImGui::Text("Linked mesh: %s", mesh.parent->name().c_str());
    if (button_field("Auto-Weights (ausgewählte Bones)")) auto_weights(app, s, valid_selected_bones(app));
    if (button_field("Morph-Target anlegen…")) open_morph_dialog(app);
    if (app.animate_mode && button_field("Deform keyen")) {
        // An empty deform means that the mesh is not deformed, yet a key needs a full list of
        // values, so a neutral one is built.
        std::vector<float> v = app.skeleton.slots[s].deform;
        if (v.empty()) {
            // The neutral values depend on the kind of mesh. Unweighted meshes are deformed by
            // absolute positions, so the mesh's own vertices are used. Weighted ones are deformed
            // by offsets, so zeros are used. Their vertices hold x, y and weight for each
            // influence, and the deform has only x and y: 36 floats are 12 influences and give 24
            // zeros.
            if (!mesh.bones)
                v = mesh.vertices;
            else
                v.assign(mesh.vertices.size() / 3 * 2, 0.0f);
        }
        key_edit(app, [&] { key_deform(app, s, std::move(v)); });
    }
    // The deform kept in the pose and the one in the skeleton's slot are both dropped. Clearing
    // only one would leave the two disagreeing about the shape. A key set afterwards starts from
    // the neutral values above.
    if (button_field("Mesh zurücksetzen (Deform löschen)")) {
        app.drop_pose_deform(s);
        app.skeleton.slots[s].deform.clear();
    }
}

// Frame, mode and delay for the next sequence key. The frame goes into the pose as soon as it is
// changed. Mode and delay are kept in ImGui's state storage under ids that contain the slot
// number, so each slot remembers its own, and they reach the animation only through the key
// button.
void sequence_key_row(EditorApp& app, size_t s, size_t frames) {
    ImGuiStorage* memory = ImGui::GetStateStorage();
    const ImGuiID mode_id = ImGui::GetID(("seqmode" + std::to_string(s)).c_str());
    const ImGuiID delay_id = ImGui::GetID(("seqdelay" + std::to_string(s)).c_str());
    // A negative index is shown as frame 0.
    int32_t frame = std::max(app.skeleton.slots[s].sequenceIndex, 0);
    ImGui::TextUnformatted("Frame");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(50);
    // Frames count from 0, so a sequence of 8 accepts 0 to 7.
    if (int_field("##seqframe", frame, 0.25f, 0, static_cast<int32_t>(frames) - 1))
        app.set_pose_value(PoseValue::SequenceIndex, s, static_cast<float>(frame));
    probe_last_item("Frame");
    ImGui::SameLine();
    // The position in this list is cast to SequenceMode when the key is written, so the order must
    // match the enum.
    static const std::vector<std::string> kModes = {"hold",        "once",        "loop",           "pingpong",
                                                    "onceReverse", "loopReverse", "pingpongReverse"};
    // Starts at 2, "loop", when nothing has been stored yet. The clamp keeps the index within the
    // seven names, as kModes is indexed with it just below.
    size_t mode = static_cast<size_t>(std::clamp(memory->GetInt(mode_id, 2), 0, 6));
    ImGui::SetNextItemWidth(90);
    if (choice_combo(("##seqmodecb" + std::to_string(s)).c_str(), kModes[mode], kModes, mode))
        memory->SetInt(mode_id, static_cast<int>(mode));
    probe_last_item("seqmodecb");
    ImGui::SameLine();
    float delay = memory->GetFloat(delay_id, 0.1f);
    ImGui::TextUnformatted("Delay");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(50);
    // AlwaysClamp applies the 0 to 10 range to typed values too, not only to dragging.
    if (ImGui::DragFloat("##seqdelay", &delay, 0.01f, 0, 10, "%.2f", ImGuiSliderFlags_AlwaysClamp))
        memory->SetFloat(delay_id, delay);
    probe_last_item("Delay");
    if (button_field("Sequenz keyen"))
        key_edit(app, [&] { key_sequence(app, s, static_cast<SequenceMode>(mode), frame, delay); });
}

// Offers to create a sequence if there is none, otherwise edits a copy of the existing one. The
// pointer from sequence_of is dereferenced at once, so shown must be a region or a mesh, which
// attachment_sections checks before calling.
void sequence_section(EditorApp& app, const Attachment& shown, const AttachmentHome& home, size_t s) {
    const std::optional<Sequence>& sequence = *sequence_of(shown);
    if (!sequence) {
        weak_text("Bildsequenz: Bilder heißen <pfad><nr>, z. B. fire01…fire08");
        if (button_field("Sequenz anlegen (8 Frames)")) {
            app.push_undo();
            Attachment w = shown;
            Sequence q;
            // Eight empty frames, numbered from 1 with two digits: a path "fire" looks for fire01
            // to fire08, as the hint above says. Setup index 0 is the first of them, fire01.
            q.regions.assign(8, std::nullopt);
            q.start = 1, q.digits = 2, q.setupIndex = 0;
            set_sequence(w, std::move(q), app, true);
            store(app, home, s, std::move(w));
        }
        return;
    }
    Sequence q = *sequence;
    bool g = false;
    int32_t count = static_cast<int32_t>(q.regions.size());
    ImGui::PushItemWidth(45);
    ImGui::TextUnformatted("Frames");
    ImGui::SameLine();
    // The copy is resized before the rows below are drawn, so they already work with the new
    // count. Growing appends empty frames, shrinking cuts from the end, and at least one frame
    // remains.
    if (int_field("##frames", count, 0.25f, 1, 999)) {
        q.regions.resize(static_cast<size_t>(std::max(count, 1)));
        g = true;
    }
    probe_last_item("Frames");
    ImGui::SameLine();
    ImGui::TextUnformatted("Start");
    ImGui::SameLine();
    g |= int_field("##start", q.start, 0.25f, INT32_MIN, INT32_MAX);
    probe_last_item("Start");
    ImGui::TextUnformatted("Stellen");
    ImGui::SameLine();
    g |= int_field("##digits", q.digits, 0.25f, 0, 6);
    probe_last_item("Stellen");
    ImGui::SameLine();
    ImGui::TextUnformatted("Setup-Frame");
    ImGui::SameLine();
    // Taken after the resize. If 8 frames are cut to 4 while the setup frame is 6, the index is
    // pulled back to 3. The clamp alone does not set the change flag.
    const int32_t last = static_cast<int32_t>(q.regions.size()) - 1;
    q.setupIndex = std::clamp(q.setupIndex, 0, last);
    g |= int_field("##setup", q.setupIndex, 0.25f, 0, last);
    probe_last_item("Setup-Frame");
    ImGui::PopItemWidth();
    // Counts the frames that have a region. Frames added in this same frame are still empty here;
    // they are resolved only by the store further down.
    size_t found = 0;
    for (const auto& r : q.regions) found += r.has_value();
    weak_text(std::to_string(found) + "/" + std::to_string(q.regions.size()) + " Bilder im Atlas gefunden");
    if (app.animate_mode) sequence_key_row(app, s, q.regions.size());
    // Removal takes precedence over a field edit from the same frame. Both branches start from
    // shown, so running the second after the first would put the sequence back.
    if (button_field("Sequenz entfernen")) {
        app.push_undo();
        Attachment w = shown;
        set_sequence(w, std::nullopt, app, false);
        store(app, home, s, std::move(w));
    } else if (begin_edit(app, g)) {
        // All frames are resolved again for any change, because start and digits enter every
        // frame's name: moving the start from 1 to 3 turns fire01 into fire03.
        Attachment w = shown;
        set_sequence(w, std::move(q), app, true);
        store(app, home, s, std::move(w));
    }
}

// The end slot is kept as an index. It is edited in a local optional, where "-" stands for no end
// slot, and the attachment is copied only once something has changed.
void clipping_rows(EditorApp& app, const ClippingAttachment& clip, const AttachmentHome& home, size_t s) {
    const std::vector<std::string> names = slot_names(app.document);
    std::optional<size_t> end = clip.end;
    // An index past the slot list is displayed as "-" instead of being used to read a name.
    const std::string closed = "Ende: " + (end && *end < names.size() ? names[*end] : std::string("-"));
    bool changed = optional_choice_combo("##clipend", closed, "-", names, end);
    probe_last_item("clipend");
    bool inverse = clip.inverse, hull = clip.convexHull;
    changed |= check_field("Invers (Inhalt ausblenden)", inverse);
    changed |= check_field("Konvexe Hülle (schneller)", hull);
    if (begin_edit(app, changed)) {
        ClippingAttachment w = clip;
        w.end = end, w.inverse = inverse, w.convexHull = hull;
        store(app, home, s, Attachment{std::move(w)});
    }
}

void path_rows(EditorApp& app, const PathAttachment& path, const AttachmentHome& home, size_t s) {
    PathAttachment w = path;
    bool changed = check_field("Geschlossen", w.closed);
    changed |= check_field("Konstante Geschwindigkeit", w.constantSpeed);
    // Weighted vertices are lists of bone influences, not points: a point cannot be appended to them.
    const bool weighted = w.bones.has_value();
    ImGui::BeginDisabled(weighted);
    const bool append = button_field("Punkt anhängen");
    ImGui::EndDisabled();
    if (weighted && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Gewichtete Pfade: Punkte im Viewport bearbeiten");
    // The second test repeats the disabled state, so weighted vertices stay untouched whatever the
    // button reports.
    if (append && !weighted) {
        const size_t n = w.vertices.size();
        float x = 0, y = 0;
        // Each point takes six floats: incoming handle, the point, outgoing handle. The last point
        // therefore sits at n-4 and n-3. After {-30,0, 0,0, 30,0} the new x is 0+80, which appends
        // {50,0, 80,0, 110,0}. An empty path gets its first point at the origin.
        if (n >= 6) x = w.vertices[n - 4] + 80, y = w.vertices[n - 3];
        w.vertices.insert(w.vertices.end(), {x - 30, y, x, y, x + 30, y});
        // True only for unweighted paths, where each stored float is one world coordinate.
        w.worldVerticesLength = w.vertices.size();
        changed = true;
    }
    if (begin_edit(app, changed)) {
        // The lengths depend on the points and on the closed flag, so they are recomputed before w
        // is moved into the store.
        w.update_lengths();
        store(app, home, s, Attachment{std::move(w)});
    }
}

void point_rows(EditorApp& app, const PointAttachment& point, const AttachmentHome& home, size_t s) {
    PointAttachment w = point;
    bool changed = xy_fields_row(w.x, w.y);
    changed |= number_field("Rotation", w.rotation, 0.5f);
    if (begin_edit(app, changed)) store(app, home, s, Attachment{std::move(w)});
}

}  // namespace

// Draws the section for the kind of the shown attachment, then the sequence block that regions and
// meshes share, then deletion. The edit place is worked out once and handed to the sections that
// store changes; when there is none, store drops their edits. shown must not be null.
void attachment_sections(EditorApp& app, size_t s, const std::shared_ptr<const Attachment>& shown) {
    set_probe_section("attachment");
    ImGui::PushID("attachment_sections");
    const Attachment& a = *shown;
    const std::string& n = a.name();
    const AttachmentHome home = attachment_edit_place(app, s, a);
    switch (a.kind()) {
        case AttachmentKind::Region: {
            const bool open = ImGui::CollapsingHeader(("Region: " + n).c_str(), ImGuiTreeNodeFlags_DefaultOpen);
            if (open) region_section(app, *a.get<RegionAttachment>(), home, s);
            break;
        }
        case AttachmentKind::Mesh: {
            const bool open = ImGui::CollapsingHeader(("Mesh: " + n).c_str(), ImGuiTreeNodeFlags_DefaultOpen);
            if (open) mesh_section(app, *a.get<MeshAttachment>(), s);
            break;
        }
        case AttachmentKind::BoundingBox:
            ImGui::Text("Bounding Box: %s (%zu Punkte)", n.c_str(), a.vertex_data()->worldVerticesLength / 2);
            break;
        case AttachmentKind::Clipping:
            ImGui::Text("Clipping: %s (%zu Punkte)", n.c_str(), a.vertex_data()->worldVerticesLength / 2);
            clipping_rows(app, *a.get<ClippingAttachment>(), home, s);
            break;
        case AttachmentKind::Path:
            // A path has three coordinate pairs per point, the point and its two handles, hence 6
            // instead of 2: 18 floats are 3 points.
            ImGui::Text("Pfad: %s (%zu Punkte)", n.c_str(), a.vertex_data()->worldVerticesLength / 6);
            path_rows(app, *a.get<PathAttachment>(), home, s);
            break;
        case AttachmentKind::Point: point_rows(app, *a.get<PointAttachment>(), home, s); break;
    }
    if (a.kind() == AttachmentKind::Region || a.kind() == AttachmentKind::Mesh) {
        const auto& q = *sequence_of(a);
        // ImGui builds the id only from the part after "###", so the header stays open while the
        // frame count in its title changes. The two cases have different ids, so a newly created
        // sequence gets its own header, which starts open.
        const std::string title = q ? "Sequenz (" + std::to_string(q->regions.size()) + " Frames)###sequence"
                                    : std::string("Sequenz###sequence_none");
        const bool open = ImGui::CollapsingHeader(title.c_str(), q ? ImGuiTreeNodeFlags_DefaultOpen : 0);
        probe_last_item("sequence");
        if (open) sequence_section(app, a, home, s);
    }

    // Placed last, so that no section is drawn from the attachment after it has been deleted.
    if (button_field("Attachment löschen")) delete_shown_attachment(app, s, a);
    ImGui::PopID();
}

}  // namespace rw
