/*
 * Carries attachment edits into the document's skins and keeps everything that refers to an
 * attachment in step. Attachments are shared constant objects recognised by address, so an edit
 * stores a new object and then leads linked meshes, timelines and keyed positions over from the
 * old one. attachment_edit_place chooses the skin and key, store_attachment_edit makes a skin's
 * own copy where needed, and replace_skin_attachment does the exchange. The old attachment has to
 * outlive these steps, since its address and its vertices are still compared. Only
 * delete_shown_attachment takes an undo snapshot; the other edits leave that to their callers.
 */
#include "editor/app/commands/attachment_edits.h"

#include <algorithm>
#include <utility>

#include "core/attachment.h"
#include "core/skeleton_data.h"
#include "editor/app/commands/remap.h"
#include "format/timeline_order.h"
#include "editor/app/state.h"

namespace rw {

std::optional<size_t> edited_skin(const EditorApp& app) {
    const SkeletonData& doc = app.document;
    if (doc.skins.empty()) return std::nullopt;
    // The runtime's index is tested against the document's list, since the two are separate and
    // the skin may be gone from the document.
    if (app.skeleton.skin && *app.skeleton.skin < doc.skins.size()) return *app.skeleton.skin;
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size()) return *doc.defaultSkin;
    return 0;
}

void show_skin(EditorApp& app, size_t skin) {
    if (skin >= app.document.skins.size()) return;
    app.selection.skin = skin;
    app.skeleton.set_skin(skin);
    // Sends the slots back to their setup attachments, looked up in the new skin, so that none
    // goes on showing one from the previous skin.
    app.skeleton.set_slots_to_setup_pose();
}

std::optional<AttachmentEditPlace> shown_entry(const EditorApp& app, size_t slot, const Attachment& shown) {
    const SkeletonData& doc = app.document;
    const auto skin = edited_skin(app);
    if (!skin) return std::nullopt;
    std::vector<size_t> order{*skin};
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size()) order.push_back(*doc.defaultSkin);
    for (size_t i = 0; i < doc.skins.size(); ++i) order.push_back(i);
    // The first hit wins, so a skin that stands in the order twice only costs a second look. The
    // match is by address: an equal attachment stored as a separate object does not count.
    for (size_t k : order)
        for (const auto& [key, value] : doc.skins[k].attachments)
            if (key.slot == slot && value.get() == &shown) return AttachmentEditPlace{k, key.name, std::nullopt};
    return std::nullopt;
}

std::optional<AttachmentEditPlace> attachment_edit_place(const EditorApp& app, size_t slot, const Attachment& shown) {
    const auto skin = edited_skin(app);
    if (!skin) return std::nullopt;
    const auto entry = shown_entry(app, slot, shown);
    // An attachment that no entry holds is placed under its own name, as there is no key to take
    // over.
    AttachmentEditPlace place{*skin, entry ? entry->name : shown.name(), std::nullopt};
    // Set only for an entry found in another skin. With skin 2 edited and the attachment held by
    // skin 0, the key is made for skin 2; an attachment found in skin 2 is edited in place and
    // keeps its key.
    if (entry && entry->skin != *skin) place.copyDeformKey = own_deform_key(app.document, *skin, slot, shown);
    return place;
}

uint64_t own_deform_key(const SkeletonData& doc, size_t skin, size_t slot, const Attachment& mesh) {
    // The default skin counts as "default" whatever its own name is. For a skin "red", slot 4 and
    // a mesh "head" the hashed text is "red/4/head". The skin index is not tested here, so it must
    // be valid.
    const std::string name = doc.defaultSkin == skin ? "default" : doc.skins[skin].name;
    return name_hash(name + '/' + std::to_string(slot) + '/' + mesh.name());
}

void take_copy_deform_key(Attachment& stored, const AttachmentEditPlace& place) {
    auto* mesh = stored.get<MeshAttachment>();
    if (!mesh || !place.copyDeformKey || (mesh->parent && mesh->timelines)) return;
    mesh->deformKey = *place.copyDeformKey;
}

