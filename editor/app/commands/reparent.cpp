/*
 * Hangs a bone under another parent, or makes it a root, refusing a cycle and keeping the parent
 * ahead of the moved subtree in the bone list. The command tries the change on a copy, so a
 * refused move leaves neither a changed document nor an undo step.
 */
#include <vector>

#include "editor/app/commands/remap.h"
#include "editor/app/commands/structure.h"
#include "editor/app/state.h"

namespace rw {

std::optional<IndexTable> reparent_bone(SkeletonData& doc, size_t bone, std::optional<size_t> parent) {
    const size_t n = doc.bones.size();
    if (bone >= n || (parent && *parent >= n)) return std::nullopt;
    std::vector<bool> inSubtree(n, false);
    for (size_t b : bone_descendants(doc.bones, bone)) inSubtree[b] = true;
    if (parent && inSubtree[*parent]) return std::nullopt;
    doc.bones[bone].parent = parent;
    // A parent that already stands before the bone needs no reordering, and the empty table means
    // identity. Otherwise the subtree moves: with five bones, 2 under 1, and 1 going under 4, the
    // order becomes 0, 3, 4, 1, 2.
    if (!parent || *parent < bone) return IndexTable{};
    // The others keep their order; the subtree, in its own order, follows the new parent.
    std::vector<size_t> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (inSubtree[i]) continue;
        order.push_back(i);
        if (i == *parent)
            for (size_t s = 0; s < n; ++s)
                if (inSubtree[s]) order.push_back(s);
    }
    DocumentRemap remap;
    remap.bones.resize(n);
    for (size_t k = 0; k < n; ++k) remap.bones[order[k]] = k;
    apply_remap(doc, remap);
    return remap.bones;
}

void set_bone_parent(EditorApp& app, size_t bone, std::optional<size_t> parent) {
    if (bone >= app.document.bones.size() || app.document.bones[bone].parent == parent) return;
    SkeletonData edited = app.document;
    const std::optional<IndexTable> moved = reparent_bone(edited, bone, parent);
    if (!moved) return;
    app.push_undo();
    app.document = std::move(edited);
    follow_bones(app, *moved);
    app.mark_document_edited();
}

}  // namespace rw
