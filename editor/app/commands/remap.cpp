/*
 * Renumbers a skeleton document when records are removed, inserted or swapped. A table gives for
 * an old index the new one, or nothing when the record goes; an empty table means no change.
 * cascade_removals widens the tables to dependent records, then apply_remap corrects the
 * references inside records, skins and animations and moves the lists last. Attachments and
 * animations are shared, so a changed one is replaced by a copy, and the map from old to new
 * attachments passes from the skins to the timelines. The last two functions use the same map when
 * attachments are replaced without any renumbering.
 */
#include "editor/app/commands/remap.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace rw {

// Removing {1, 3} from a count of 5 gives 0, none, 1, none, 2. Duplicates and indices past the end
// in the removed list have no effect.
IndexTable index_remap(size_t count, const std::vector<size_t>& removed) {
    std::vector<bool> gone(count, false);
    for (size_t r : removed)
        if (r < count) gone[r] = true;
    IndexTable table(count);
    size_t next = 0;
    for (size_t i = 0; i < count; ++i)
        if (!gone[i]) table[i] = next++;
    return table;
}

// The count is the one before the insertion: 3 records with a new one at 1 give 0, 2, 3. No old
// index maps to 1, which is the gap for the new record. Inserting at the end gives a table without
// any change, so the list has to be made longer by other means.
IndexTable index_insert(size_t count, size_t at) {
    IndexTable table(count);
    for (size_t i = 0; i < count; ++i) table[i] = i < at ? i : i + 1;
    return table;
}

// With either index past the end the table stays the identity and nothing moves.
IndexTable index_swap(size_t count, size_t a, size_t b) {
    IndexTable table(count);
    for (size_t i = 0; i < count; ++i) table[i] = i;
    if (a < count && b < count) std::swap(table[a], table[b]);
    return table;
}

namespace {

// Also true for a removed index, since an empty optional never equals a number.
bool changes(const IndexTable& table, size_t index) { return remapped(table, index) != index; }

// A removed entry counts as a change; an empty table does not.
bool any_change(const IndexTable& table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] != i) return true;
    return false;
}

bool removed(const IndexTable& table, size_t index) { return !remapped(table, index); }

// Moves each kept element to its new position; a position no element maps to keeps a default value.
template <class T>
void reorder(std::vector<T>& list, const IndexTable& table, size_t minimumSize = 0) {
    // An unchanged table still has work to do here when the list must grow, as after an insertion
    // at the end.
    if (!any_change(table) && list.size() >= minimumSize) return;
    // The new length is the highest target plus one, or the minimum if that is larger. For the
    // table 0, 2, 3 it is 4, and position 1 keeps a default record for the caller to fill.
    size_t size = minimumSize;
    for (const auto& entry : table)
        if (entry) size = std::max(size, *entry + 1);
    std::vector<T> out(size);
    for (size_t i = 0; i < list.size() && i < table.size(); ++i)
        if (table[i]) out[*table[i]] = std::move(list[i]);
    list = std::move(out);
}

// Renumbers a list of indices in place; false when any of them is removed.
bool renumber_all(std::vector<size_t>& list, const IndexTable& table) {
    for (size_t& i : list) {
        auto to = remapped(table, i);
        // Entries before the removed one already have their new numbers at this point, so the list
        // is no longer usable and its record has to go.
        if (!to) return false;
        i = *to;
    }
    return true;
}

bool any_removed(const std::vector<size_t>& list, const IndexTable& table) {
    return std::any_of(list.begin(), list.end(), [&](size_t i) { return removed(table, i); });
}

// Drops removed items, renumbers the rest, keeping their order.
void filter_renumber(std::vector<size_t>& list, const IndexTable& table) {
    // The write position never passes the read position, so the list can be compacted while it is
    // being read.
    size_t w = 0;
    for (size_t i : list)
        if (auto to = remapped(table, i)) list[w++] = *to;
    list.resize(w);
}

const IndexTable& constraint_table(const DocumentRemap& remap, ConstraintKind kind) {
    // Returned by reference, so it has to outlive the call.
    static const IndexTable none;
    switch (kind) {
        case ConstraintKind::Ik: return remap.ik;
        case ConstraintKind::Transform: return remap.transform;
        case ConstraintKind::Path: return remap.path;
        case ConstraintKind::Physics: return remap.physics;
        default: return none;
    }
}