namespace {

bool stored_anywhere(const SkeletonData& doc, const Attachment* attachment) {
    for (const Skin& skin : doc.skins)
        for (const auto& [key, a] : skin.attachments)
            if (a.get() == attachment) return true;
    return false;
}

// Linked meshes of a parent that is gone keep their geometry as plain meshes, which a file can hold;
// what linked to them and their timelines follow the plain copies.
void detach_linked_meshes(SkeletonData& doc, const Attachment* parent) {
    AttachmentReplacements detached;
    std::vector<std::shared_ptr<const Attachment>> keepAlive;  // old addresses stay unique while mapped
    for (Skin& skin : doc.skins)
        for (auto& [key, a] : skin.attachments) {
            const auto* mesh = a ? a->get<MeshAttachment>() : nullptr;
            if (!mesh || mesh->parent.get() != parent) continue;
            // Several skins may share one linked mesh. The first visit makes the plain copy and
            // later ones take the same object, so it stays shared.
            if (auto done = detached.find(a.get()); done != detached.end()) {
                a = done->second;
                continue;
            }
            Attachment copy = *a;
            copy.get<MeshAttachment>()->parent = nullptr;
            auto value = std::make_shared<const Attachment>(std::move(copy));
            // The map is keyed by the raw address, so it is filled before the pointer moves into
            // keepAlive.
            detached.emplace(a.get(), value);
            keepAlive.push_back(std::move(a));
            a = std::move(value);
        }
    // This may add meshes to the map, so the timelines are led over afterwards, with the full map.
    follow_linked_meshes(doc, detached);
    follow_replaced_attachments(doc, detached);
}

// Each animation holding a timeline for which `matches` holds, made the document's own copy and
// changed by `change`.
template <class Matches, class Change>
void change_animations(SkeletonData& doc, Matches&& matches, Change&& change) {
    for (auto& animation : doc.animations) {
        // An animation without a match keeps its pointer and is not copied.
        if (std::none_of(animation->timelines.begin(), animation->timelines.end(), matches)) continue;
        auto copy = std::make_shared<Animation>(*animation);
        change(*copy);
        // The change may have inserted timelines or altered them, so the ids are made anew from
        // the final list.
        copy->rebuild_property_ids();
        animation = std::move(copy);
    }
}

// Unweighted vertex attachments key positions, not offsets (the file stores offsets from the setup):
// the keys of a changed setup move by the same amounts. Mesh keys are unique to a mesh and its linked
// meshes; the other kinds share a key by name, so only the slot's keys made for these setup vertices move.
void move_keyed_positions(SkeletonData& doc, uint64_t key, std::optional<size_t> slot, const VertexData& before,
                          const VertexData& after) {
    // Weighted vertices key offsets, which do not depend on the setup positions, and with a
    // different vertex count there is no telling which vertex became which.
    if (before.bones || after.bones || before.vertices.size() != after.vertices.size()) return;
    std::vector<float> delta(after.vertices.size());
    bool moved = false;
    // The assignment sits inside the test, and |= does not stop early, so every delta is filled
    // even after the first change is found. A setup x moved from 10 to 12 gives 2, and a key at 15
    // becomes 17: its offset of 5 stays.
    for (size_t j = 0; j < delta.size(); ++j) moved |= (delta[j] = after.vertices[j] - before.vertices[j]) != 0;
    if (!moved) return;
    const auto matches = [&](const Timeline& t) {
        const auto* d = t.get<DeformTimeline>();
        if (!d || !d->attachment || Attachment::deform_key(*d->attachment) != key) return false;
        if (!slot) return true;
        const VertexData* keyed = d->attachment->vertex_data();
        // A timeline made for other setup vertices on the same slot has its own rest shape and
        // must not be shifted.
        return d->slot == *slot && keyed && keyed->vertices == before.vertices;
    };
    change_animations(doc, matches, [&](Animation& a) {
        for (size_t i = 0; i < a.timelines.size(); ++i) {
            // Read through a constant view, so that edit is called only for the timelines that
            // really change.
            if (!matches(std::as_const(a.timelines)[i])) continue;
            // A frame whose length differs from the delta has no matching vertices and stays as it
            // is.
            for (auto& frame : a.timelines.edit(i).get<DeformTimeline>()->vertices)
                if (frame.size() == delta.size())
                    for (size_t j = 0; j < delta.size(); ++j) frame[j] += delta[j];
        }
    });
}

void move_keyed_positions(SkeletonData& doc, size_t slot, const Attachment& before, const Attachment& after) {
    const VertexData *b = before.vertex_data(), *a = after.vertex_data();
    // Between different kinds of attachment the vertices do not correspond, so no key is moved.
    if (!b || !a || before.kind() != after.kind()) return;
    const bool mesh = before.kind() == AttachmentKind::Mesh;
    move_keyed_positions(doc, Attachment::deform_key(after), mesh ? std::nullopt : std::optional<size_t>(slot), *b, *a);
}

}  // namespace

void copy_deform_timelines(SkeletonData& doc, size_t slot, const Attachment& original,
                           const std::shared_ptr<const Attachment>& copy) {
    const uint64_t from = Attachment::deform_key(original);
    // With equal keys the original's timelines already drive the copy, and a duplicate would key
    // it twice.
    if (!copy || Attachment::deform_key(*copy) == from) return;
    const auto matches = [&](const Timeline& t) {
        const auto* d = t.get<DeformTimeline>();
        return d && d->slot == slot && d->attachment && Attachment::deform_key(*d->attachment) == from;
    };
    change_animations(doc, matches, [&](Animation& a) {
        for (size_t i = 0; i < a.timelines.size(); ++i) {
            if (!matches(std::as_const(a.timelines)[i])) continue;
            Timeline taken = std::as_const(a.timelines)[i];
            taken.get<DeformTimeline>()->attachment = copy;
            // The increment places the copy behind its original and also steps onto it: a match at
            // 2 puts the copy at 3, and the loop goes on at 4.
            a.timelines.insert(a.timelines.begin() + static_cast<std::ptrdiff_t>(++i), std::move(taken));
        }
    });
}

