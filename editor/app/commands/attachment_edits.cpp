#include "editor/app/commands/attachment_edits.h"

#include "core/attachment.h"
#include "core/skeleton_data.h"
#include "editor/app/state.h"

namespace rw {

std::optional<size_t> edited_skin(const EditorApp& app) {
    const SkeletonData& doc = app.document;
    if (doc.skins.empty()) return std::nullopt;
    if (app.skeleton.skin && *app.skeleton.skin < doc.skins.size()) return *app.skeleton.skin;
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size()) return *doc.defaultSkin;
    return 0;
}

void show_skin(EditorApp& app, size_t skin) {
    if (skin >= app.document.skins.size()) return;
    app.selection.skin = skin;
    app.skeleton.set_skin(skin);
    app.skeleton.set_slots_to_setup_pose();
}

std::optional<AttachmentEditPlace> shown_entry(const EditorApp& app, size_t slot, const Attachment& shown) {
    const SkeletonData& doc = app.document;
    const auto skin = edited_skin(app);
    if (!skin) return std::nullopt;
    std::vector<size_t> order{*skin};
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size()) order.push_back(*doc.defaultSkin);
    for (size_t i = 0; i < doc.skins.size(); ++i) order.push_back(i);
    for (size_t k : order)
        for (const auto& [key, value] : doc.skins[k].attachments)
            if (key.slot == slot && value.get() == &shown) return AttachmentEditPlace{k, key.name, std::nullopt};
    return std::nullopt;
}

std::optional<AttachmentEditPlace> attachment_edit_place(const EditorApp& app, size_t slot, const Attachment& shown) {
    const auto skin = edited_skin(app);
    if (!skin) return std::nullopt;
    const auto entry = shown_entry(app, slot, shown);
    AttachmentEditPlace place{*skin, entry ? entry->name : shown.name(), std::nullopt};
    if (entry && entry->skin != *skin) {
        const SkeletonData& doc = app.document;
        const std::string name = doc.defaultSkin == *skin ? "default" : doc.skins[*skin].name;
        place.copyDeformKey = name_hash(name + '/' + std::to_string(slot) + '/' + shown.name());
    }
    return place;
}

void take_copy_deform_key(Attachment& stored, const AttachmentEditPlace& place) {
    if (auto* mesh = stored.get<MeshAttachment>(); mesh && place.copyDeformKey) mesh->deformKey = *place.copyDeformKey;
}

void delete_shown_attachment(EditorApp& app, size_t slot, const Attachment& shown) {
    const auto place = attachment_edit_place(app, slot, shown);
    if (!place || slot >= app.document.slots.size()) return;
    const bool entry = app.document.skins[place->skin].get_attachment(slot, place->name) != nullptr;
    auto& setup = app.document.slots[slot].attachment;
    const bool named = setup && *setup == place->name;
    if (!entry && !named) {
        app.status = "Attachment nicht im Dokument: " + shown.name();
        return;
    }
    app.push_undo();
    if (entry) app.document.skins[place->skin].remove_attachment(slot, place->name);
    if (named) setup.reset();
    app.mark_document_edited();
}

}  // namespace rw