// Borrows the const accessor for a writable result; the cast is legal because the attachment
// passed in is itself not const.
VertexData* vertex_data_of(Attachment& a) { return const_cast<VertexData*>(std::as_const(a).vertex_data()); }

// Decided before anything is touched, so that Keep can go on sharing the stored object and only
// Rewrite pays for a copy.
enum class Verdict { Keep, Drop, Rewrite };

// What the bone and slot tables do to one attachment's content (not its key).
Verdict attachment_verdict(const Attachment& a, const DocumentRemap& remap) {
    bool rewrite = false;
    if (const VertexData* v = a.vertex_data(); v && v->bones && !remap.bones.empty()) {
        // A flat list of groups, a count followed by that many bone indices: 2, 4, 7, 1, 4 is one
        // group on bones 4 and 7 and one on bone 4. The counts must be stepped over, or they would
        // be taken for bones. The second bound in the inner loop ends a group that is cut short.
        const auto& groups = *v->bones;
        for (size_t i = 0; i < groups.size();) {
            const size_t n = groups[i++];
            for (size_t k = 0; k < n && i < groups.size(); ++k, ++i) {
                // One removed bone is enough to drop the whole attachment; the remaining groups
                // need no look.
                if (removed(remap.bones, groups[i])) return Verdict::Drop;
                if (changes(remap.bones, groups[i])) rewrite = true;
            }
        }
    }
    // A removed end slot does not drop the clipping attachment. It counts as a change here, and
    // the rewrite then leaves the end empty.
    if (const auto* clip = a.get<ClippingAttachment>(); clip && clip->end && changes(remap.slots, *clip->end))
        rewrite = true;
    return rewrite ? Verdict::Rewrite : Verdict::Keep;
}

// Meant for a private copy whose verdict was Rewrite. Attachments with a removed bone have been
// dropped by then, so the bones still listed here have a new number.
void rewrite_attachment(Attachment& a, const DocumentRemap& remap) {
    if (VertexData* v = vertex_data_of(a); v && v->bones && !remap.bones.empty()) {
        auto& groups = *v->bones;
        for (size_t i = 0; i < groups.size();) {
            const size_t n = groups[i++];
            for (size_t k = 0; k < n && i < groups.size(); ++k, ++i)
                if (auto to = remapped(remap.bones, groups[i])) groups[i] = static_cast<uint32_t>(*to);
        }
    }
    if (auto* clip = a.get<ClippingAttachment>(); clip && clip->end) clip->end = remapped(remap.slots, *clip->end);
}

using Replacements = AttachmentReplacements;

// One pass serves all skins of the document, so an attachment found in a second skin gets the
// answer worked out for the first.
struct SkinPass {
    const DocumentRemap& remap;
    Replacements replaced;  // old attachment → its rewritten copy, or null when dropped for its bones
    std::vector<std::shared_ptr<const Attachment>> keepAlive;  // old addresses stay unique while mapped

    // The attachment to store in place of a, or null to drop it; one copy per old attachment, so what
    // several skins shared stays shared.
    std::shared_ptr<const Attachment> rewritten(const std::shared_ptr<const Attachment>& a) {
        if (!a) return a;
        // A null value found here is a remembered drop and is returned as such.
        if (auto it = replaced.find(a.get()); it != replaced.end()) return it->second;
        switch (attachment_verdict(*a, remap)) {
            // Not recorded: an attachment missing from the map is one that did not change.
            case Verdict::Keep: return a;
            case Verdict::Drop:
                // The map is keyed by raw address. If the old attachment were freed during the
                // pass, a new copy could be allocated at the same address and be mistaken for it.
                keepAlive.push_back(a);
                replaced.emplace(a.get(), nullptr);
                return nullptr;
            case Verdict::Rewrite: break;
        }
        // A linked mesh copied here still points to its old parent; remap_skins corrects the link
        // once the skins are finished.
        Attachment copy = *a;
        rewrite_attachment(copy, remap);
        auto result = std::make_shared<const Attachment>(std::move(copy));
        keepAlive.push_back(a);
        replaced.emplace(a.get(), result);
        return result;
    }
};

