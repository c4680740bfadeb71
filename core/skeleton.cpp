/*
 * Builds a posable skeleton over shared data and works out the order in which its bones and
 * constraints are computed. update_cache flattens both into one list: sort_bone places a bone
 * after its ancestors, and sort_reset lets the bones below a constrained one be placed again.
 * update_world_transform walks that list, so a new pose needs no new sorting, while a new skin
 * does and set_skin sees to it. bounds() reads the world values that the walk left behind, so it
 * is only as fresh as the last update.
 */
#include "core/skeleton.h"

#include <algorithm>
#include <numeric>

namespace rw {

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> shared) : data(std::move(shared)) {
    const SkeletonData& d = *data;
    bones.reserve(d.bones.size());
    for (const BoneData& bd : d.bones) bones.emplace_back(bd);
    // A parent that does not exist or closes a cycle would make the pose walk endless: such a bone is a root here.
    for (Bone& bone : bones)
        if (bone.parent && *bone.parent >= bones.size()) bone.parent.reset();
    break_parent_cycles();
    // Child lists are filled after the cycles are cut, so they match the mended parents, and in
    // index order, which keeps each list ascending.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent) bones[*bones[i].parent].children.push_back(i);

    slots.reserve(d.slots.size());
    for (const SlotData& sd : d.slots) slots.emplace_back(sd);
    drawOrder.resize(slots.size());
    std::iota(drawOrder.begin(), drawOrder.end(), size_t{0});

    for (const auto& c : d.ik) ik.emplace_back(c);
    for (const auto& c : d.transform) transform.emplace_back(c);
    for (const auto& c : d.path) path.emplace_back(c);
    for (const auto& c : d.physics) physics.emplace_back(c);
    for (const auto& s : d.sliders) {
        sliders.emplace_back(s);
        sliderValues.push_back(s.default_);
    }
    // The skin must be chosen before the two calls below: update_cache reads it to decide what is
    // active, and the slots look up their setup attachments in it.
    if (d.defaultSkin && *d.defaultSkin < d.skins.size()) skin = d.defaultSkin;
    update_cache();
    set_slots_to_setup_pose();
}

// Taking the bones in index order, one whose ancestors (after the earlier bones were mended) never reach a
// root becomes a root. That is the bone that is smaller than every bone its parent leads to, the cycle's
// smallest bone for a bone on a cycle, so one walk over each chain finds them all.
void Skeleton::break_parent_cycles() {
    const size_t n = bones.size();
    constexpr size_t unseen = SIZE_MAX;
    // Per bone: the smallest index its parent chain reaches (itself included), and whether the chain ends
    // in a cycle rather than at a root.
    std::vector<size_t> reach(n, unseen);
    std::vector<uint8_t> cyclic(n, 0), onPath(n, 0), onCycle(n, 0);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        if (reach[start] != unseen) continue;
        path.clear();
        size_t b = start;
        while (reach[b] == unseen && !onPath[b]) {
            onPath[b] = 1;
            path.push_back(b);
            if (!bones[b].parent) break;
            b = *bones[b].parent;
        }
        size_t end = path.size();  // path[end - 1] is the last bone whose reach is still to be found
        // A walk that ends at a root also leaves b on the path, so the parent test tells a root
        // from a cycle. If the walk ran into a bone solved earlier, reach[b] is already set and
        // the whole path is left to the loop below.
        if (onPath[b] && reach[b] == unseen && bones[path.back()].parent) {
            // The walk came back to b: path from b on is a cycle.
            const size_t first = static_cast<size_t>(std::find(path.begin(), path.end(), b) - path.begin());
            size_t smallest = unseen;
            for (size_t k = first; k < path.size(); ++k) smallest = std::min(smallest, path[k]);
            for (size_t k = first; k < path.size(); ++k) {
                reach[path[k]] = smallest;
                cyclic[path[k]] = 1;
                onCycle[path[k]] = 1;
            }
            end = first;
        }
        // Goes backwards because each bone takes its reach and its cyclic flag from its parent,
        // which must be solved first.
        for (size_t k = end; k-- > 0;) {
            const size_t bone = path[k];
            const auto parent = bones[bone].parent;
            if (!parent) {
                reach[bone] = bone;
            } else {
                reach[bone] = std::min(bone, reach[*parent]);
                cyclic[bone] = cyclic[*parent];
            }
        }
        for (size_t bone : path) onPath[bone] = 0;
    }
    // Say bones 0 and 1 have parent 2, bone 2 has parent 3 and bone 3 has parent 2. The walk from
    // 0 finds the cycle 2, 3 with reach 2, and bone 0 gets min(0, 2) = 0. Bones 0 and 1 are below
    // reach[2] and bone 2 equals its own reach, so these three become roots, while 3 stays a child
    // of 2.
    std::vector<size_t> cut;
    for (size_t i = 0; i < n; ++i) {
        if (!cyclic[i]) continue;
        // On a cycle the parent's reach already counts i itself, so i can never be below it;
        // equality picks the smallest bone instead.
        if (onCycle[i] ? reach[i] == i : i < reach[*bones[i].parent]) cut.push_back(i);
    }
    for (size_t i : cut) bones[i].parent.reset();
}

