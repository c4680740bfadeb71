#pragma once
// Where the inspector's attachment sections store their edits, and deleting the attachment a slot
// shows. An edit goes into the edited skin (the runtime's active skin, else the default skin, else
// skin 0): in place when the attachment lives there, else as a changed copy, so that an attachment
// shown from the default skin while another skin is active changes only for that skin.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rw {

struct EditorApp;
struct Attachment;
struct SkeletonData;

struct AttachmentEditPlace {
    size_t skin = 0;
    // The key the slot shows the attachment by, which may differ from its own name; storing under
    // the own name would give a new entry the slot never shows.
    std::string name;
    // Set when the shown attachment lives in another skin, so what is stored here is a copy: the
    // deform key a copied mesh takes, the one the file reader gives it, so that the document reads
    // back as it is and the original's deform keys stay with the original.
    std::optional<uint64_t> copyDeformKey;
};

// The runtime's active skin, else the default skin, else skin 0; none when the document has no skin.
std::optional<size_t> edited_skin(const EditorApp& app);

// Shows a skin of the document (the hierarchy's skin rows, the tool bar's skin list) and selects it:
// a view choice, so the document and its history stay as they are.
void show_skin(EditorApp& app, size_t skin);

// The skin and key of the entry that holds this very attachment (the edited skin first, then the
// default skin, then the others); none when no entry holds it.
std::optional<AttachmentEditPlace> shown_entry(const EditorApp& app, size_t slot, const Attachment& shown);

// None when the document has no skin to store into.
std::optional<AttachmentEditPlace> attachment_edit_place(const EditorApp& app, size_t slot, const Attachment& shown);
// The deform key the file reader gives a mesh of its own at this place of a skin.
uint64_t own_deform_key(const SkeletonData& document, size_t skin, size_t slot, const Attachment& mesh);
// A mesh stored as a copy takes the copy's deform key (a linked mesh that follows its parent's keys
// keeps the parent's, as the reader gives it).
void take_copy_deform_key(Attachment& stored, const AttachmentEditPlace& place);

// The copy takes over the original's Deform timelines on the slot under its own key: in every
// animation each one is copied right after the original, which stays. Used when an edit makes a
// skin's own copy of an attachment shown from another skin.
void copy_deform_timelines(SkeletonData& document, size_t slot, const Attachment& original,
                           const std::shared_ptr<const Attachment>& copy);

// Replaces the entry (skin, slot, name) by `value` and lets the document follow the replacement:
// linked meshes of the old attachment take the new one as parent in every skin (or keep their
// geometry as plain meshes when it is no mesh), timelines point at it, and the keyed positions of an
// unweighted vertex attachment move with its setup vertices, so memory and file mean the same.
void replace_skin_attachment(SkeletonData& document, size_t skin, size_t slot, const std::string& name,
                             const std::shared_ptr<const Attachment>& value);

// Removes the entry; its linked meshes that lose their parent keep their geometry as plain meshes.
void remove_skin_attachment(SkeletonData& document, size_t skin, size_t slot, const std::string& name);

// Stores an edit of `shown` (what the slot shows) at its place: a copy for another skin takes the
// copy's deform key and, unless `takeDeform` is off, the original's Deform timelines; then as
// replace_skin_attachment. Returns the stored attachment for the runtime slot to show.
std::shared_ptr<const Attachment> store_attachment_edit(EditorApp& app, size_t slot, const Attachment& shown,
                                                        const AttachmentEditPlace& place, Attachment edited,
                                                        bool takeDeform = true);

// Linked meshes keep no geometry of their own in a file: their vertices are edited through the parent.
// The status text that says so for a linked mesh, none for anything else.
std::optional<std::string> linked_mesh_edit_refusal(const Attachment& shown);

// "Attachment löschen": removes only the edited skin's entry (none when it has none) and clears the
// slot's setup attachment name when it names the shown attachment; one undo step. When neither
// matches nothing changes and the status says so.
void delete_shown_attachment(EditorApp& app, size_t slot, const Attachment& shown);

}  // namespace rw