// Works in two stages: first each skin gets its new bones, constraints and attachment entries,
// then the linked meshes are reconnected. The second stage needs the finished skins, because a
// parent may sit in a skin that comes later than its linked mesh.
void remap_skins(SkeletonData& doc, const DocumentRemap& remap, Replacements& replacedOut,
                 std::vector<std::shared_ptr<const Attachment>>& keepAlive) {
    const bool bones = any_change(remap.bones);
    const bool slots = any_change(remap.slots);
    const bool constraints = any_change(remap.ik) || any_change(remap.transform) || any_change(remap.path) ||
                             any_change(remap.physics);
    SkinPass pass{remap, {}, {}};
    // Attachments stored before the pass, to tell a linked mesh whose parent left the document.
    std::unordered_set<const Attachment*> before;
    // Has to be collected now, as the loop below replaces the entries.
    if (bones || slots) {
        for (const Skin& skin : doc.skins)
            for (const auto& [key, a] : skin.attachments) before.insert(a.get());
    }
    for (Skin& skin : doc.skins) {
        if (bones) filter_renumber(skin.bones, remap.bones);
        if (constraints) {
            size_t w = 0;
            // Compacts in place like filter_renumber, but with the table chosen by the kind of
            // each reference.
            for (ConstraintRef c : skin.constraints)
                if (auto to = remapped(constraint_table(remap, c.kind), c.index)) skin.constraints[w++] = {c.kind, *to};
            skin.constraints.resize(w);
        }
        if (!bones && !slots) continue;
        decltype(skin.attachments) out;
        out.reserve(skin.attachments.size());
        for (auto& [key, a] : skin.attachments) {
            auto slot = remapped(remap.slots, key.slot);
            if (!slot) {
                // The entry goes with its slot, but its address is still compared against the sets
                // below, so the object is kept alive.
                pass.keepAlive.push_back(a);
                continue;
            }
            // Null for a dropped attachment and for an entry that was already empty; neither is
            // carried over.
            auto value = pass.rewritten(a);
            if (!value) continue;
            out.insert_or_assign(SkinKey{*slot, key.name}, std::move(value));
        }
        skin.attachments = std::move(out);
    }
    // No attachment was touched, so the map handed out stays empty and the timelines keep theirs.
    if (!bones && !slots) return;
    // Linked meshes follow their parent's copy; one whose parent left the document keeps the vertices it
    // took from it and stands alone. Repeated for linked meshes of linked meshes.
    std::unordered_set<const Attachment*> after;
    for (const Skin& skin : doc.skins)
        for (const auto& [key, a] : skin.attachments) after.insert(a.get());
    for (bool again = true; again;) {
        again = false;
        for (Skin& skin : doc.skins) {
            for (auto& [key, a] : skin.attachments) {
                const auto* mesh = a ? a->get<MeshAttachment>() : nullptr;
                // Passes over entries that are no linked mesh and those whose parent is still
                // stored.
                if (!mesh || !mesh->parent || after.contains(mesh->parent.get())) continue;
                if (!before.contains(mesh->parent.get())) continue;  // never stored: not this command's business
                // The newest copy of the parent; none when it left the document.
                std::shared_ptr<const Attachment> parent;
                // A parent may have been copied twice, once for its bones and once for its own
                // link. The map then leads from the original to the first copy and from there to
                // the second, and the walk stops at the one that is stored. A missing or null
                // entry ends it with no parent.
                for (const Attachment* at = mesh->parent.get(); at;) {
                    auto it = pass.replaced.find(at);
                    if (it == pass.replaced.end() || !it->second) break;
                    if (after.contains(it->second.get())) {
                        parent = it->second;
                        break;
                    }
                    at = it->second.get();
                }
                Attachment copy = *a;
                // The link alone changes; the vertices stay those the mesh already holds, whether
                // or not a parent was found.
                copy.get<MeshAttachment>()->parent = parent;
                auto value = std::make_shared<const Attachment>(std::move(copy));
                pass.keepAlive.push_back(a);
                // Adds the next step to the chain that the walk above follows for meshes linked to
                // this one.
                pass.replaced.insert_or_assign(a.get(), value);
                after.erase(a.get());  // linked meshes of this one follow its copy in turn
                after.insert(value.get());
                a = std::move(value);
                again = true;
            }
        }
    }
    // Handed out together: the map's keys are addresses of the old attachments, which must stay
    // alive while the animations look them up.
    replacedOut = std::move(pass.replaced);
    keepAlive = std::move(pass.keepAlive);
}