const Bone* Skeleton::slot_bone(size_t slot) const {
    // The slot index must be in range; the bone index comes from the data and is checked.
    const size_t bone = slots[slot].data.bone;
    return bone < bones.size() ? &bones[bone] : nullptr;
}

void Skeleton::sort_bone(size_t i) {
    // Ancestors first, up to the first one already placed; iterative so a long chain cannot exhaust the stack.
    std::vector<size_t> chain;
    // With 0, 1, 2 in a chain and 0 already placed, sort_bone(2) collects 2, 1 and appends 1, 2.
    // Inactive bones get no entry, because update_cache marks them sorted from the start.
    for (std::optional<size_t> b = i; b && !bones[*b].sorted; b = bones[*b].parent) chain.push_back(*b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        bones[*it].sorted = true;
        updateCache.push_back({ConstraintKind::Bone, *it});
    }
}

// Unmarks the listed bones and those below them, so that a later sort_bone adds them again behind
// the constraint that moved their parent. Entries already in the cache stay, so one bone can be
// computed several times per update.
void Skeleton::sort_reset(const std::vector<size_t>& list) {
    std::vector<size_t> stack(list.rbegin(), list.rend());
    while (!stack.empty()) {
        Bone& bone = bones[stack.back()];
        stack.pop_back();
        // An inactive bone must keep its sorted mark, or sort_bone would place it.
        if (!bone.active) continue;
        if (bone.sorted) stack.insert(stack.end(), bone.children.rbegin(), bone.children.rend());
        bone.sorted = false;
    }
}

bool Skeleton::constraint_in_skin(ConstraintKind kind, size_t index) const {
    // Without a current skin, no skin-required constraint can be active.
    if (!skin) return false;
    const auto& refs = data->skins[*skin].constraints;
    return std::find(refs.begin(), refs.end(), ConstraintRef{kind, index}) != refs.end();
}

void Skeleton::sort_path_attachment_bones(const Attachment& attachment, size_t slotBone) {
    const auto* pathAttachment = attachment.get<PathAttachment>();
    if (!pathAttachment) return;
    if (!pathAttachment->bones) {
        sort_bone(slotBone);
        return;
    }
    const auto& list = *pathAttachment->bones;
    // The list holds a count followed by that many bone indices, over and over: 2, 4, 7, 1, 4
    // means bones 4 and 7, then bone 4. The second test on p stops a count that runs past the end
    // of the list.
    for (size_t p = 0; p < list.size();) {
        const size_t n = list[p++];
        for (size_t k = 0; k < n && p < list.size(); ++k, ++p)
            if (list[p] < bones.size()) sort_bone(list[p]);
    }
}