void replace_skin_attachment(SkeletonData& doc, size_t skin, size_t slot, const std::string& name,
                             const std::shared_ptr<const Attachment>& value) {
    if (skin >= doc.skins.size() || !value) return;
    // Held until the end of the function: the map below uses its raw address, and its vertices are
    // compared with the new ones.
    const std::shared_ptr<const Attachment> old = doc.skins[skin].get_attachment(slot, name);
    doc.skins[skin].set_attachment(slot, name, value);
    if (!old || old == value) return;
    // What several skins share (merged skins) is one attachment, written under each: all take the edit.
    for (Skin& other : doc.skins)
        for (auto& [key, a] : other.attachments)
            if (a == old) a = value;
    // Starts with the edited attachment alone; follow_linked_meshes adds the linked meshes it
    // replaces, and the steps below work through the whole map.
    AttachmentReplacements replaced{{old.get(), value}};
    if (value->get<MeshAttachment>()) follow_linked_meshes(doc, replaced);
    else if (!stored_anywhere(doc, old.get())) detach_linked_meshes(doc, old.get());
    // Has to come before the timelines are pointed at the new attachment. For kinds other than
    // meshes the match compares the vertices of the attachment a timeline holds with the old ones,
    // and after the exchange it would find the new ones.
    move_keyed_positions(doc, slot, *old, *value);
    // Linked meshes with keys of their own move with the geometry they take from the new parent.
    for (const auto& [was, now] : replaced) {
        const auto* linked = now && now != value ? now->get<MeshAttachment>() : nullptr;
        // A linked mesh that shares the new parent's deform key had its keys moved by the call
        // above; moving them again would shift them twice.
        if (linked && old->vertex_data() && Attachment::deform_key(*now) != Attachment::deform_key(*value))
            move_keyed_positions(doc, linked->deformKey, std::nullopt, *old->vertex_data(), *linked);
    }
    follow_replaced_attachments(doc, replaced);
}

void remove_skin_attachment(SkeletonData& doc, size_t skin, size_t slot, const std::string& name) {
    if (skin >= doc.skins.size()) return;
    const auto removed = doc.skins[skin].remove_attachment(slot, name);
    // Merged skins may still hold the same attachment, and then its linked meshes keep their
    // parent.
    if (removed && !stored_anywhere(doc, removed.get())) detach_linked_meshes(doc, removed.get());
}

std::shared_ptr<const Attachment> store_attachment_edit(EditorApp& app, size_t slot, const Attachment& shown,
                                                        const AttachmentEditPlace& place, Attachment edited,
                                                        bool takeDeform) {
    take_copy_deform_key(edited, place);
    auto value = std::make_shared<const Attachment>(std::move(edited));
    SkeletonData& doc = app.document;
    // The document stays unchanged, but the caller still gets an attachment to show.
    if (place.skin >= doc.skins.size()) return value;
    const bool copies = place.copyDeformKey && takeDeform && Attachment::deform_key(*value) != Attachment::deform_key(shown);
    if (copies) {
        // First the timelines, then the shift: move_keyed_positions looks for the copy's own key,
        // which no timeline may bear before. replace_skin_attachment cannot do this shift, because
        // it compares only with the entry that stood at this place, and a first copy has none
        // there.
        copy_deform_timelines(doc, slot, shown, value);
        move_keyed_positions(doc, slot, shown, *value);
    }
    replace_skin_attachment(doc, place.skin, slot, place.name, value);
    // The copy's timelines stand where a reload puts them, which depends on the skin that now holds it.
    if (copies) order_document_timelines(doc);
    app.mark_document_edited();
    return value;
}

std::optional<std::string> linked_mesh_edit_refusal(const Attachment& shown) {
    const auto* mesh = shown.get<MeshAttachment>();
    if (!mesh || !mesh->parent) return std::nullopt;
    return "Linked Mesh '" + mesh->name + "': Vertices im Parent-Mesh '" + mesh->parent->name() + "' bearbeiten";
}

void delete_shown_attachment(EditorApp& app, size_t slot, const Attachment& shown) {
    const auto place = attachment_edit_place(app, slot, shown);
    if (!place || slot >= app.document.slots.size()) return;
    // The place lies in the edited skin even when the attachment comes from another one, so the
    // entry may be missing; then only the setup name can be cleared.
    const bool entry = app.document.skins[place->skin].get_attachment(slot, place->name) != nullptr;
    auto& setup = app.document.slots[slot].attachment;
    // Compared with the key of the entry, not the attachment's own name, because the setup names a
    // key.
    const bool named = setup && *setup == place->name;
    if (!entry && !named) {
        app.status = "Attachment nicht im Dokument: " + shown.name();
        return;
    }
    app.push_undo();
    if (entry) remove_skin_attachment(app.document, place->skin, slot, place->name);
    if (named) setup.reset();
    app.mark_document_edited();
}

}  // namespace rw