// Treats one timeline in two steps. verdict reads and decides, rewrite changes, and the two must
// agree on which table belongs to which timeline type.
struct TimelinePass {
    const DocumentRemap& remap;
    const Replacements& replaced;
    // True when remap.inserted holds a value; the helpers read it only under this flag.
    bool insert;

    // Null for an attachment that did not change and also for one that was dropped. In both cases
    // the timeline goes on with the pointer it has.
    std::shared_ptr<const Attachment> replacement(const std::shared_ptr<const Attachment>& a) const {
        if (!a) return nullptr;
        auto it = replaced.find(a.get());
        return it != replaced.end() ? it->second : nullptr;
    }

    // A folder timeline takes up the new slot only when the slot was inserted into that same
    // folder; a plain draw order timeline does so for any insertion.
    bool inserts_into(const DrawOrderFolderTimeline& t) const {
        return insert && remap.inserted->folder && *remap.inserted->folder == t.folder;
    }

    // A key without a list holds no indices, so a timeline made up of such keys is kept even
    // during an insertion.
    bool orders_change(const std::vector<std::optional<std::vector<size_t>>>& orders, bool inserting) const {
        for (const auto& order : orders) {
            if (!order) continue;
            if (inserting) return true;
            for (size_t s : *order)
                if (changes(remap.slots, s)) return true;
        }
        return false;
    }

    // The old slots are renumbered first because the inserted position is already a new index. The
    // new slot goes right after its source, or to the end when there is no source or this order
    // lacks it. Inserting at 1 with source 0 into the order 2, 0, 1 gives 3, 0, 2 and then 3, 0,
    // 1, 2.
    void rewrite_orders(std::vector<std::optional<std::vector<size_t>>>& orders, bool inserting) const {
        for (auto& order : orders) {
            if (!order) continue;
            filter_renumber(*order, remap.slots);
            if (!inserting) continue;
            auto at = order->end();
            if (const auto& source = remap.inserted->source)
                if (auto to = remapped(remap.slots, *source)) at = std::find(order->begin(), order->end(), *to);
            // Stepping past the end would be invalid, so a source that was not found inserts at
            // the end itself.
            order->insert(at == order->end() ? at : at + 1, remap.inserted->position);
        }
    }

    Verdict slot_verdict(size_t slot) const {
        if (removed(remap.slots, slot)) return Verdict::Drop;
        return changes(remap.slots, slot) ? Verdict::Rewrite : Verdict::Keep;
    }

    // A timeline has no purpose without the record it drives, so it goes when that record goes.
    static Verdict index_verdict(const IndexTable& table, size_t index) {
        if (removed(table, index)) return Verdict::Drop;
        return changes(table, index) ? Verdict::Rewrite : Verdict::Keep;
    }

    // A timeline that names no record has nothing to renumber and is kept.
    static Verdict optional_verdict(const IndexTable& table, const std::optional<size_t>& index) {
        return index ? index_verdict(table, *index) : Verdict::Keep;
    }