void Skeleton::update_cache() {
    const SkeletonData& d = *data;
    updateCache.clear();
    for (Bone& bone : bones) {
        // Starting out as sorted keeps a skin-required bone out of the cache unless the current
        // skin lists it below.
        bone.sorted = bone.data.skinRequired;
        bone.active = !bone.data.skinRequired;
    }
    if (skin) {
        for (size_t b : d.skins[*skin].bones) {
            if (b < bones.size() && bones[b].data.skinRequired) {
                bones[b].sorted = false;
                bones[b].active = true;
            }
        }
    }

    struct Entry {
        int32_t order;
        ConstraintKind kind;
        size_t index;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < ik.size(); ++i) entries.push_back({ik[i].data.order, ConstraintKind::Ik, i});
    for (size_t i = 0; i < transform.size(); ++i)
        entries.push_back({transform[i].data.order, ConstraintKind::Transform, i});
    for (size_t i = 0; i < path.size(); ++i) entries.push_back({path[i].data.order, ConstraintKind::Path, i});
    for (size_t i = 0; i < physics.size(); ++i)
        entries.push_back({physics[i].data.order, ConstraintKind::Physics, i});
    // A stable sort keeps constraints of equal order in the sequence they were added: ik,
    // transform, path, physics, and by index within each kind.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return l.order < r.order; });

    const auto valid_bones = [&](const std::vector<size_t>& list) {
        return std::all_of(list.begin(), list.end(), [&](size_t b) { return b < bones.size(); });
    };
    // The range test comes first because the driver index is used to read bones right after it.
    const auto usable = [&](size_t driver, bool skinRequired, ConstraintKind kind, size_t index) {
        return driver < bones.size() && bones[driver].active &&
               (!skinRequired || constraint_in_skin(kind, index));
    };
    // Needs two passes, since one constrained bone may lie below another. For the list 2, 1 with 2
    // a child of 1, a single pass would mark 2 and then unmark it while resetting the children of
    // 1, and 2 would be computed from its local pose again after the constraint.
    const auto reset_and_mark = [&](const std::vector<size_t>& constrained) {
        for (size_t b : constrained) sort_reset(bones[b].children);
        for (size_t b : constrained) bones[b].sorted = true;
    };

    for (const Entry& e : entries) {
        switch (e.kind) {
        case ConstraintKind::Ik: {
            IkConstraint& c = ik[e.index];
            const auto& list = c.data.bones;
            // Only one- and two-bone chains can be solved; anything else stays inactive.
            c.active = (list.size() == 1 || list.size() == 2) && valid_bones(list) &&
                       usable(c.data.target, c.data.skinRequired, e.kind, e.index);
            if (!c.active) break;
            sort_bone(c.data.target);
            const size_t p = list.front();
            sort_bone(p);
            if (list.size() == 1) {
                // If bone 1 of the chain 0, 1, 2 is constrained and its target is a separate root
                // 3, an empty cache becomes 3, 0, 1, constraint. Bone 2 is placed later, so it
                // follows the solved bone 1.
                updateCache.push_back({e.kind, e.index});
                sort_reset(bones[p].children);
            } else {
                const size_t child = list.back();
                sort_bone(child);
                updateCache.push_back({e.kind, e.index});
                // The child is still marked when the reset reaches it, so the bones below it are
                // unmarked too. Marking it again afterwards keeps its plain local pose from being
                // computed over the solved one.
                sort_reset(bones[p].children);
                bones[child].sorted = true;
            }
            break;
        }
        case ConstraintKind::Transform: {
            TransformConstraint& c = transform[e.index];
            c.active = valid_bones(c.data.bones) && usable(c.data.target, c.data.skinRequired, e.kind, e.index);
            if (!c.active) break;
            sort_bone(c.data.target);
            for (size_t b : c.data.bones) {
                // sort_bone(b) does nothing if b is already sorted, even when an earlier
                // constraint has unmarked its parent, so the parent is placed on its own.
                if (c.data.local && bones[b].parent) sort_bone(*bones[b].parent);
                sort_bone(b);
            }
            updateCache.push_back({e.kind, e.index});
            reset_and_mark(c.data.bones);
            break;
        }
        case ConstraintKind::Path: {
            PathConstraint& c = path[e.index];
            const size_t slot = c.data.target;
            // A missing slot yields bones.size(), an index that usable rejects.
            const size_t slotBone = slot < slots.size() ? slots[slot].data.bone : bones.size();
            c.active = valid_bones(c.data.bones) && usable(slotBone, c.data.skinRequired, e.kind, e.index);
            if (!c.active) break;
            // The path attachments of all skins are visited, not just the current one, so the
            // bones they follow are placed before the constraint whichever of them the slot shows
            // later.
            const auto visit_skin = [&](size_t s) {
                for (const auto& [key, attachment] : d.skins[s].sorted_entries())
                    if (key.slot == slot) sort_path_attachment_bones(*attachment, slotBone);
            };
            if (skin) visit_skin(*skin);
            if (d.defaultSkin && *d.defaultSkin < d.skins.size() && d.defaultSkin != skin) visit_skin(*d.defaultSkin);
            for (size_t s = 0; s < d.skins.size(); ++s)
                if (s != skin && s != d.defaultSkin) visit_skin(s);
            // The attachment on show may come from outside the skins, so it is visited as well.
            if (slots[slot].attachment) sort_path_attachment_bones(*slots[slot].attachment, slotBone);
            for (size_t b : c.data.bones) sort_bone(b);
            updateCache.push_back({e.kind, e.index});
            reset_and_mark(c.data.bones);
            break;
        }
        case ConstraintKind::Physics: {
            PhysicsConstraint& c = physics[e.index];
            c.active = usable(c.data.bone, c.data.skinRequired, e.kind, e.index);
            if (!c.active) break;
            sort_bone(c.data.bone);
            updateCache.push_back({e.kind, e.index});
            reset_and_mark({c.data.bone});
            break;
        }
        case ConstraintKind::Bone:
            break;
        }
    }

    // Places the bones no constraint asked for and those unmarked since their last placement.
    for (size_t i = 0; i < bones.size(); ++i) sort_bone(i);
}

