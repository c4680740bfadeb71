/*
 * Writes what a slot shows now, or the current draw order, as a key into the selected animation.
 * Each function takes the key time and the runtime state first, then finds or appends the matching
 * timeline inside edit_selected_animation, which works on a copy and swaps it in. Colour keys get
 * preset curves; the other kinds replace the frame at that time or insert one. The slot functions
 * drop the matching pose entry only after the edit ran.
 */
#include "editor/app/keys/slot_keys.h"

#include "core/animation/draw_order.h"
#include "editor/app/keys/key_insert.h"

namespace rw {

namespace {

// Null means the attachment kind cannot hold a sequence; a pointer to an empty optional means it
// could but has none. Callers test both.
const std::optional<Sequence>* sequence_of(const Attachment& attachment) {
    if (const auto* region = attachment.get<RegionAttachment>()) return &region->sequence;
    if (const auto* mesh = attachment.get<MeshAttachment>()) return &mesh->sequence;
    return nullptr;
}

}  // namespace

// The slot must be a valid index into the runtime slots, since it is used unchecked.
void key_slot_color(EditorApp& app, size_t slot) {
    const float time = key_time(app);
    const Color c = app.skeleton.slots[slot].color;
    // One value per channel, in the order the Rgba timeline stores them.
    const float values[] = {c.r, c.g, c.b, c.a};
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        ColorTimeline& t = find_or_append_timeline<ColorTimeline>(
            animation, [&](const ColorTimeline& ct) { return ct.kind == TimelineKind::Rgba && ct.slot == slot; },
            [&] { return ColorTimeline(TimelineKind::Rgba, slot); });
        insert_curve_key(app.curve_preset, t.curves, time, values);
    });
    // Without a selected animation no key was written, so the pose values stay.
    if (keyed) app.drop_pose_values(PoseValue::SlotColorR, PoseValue::SlotColorA, slot);
}

void key_slot_attachment(EditorApp& app, size_t slot, std::optional<std::string> name) {
    const float time = key_time(app);
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        AttachmentTimeline& t = find_or_append_timeline<AttachmentTimeline>(
            animation, [&](const AttachmentTimeline& at) { return at.slot == slot; },
            [&] { return AttachmentTimeline{slot, {}, {}}; });
        set_discrete_key(t.times, t.names, time, std::move(name));
    });
    if (keyed) app.drop_pose_attachment(slot);
}

void key_deform(EditorApp& app, size_t slot, std::vector<float> vertices) {
    const std::shared_ptr<const Attachment> shown = app.skeleton.slots[slot].attachment;
    if (!shown) return;
    const float time = key_time(app);
    // Taken once from the shown attachment and compared with each timeline's own, so attachments
    // with equal deform keys share one timeline.
    const uint64_t deformKey = Attachment::deform_key(*shown);
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        DeformTimeline& t = find_or_append_timeline<DeformTimeline>(
            animation,
            [&](const DeformTimeline& d) {
                return d.slot == slot && d.attachment && Attachment::deform_key(*d.attachment) == deformKey;
            },
            [&] { return DeformTimeline{slot, shown, {}, {}, {}}; });
        // With frames at 0, 0.5 and 1, a key at 0.5 replaces frame 1, while one at 0.7 is inserted
        // at index 2.
        const KeyPlace place = place_key(t.times, time);
        if (place.replace) {
            t.vertices[place.index] = std::move(vertices);  // the frame keeps its curve
            return;
        }
        const auto at = static_cast<std::ptrdiff_t>(place.index);
        // All three lists grow at the same index, or later frames would pair with the wrong
        // vertices and curves.
        t.times.insert(t.times.begin() + at, time);
        t.vertices.insert(t.vertices.begin() + at, std::move(vertices));
        t.curves.insert(t.curves.begin() + at, Curve::linear());
    });
    if (keyed) app.drop_pose_deform(slot);
}

void key_sequence(EditorApp& app, size_t slot, SequenceMode mode, int32_t index, float delay) {
    const std::shared_ptr<const Attachment> shown = app.skeleton.slots[slot].attachment;
    if (!shown) return;
    const std::optional<Sequence>* sequence = sequence_of(*shown);
    if (!sequence || !*sequence) {
        app.status = "Attachment hat keine Sequenz";
        return;
    }
    const float time = key_time(app);
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        SequenceTimeline& t = find_or_append_timeline<SequenceTimeline>(
            animation,
            [&](const SequenceTimeline& s) {
                // Matched by name, not by pointer, so the timeline is still found after a region
                // was turned into a mesh of that name.
                return s.slot == slot && s.attachment && s.attachment->name() == shown->name();
            },
            [&] { return SequenceTimeline{slot, shown, {}, {}}; });
        set_discrete_key(t.times, t.frames, time, SequenceFrame{index, delay, mode});
    });
    if (keyed) app.drop_pose_values(PoseValue::SequenceIndex, PoseValue::SequenceIndex, slot);
}

void key_draw_order(EditorApp& app) {
    const float time = key_time(app);
    edit_selected_animation(app, [&](Animation& animation) {
        // Draw order belongs to no slot, so the first timeline of this type serves for every key.
        DrawOrderTimeline& t = find_or_append_timeline<DrawOrderTimeline>(
            animation, [](const DrawOrderTimeline&) { return true; }, [] { return DrawOrderTimeline{}; });
        set_discrete_key(t.times, t.orders, time, std::optional<std::vector<size_t>>(app.skeleton.drawOrder));
    });
}

void key_draw_order_folder(EditorApp& app, std::string_view folder) {
    const float time = key_time(app);
    // Folder membership comes from the document's slots, the order from the runtime.
    std::vector<size_t> order = indices_in_list(app.skeleton.drawOrder, slots_in_folder(app.document.slots, folder));
    edit_selected_animation(app, [&](Animation& animation) {
        DrawOrderFolderTimeline& t = find_or_append_timeline<DrawOrderFolderTimeline>(
            animation, [&](const DrawOrderFolderTimeline& f) { return f.folder == folder; },
            [&] { return DrawOrderFolderTimeline{std::string(folder), {}, {}}; });
        // Moving out of the capture is fine because the edit runs at most once.
        set_discrete_key(t.times, t.orders, time, std::optional<std::vector<size_t>>(std::move(order)));
    });
}

}  // namespace rw