    // Changes nothing. Drop must be returned for any removed index that rewrite would look up,
    // because rewrite reads the new number without checking for it.
    Verdict verdict(const Timeline& timeline) const {
        return std::visit(
            [&](const auto& t) -> Verdict {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, BoneTimeline>) {
                    return index_verdict(remap.bones, t.bone);
                } else if constexpr (std::is_same_v<T, ColorTimeline> || std::is_same_v<T, AttachmentTimeline>) {
                    return slot_verdict(t.slot);
                } else if constexpr (std::is_same_v<T, DeformTimeline> || std::is_same_v<T, SequenceTimeline>) {
                    Verdict v = slot_verdict(t.slot);
                    // The slot may keep its number while its attachment was copied, for instance
                    // after a bone was removed; the timeline must then be rewritten for the
                    // pointer alone.
                    if (v == Verdict::Keep && replacement(t.attachment)) v = Verdict::Rewrite;
                    return v;
                } else if constexpr (std::is_same_v<T, EventTimeline>) {
                    if (remap.events.empty()) return Verdict::Keep;
                    // A timeline with no events at all counts as kept. Otherwise one surviving
                    // event is enough: with event 2 removed, keys for 0 and 2 give Rewrite, while
                    // keys for 2 alone give Drop.
                    bool rewrite = false, kept = t.events.empty();
                    for (const Event& e : t.events) {
                        if (removed(remap.events, e.data)) rewrite = true;
                        else kept = true;
                        if (changes(remap.events, e.data)) rewrite = true;
                    }
                    return !kept ? Verdict::Drop : rewrite ? Verdict::Rewrite : Verdict::Keep;
                } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                    return orders_change(t.orders, insert) ? Verdict::Rewrite : Verdict::Keep;
                } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                    return orders_change(t.orders, inserts_into(t)) ? Verdict::Rewrite : Verdict::Keep;
                } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                    return index_verdict(remap.ik, t.constraint);
                } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                    // Transform and path constraints share one timeline type, so the kind picks
                    // the table; rewrite has to make the same choice.
                    return index_verdict(t.kind == TimelineKind::TransformConstraint ? remap.transform : remap.path,
                                         t.constraint);
                } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline> ||
                                     std::is_same_v<T, PhysicsResetTimeline>) {
                    return optional_verdict(remap.physics, t.constraint);
                } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                    return index_verdict(remap.sliders, t.slider);
                } else {
                    // The condition depends on T, so it fails only when a timeline type reaches
                    // this branch. A new type then stops the build here; give it a branch in
                    // rewrite as well, which has no such check.
                    static_assert(sizeof(T) == 0, "every timeline kind is remapped");
                }
            },
            timeline.value);
    }

    // Relies on verdict having returned Rewrite for this timeline; the new numbers are read
    // without testing whether they exist.
    void rewrite(Timeline& timeline) const {
        std::visit(
            [&](auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, BoneTimeline>) {
                    t.bone = *remapped(remap.bones, t.bone);
                } else if constexpr (std::is_same_v<T, ColorTimeline> || std::is_same_v<T, AttachmentTimeline>) {
                    t.slot = *remapped(remap.slots, t.slot);
                } else if constexpr (std::is_same_v<T, DeformTimeline> || std::is_same_v<T, SequenceTimeline>) {
                    t.slot = *remapped(remap.slots, t.slot);
                    if (auto r = replacement(t.attachment)) t.attachment = std::move(r);
                } else if constexpr (std::is_same_v<T, EventTimeline>) {
                    size_t w = 0;
                    // Events and times run in parallel and must be compacted together. With event
                    // 1 removed, keys for 0, 1, 2 at times 0, 0.5, 1 become events 0, 1 at times
                    // 0, 1. Reading stops at the shorter list.
                    for (size_t k = 0; k < t.events.size() && k < t.times.size(); ++k) {
                        auto to = remapped(remap.events, t.events[k].data);
                        if (!to) continue;
                        // Skips moving an event onto itself while nothing has been removed yet.
                        if (w != k) {
                            t.events[w] = std::move(t.events[k]);
                            t.times[w] = t.times[k];
                        }
                        t.events[w].data = *to;
                        ++w;
                    }
                    t.events.resize(w);
                    t.times.resize(w);
                } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                    rewrite_orders(t.orders, insert);
                } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                    rewrite_orders(t.orders, inserts_into(t));
                } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                    t.constraint = *remapped(remap.ik, t.constraint);
                } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                    t.constraint =
                        *remapped(t.kind == TimelineKind::TransformConstraint ? remap.transform : remap.path,
                                  t.constraint);
                } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline> ||
                                     std::is_same_v<T, PhysicsResetTimeline>) {
                    if (t.constraint) t.constraint = *remapped(remap.physics, *t.constraint);
                } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                    t.slider = *remapped(remap.sliders, t.slider);
                }
            },
            timeline.value);
    }
};