void Skeleton::update_world_transform(PhysicsMode mode) {
    // Sliders run before the copy below, so that local values they change reach the applied pose
    // in the same update.
    apply_sliders();
    for (Bone& b : bones) {
        b.ax = b.x;
        b.ay = b.y;
        b.arotation = b.rotation;
        b.ascaleX = b.scaleX;
        b.ascaleY = b.scaleY;
        b.ashearX = b.shearX;
        b.ashearY = b.shearY;
    }
    const size_t n = updateCache.size();
    for (size_t k = 0; k < n; ++k) {
        const UpdateCacheEntry e = updateCache[k];
        switch (e.kind) {
        case ConstraintKind::Bone: {
            const Bone& b = bones[e.index];
            // Reads the local pose, not the applied one, so a bone with several entries starts
            // afresh each time, on top of its parent's current world transform.
            Bone::update_world_transform_with(*this, e.index, b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX,
                                              b.shearY);
            break;
        }
        case ConstraintKind::Ik: IkConstraint::update(*this, e.index); break;
        case ConstraintKind::Transform: TransformConstraint::update(*this, e.index); break;
        case ConstraintKind::Path: PathConstraint::update(*this, e.index); break;
        case ConstraintKind::Physics: PhysicsConstraint::update(*this, e.index, mode); break;
        }
    }
}

// Restores the local pose and the live constraint settings, but leaves world transforms as they
// are until the next update_world_transform.
void Skeleton::set_bones_to_setup_pose() {
    for (Bone& b : bones) {
        const BoneData& d = b.data;
        b.x = d.x;
        b.y = d.y;
        b.rotation = d.rotation;
        b.scaleX = d.scaleX;
        b.scaleY = d.scaleY;
        b.shearX = d.shearX;
        b.shearY = d.shearY;
    }
    for (IkConstraint& c : ik) {
        c.bendDirection = c.data.bendDirection;
        c.mix = c.data.mix;
        c.softness = c.data.softness;
        c.compress = c.data.compress;
        c.stretch = c.data.stretch;
    }
    for (TransformConstraint& c : transform) {
        c.mixRotate = c.data.mixRotate;
        c.mixX = c.data.mixX;
        c.mixY = c.data.mixY;
        c.mixScaleX = c.data.mixScaleX;
        c.mixScaleY = c.data.mixScaleY;
        c.mixShearY = c.data.mixShearY;
    }
    for (PathConstraint& c : path) {
        c.position = c.data.position;
        c.spacing = c.data.spacing;
        c.mixRotate = c.data.mixRotate;
        c.mixX = c.data.mixX;
        c.mixY = c.data.mixY;
    }
    for (PhysicsConstraint& c : physics) {
        c.inertia = c.data.inertia;
        c.strength = c.data.strength;
        c.damping = c.data.damping;
        c.massInverse = c.data.massInverse;
        c.wind = c.data.wind;
        c.gravity = c.data.gravity;
        c.mix = c.data.mix;
    }
    // Only the mix is restored; the slider's value stays as set.
    for (Slider& s : sliders) s.mix = s.data.mix;
}

void Skeleton::set_slots_to_setup_pose() {
    std::iota(drawOrder.begin(), drawOrder.end(), size_t{0});
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        slot.color = slot.data.color;
        slot.dark = slot.data.dark;
        slot.sequenceIndex = -1;
        slot.deform.clear();
        // A name found in neither the current nor the default skin gives null, which empties the
        // slot.
        Slot::set_attachment(slot, slot.data.attachment ? get_attachment(i, *slot.data.attachment) : nullptr);
    }
}