// Takes the verdicts of a whole animation first, so that one without any change stays the same
// shared object and is not rebuilt.
void remap_animations(SkeletonData& doc, const DocumentRemap& remap, const Replacements& replaced) {
    TimelinePass pass{remap, replaced, remap.inserted.has_value()};
    std::vector<Verdict> verdicts;
    for (auto& animation : doc.animations) {
        if (!animation) continue;
        verdicts.clear();
        bool change = false;
        for (const Timeline& t : animation->timelines) {
            verdicts.push_back(pass.verdict(t));
            change |= verdicts.back() != Verdict::Keep;
        }
        if (!change) continue;
        // Only rewritten timelines are copied: kept ones stay shared, dropped ones cost nothing.
        auto copy = std::make_shared<Animation>();
        copy->name = animation->name;
        // The duration stays as it was, even if the timeline that reached furthest is dropped.
        copy->duration = animation->duration;
        copy->timelines.reserve(animation->timelines.size());
        for (size_t i = 0; i < verdicts.size(); ++i) {
            if (verdicts[i] == Verdict::Drop) continue;
            // Verdict i belongs to timeline i of the old animation; the new list may already be
            // shorter.
            copy->timelines.push_back_shared(animation->timelines, i);
            if (verdicts[i] == Verdict::Rewrite) pass.rewrite(copy->timelines.back());
        }
        // Comes after the loop, when the last timeline is in place with its new indices.
        copy->rebuild_property_ids();
        animation = std::move(copy);
    }
}

}  // namespace

// Reads the document with its old numbering, so it must run before apply_remap. The order matters:
// bones decide the slots, and both decide the constraints. It expects tables of removals, because
// a table it rebuilds keeps what was removed but not the shifts of an insertion or swap.
void cascade_removals(const SkeletonData& doc, DocumentRemap& remap) {
    const IndexTable& bones = remap.bones;
    if (!bones.empty()) {
        std::vector<size_t> slots;
        // Slots the caller already removed are listed again, since the table is rebuilt from this
        // list alone.
        for (size_t i = 0; i < doc.slots.size(); ++i)
            if (removed(bones, doc.slots[i].bone) || removed(remap.slots, i)) slots.push_back(i);
        if (!slots.empty() || !remap.slots.empty()) remap.slots = index_remap(doc.slots.size(), slots);
    }
    // Joins the caller's removals with those the condition finds. When neither exists the table
    // stays empty and the list is left alone.
    const auto table_of = [](size_t count, auto&& gone, IndexTable& table) {
        std::vector<size_t> out;
        for (size_t i = 0; i < count; ++i)
            if (gone(i) || removed(table, i)) out.push_back(i);
        if (!out.empty() || !table.empty()) table = index_remap(count, out);
    };
    // One removed bone takes the whole constraint with it, even if others of its bones remain.
    table_of(doc.ik.size(), [&](size_t i) {
        return removed(bones, doc.ik[i].target) || any_removed(doc.ik[i].bones, bones);
    }, remap.ik);
    table_of(doc.transform.size(), [&](size_t i) {
        return removed(bones, doc.transform[i].target) || any_removed(doc.transform[i].bones, bones);
    }, remap.transform);
    // Its target is a slot, so the slot table has to be final here. Removing a bone that carries
    // slot 5 also removes a path constraint aimed at slot 5, although the constraint's own bones
    // may all stay.
    table_of(doc.path.size(), [&](size_t i) {
        return removed(remap.slots, doc.path[i].target) || any_removed(doc.path[i].bones, bones);
    }, remap.path);
    table_of(doc.physics.size(), [&](size_t i) { return removed(bones, doc.physics[i].bone); }, remap.physics);
}