Bounds Skeleton::bounds() const {
    constexpr float big = 3.4028235e38f;
    // The box starts inside out so that the first point sets all four sides. If no slot shows a
    // region or mesh it is returned that way, with minX above maxX, and a caller has to test for
    // it.
    Bounds box{big, big, -big, -big};
    const auto widen = [&](float px, float py) {
        if (px < box.minX) box.minX = px;
        if (py < box.minY) box.minY = py;
        if (px > box.maxX) box.maxX = px;
        if (py > box.maxY) box.maxY = py;
    };
    for (size_t slotIndex : drawOrder) {
        const Slot& slot = slots[slotIndex];
        if (!slot.attachment) continue;
        if (const auto* region = slot.attachment->get<RegionAttachment>()) {
            const Bone* bone = slot_bone(slotIndex);
            if (!bone) continue;
            for (int i = 0; i < 8; i += 2) {
                const float ox = region->offsets[i], oy = region->offsets[i + 1];
                // A corner offset of (10, 0) on a bone with a = 0, c = 1 and origin (5, 5) lands
                // at (5, 15).
                widen(bone->a * ox + bone->b * oy + bone->worldX, bone->c * ox + bone->d * oy + bone->worldY);
            }
        } else if (const auto* mesh = slot.attachment->get<MeshAttachment>()) {
            const size_t n = mesh->world_length();
            // The buffer is a member reused between calls to save allocations, so although this
            // method is const, two threads must not run it on the same skeleton at once.
            scratch_.assign(n, 0.0f);
            compute_world_vertices(*mesh, *this, slotIndex, 0, n, scratch_, 0, 2);
            for (size_t i = 0; i + 1 < n; i += 2) widen(scratch_[i], scratch_[i + 1]);
        }
    }
    return box;
}

std::shared_ptr<const Attachment> Skeleton::get_attachment(size_t slot, std::string_view name) const {
    if (skin) {
        if (auto a = data->skins[*skin].get_attachment(slot, name)) return a;
    }
    const auto& def = data->defaultSkin;
    // The default skin is skipped when it is also the current one, as that lookup has just failed.
    if (def && *def < data->skins.size() && def != skin) return data->skins[*def].get_attachment(slot, name);
    return nullptr;
}

std::vector<std::string> Skeleton::attachment_names(size_t slot) const {
    std::vector<std::string> names;
    const auto collect = [&](const Skin& s) {
        for (const auto& [key, attachment] : s.sorted_entries())
            if (key.slot == slot && std::find(names.begin(), names.end(), key.name) == names.end())
                names.push_back(key.name);
    };
    // Names of the current skin come first. If it is also the default skin, the second pass adds
    // nothing, because known names are skipped.
    if (skin) collect(data->skins[*skin]);
    if (data->defaultSkin && *data->defaultSkin < data->skins.size()) collect(data->skins[*data->defaultSkin]);
    return names;
}

void Skeleton::set_skin(std::optional<size_t> next) {
    // An index out of range leaves the skeleton unchanged.
    if (next && *next >= data->skins.size()) return;
    if (next == skin) return;
    if (!next) {
        // The slots keep what they show; only the active bones and constraints are worked out
        // anew.
        skin.reset();
        update_cache();
        return;
    }
    const Skin& n = data->skins[*next];
    if (skin) {
        // Swaps a shown attachment for the one of the same slot and name in the new skin. Where
        // the new skin has none, the old attachment stays.
        for (const auto& [key, attachment] : data->skins[*skin].sorted_entries()) {
            if (key.slot >= slots.size()) continue;
            Slot& slot = slots[key.slot];
            if (slot.attachment && slot.attachment->name() == key.name)
                if (auto replacement = n.get_attachment(key.slot, key.name))
                    Slot::set_attachment(slot, std::move(replacement));
        }
    } else {
        // With no skin to switch from, slots take their setup attachment where the new skin has it
        // and otherwise keep what they show.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].data.attachment)
                if (auto a = n.get_attachment(i, *slots[i].data.attachment)) Slot::set_attachment(slots[i], std::move(a));
    }
    // Assigned after the loops, which still need the old skin, and before update_cache, which
    // reads the new one.
    skin = next;
    update_cache();
}

void Slot::set_attachment(Slot& slot, std::shared_ptr<const Attachment> next) {
    if (slot.attachment) {
        if (!next)
            slot.deform.clear();
        else if (next != slot.attachment && Attachment::deform_key(*slot.attachment) != Attachment::deform_key(*next))
            slot.deform.clear();
    } else if (next) {
        // An empty slot has no deform key to compare, so leftover offsets are dropped.
        slot.deform.clear();
    }
    // Comes last because the tests above compare the old attachment with the next one.
    slot.attachment = std::move(next);
}

}  // namespace rw