// Expects tables that already include the cascade. A record that refers to something removed keeps
// its old index in the steps below, and that does no harm only because its own table drops it at
// the end.
void apply_remap(SkeletonData& doc, const DocumentRemap& remap) {
    // References inside the records, before the lists move.
    if (any_change(remap.bones)) {
        // A bone whose parent is removed while it stays itself becomes a root.
        for (BoneData& b : doc.bones)
            if (b.parent) b.parent = remapped(remap.bones, *b.parent);
        for (SlotData& s : doc.slots)
            if (auto to = remapped(remap.bones, s.bone)) s.bone = *to;
        for (auto& c : doc.ik) {
            renumber_all(c.bones, remap.bones);
            if (auto to = remapped(remap.bones, c.target)) c.target = *to;
        }
        for (auto& c : doc.transform) {
            renumber_all(c.bones, remap.bones);
            if (auto to = remapped(remap.bones, c.target)) c.target = *to;
        }
        // The target of a path constraint is a slot and follows the slot table further down.
        for (auto& c : doc.path) renumber_all(c.bones, remap.bones);
        for (auto& c : doc.physics)
            if (auto to = remapped(remap.bones, c.bone)) c.bone = *to;
        // A slider outlives its bone: the reference is cleared and the slider stays.
        for (auto& s : doc.sliders)
            if (s.bone) s.bone = remapped(remap.bones, *s.bone);
    }
    if (any_change(remap.slots))
        for (auto& c : doc.path)
            if (auto to = remapped(remap.slots, c.target)) c.target = *to;

    // Both live until the animations are finished, as the map is keyed by addresses that the
    // second list keeps alive.
    Replacements replaced;
    std::vector<std::shared_ptr<const Attachment>> keepAlive;
    // Has to run before the animations, whose deform and sequence timelines look up the copies
    // made here.
    remap_skins(doc, remap, replaced, keepAlive);
    remap_animations(doc, remap, replaced);

    reorder(doc.bones, remap.bones);
    // The minimum covers an insertion at the end, where the table shows no change: with 3 slots
    // and position 3 the list must still grow to 4.
    reorder(doc.slots, remap.slots, remap.inserted ? remap.inserted->position + 1 : 0);
    reorder(doc.ik, remap.ik);
    reorder(doc.transform, remap.transform);
    reorder(doc.path, remap.path);
    reorder(doc.physics, remap.physics);
    reorder(doc.sliders, remap.sliders);
    reorder(doc.events, remap.events);
}

// Goes round the skins until no mesh links to a replaced parent. Copies made here join the map, so
// meshes linked to those copies' originals follow too, and the caller gets the extended map back.
// An empty map ends it at once.
void follow_linked_meshes(SkeletonData& doc, AttachmentReplacements& replaced, const LinkedMeshFollow& follow) {
    std::vector<std::shared_ptr<const Attachment>> keepAlive;  // old addresses stay unique while mapped
    for (bool again = !replaced.empty(); again;) {
        again = false;
        for (Skin& skin : doc.skins) {
            for (auto& [key, a] : skin.attachments) {
                const auto* mesh = a ? a->get<MeshAttachment>() : nullptr;
                if (!mesh || !mesh->parent) continue;
                auto it = replaced.find(mesh->parent.get());
                // A replacement that links to what it replaced cannot become its own parent.
                if (it == replaced.end() || !it->second || it->second == a) continue;
                again = true;
                // What several entries shared stays shared.
                if (auto done = replaced.find(a.get()); done != replaced.end() && done->second) {
                    a = done->second;
                    continue;
                }
                Attachment copy = *a;
                auto* linked = copy.get<MeshAttachment>();
                // A given callback does all of the change, including the link. It must move the
                // link off the replaced parent; otherwise the mesh is found again in the next
                // round and the loop does not end.
                if (follow) {
                    follow(key, *linked, it->second);
                } else {
                    // A replacement that is not a mesh has no vertices to pass on; the mesh then
                    // keeps its own and just the link changes.
                    if (const auto* parent = it->second->get<MeshAttachment>())
                        static_cast<VertexData&>(*linked) = static_cast<const VertexData&>(*parent);
                    linked->parent = it->second;
                }
                auto value = std::make_shared<const Attachment>(std::move(copy));
                replaced.insert_or_assign(a.get(), value);
                keepAlive.push_back(std::move(a));
                a = std::move(value);
            }
        }
    }
}

// The empty remap leaves all numbers as they are, so only deform and sequence timelines that hold
// a replaced attachment change. Passing the map after follow_linked_meshes has extended it covers
// the linked meshes too.
void follow_replaced_attachments(SkeletonData& doc, const AttachmentReplacements& replaced) {
    if (!replaced.empty()) remap_animations(doc, DocumentRemap{}, replaced);
}

}  // namespace rw
