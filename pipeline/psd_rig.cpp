/*
 * Turns an imported layered document into rig data: bones for the groups first, then skins, then
 * slots with their attachments. The order matters, since later steps look up indices in maps that
 * earlier steps fill. Those maps are keyed by the import's own names, so a bone or slot renamed to
 * avoid a clash in the skeleton is still found. Positions arrive in document space and become
 * local by subtracting the offset of the bone chain above them.
 */
#include "pipeline/psd_rig.h"

#include <map>

#include "core/attachment.h"
#include "core/unique_name.h"

namespace rw {

namespace {

// Sum of the local positions of a bone and all its ancestors; rotation and scale are left out.
std::pair<float, float> chain_offset(const SkeletonData& doc, size_t bone) {
    float x = 0, y = 0;
    std::optional<size_t> b = bone;
    // The guard ends the walk when parent links form a loop; a parent index outside the bone list
    // ends it as well.
    for (size_t guard = 0; b && *b < doc.bones.size() && guard <= doc.bones.size(); ++guard) {
        x += doc.bones[*b].x;
        y += doc.bones[*b].y;
        b = doc.bones[*b].parent;
    }
    return {x, y};
}

}  // namespace

size_t apply_psd_layers(SkeletonData& doc, const PsdImport& import, size_t parent, const Atlas* atlas, size_t skin) {
    UniqueNames bone_names("_"), slot_names;
    for (const BoneData& b : doc.bones) bone_names.insert(b.name);
    for (const SlotData& s : doc.slots) slot_names.insert(s.name);
    std::map<std::string, size_t> group_bones;
    for (const PsdGroup& group : import.groups) {
        size_t bone_parent = parent;
        // A parent group is found only if it came earlier in the list; otherwise the bone hangs
        // directly under `parent`.
        if (group.parent)
            if (auto it = group_bones.find(*group.parent); it != group_bones.end()) bone_parent = it->second;
        std::string name = bone_names.take(group.name);
        const auto [ox, oy] = chain_offset(doc, bone_parent);
        BoneData bone;
        bone.parent = bone_parent;
        bone.name = name;
        bone.color = Color{0.61f, 0.61f, 0.61f, 1.0f};
        bone.length = 40;
        // With a parent chain summing to (10, 20), a group at (50, 5) gets the local position (40,
        // -15).
        bone.x = group.x - ox;
        bone.y = group.y - oy;
        group_bones[group.name] = doc.bones.size();
        doc.bones.push_back(std::move(bone));
    }

    std::map<std::string, size_t> skins;
    for (const std::string& name : import.skins) {
        auto found = doc.find_skin(name);
        if (!found) {
            found = doc.skins.size();
            doc.skins.emplace_back(name);
        }
        skins[name] = *found;
    }
    // Skin 0 may not exist either, so the index is checked again before an attachment is stored.
    const size_t fallback = skin < doc.skins.size() ? skin : 0;

    std::map<std::string, size_t> slots;
    size_t count = 0;
    for (const PsdLayer& layer : import.layers) {
        size_t slot;
        if (auto it = slots.find(layer.slot_name); it != slots.end()) {
            slot = it->second;
        } else {
            // The first layer naming a slot fixes its folder and bone; later layers of that slot
            // only add attachments.
            SlotData data;
            data.name = slot_names.take(layer.slot_name);
            data.folder = layer.folder;
            data.bone = parent;
            if (layer.bone)
                if (auto b = group_bones.find(*layer.bone); b != group_bones.end()) data.bone = b->second;
            data.color = Color{1, 1, 1, 1};
            slot = doc.slots.size();
            slots[layer.slot_name] = slot;
            doc.slots.push_back(std::move(data));
        }

        // Measured from the slot's bone, not the layer's, so a layer that joined a slot on another
        // bone still lands in place.
        const auto [ox, oy] = chain_offset(doc, doc.slots[slot].bone);
        RegionAttachment region;
        region.name = layer.attachment_name;
        region.path = layer.image_name;
        region.color = Color{1, 1, 1, 1};
        region.x = layer.x - ox;
        region.y = layer.y - oy;
        region.width = float(layer.width);
        region.height = float(layer.height);
        if (atlas)
            if (const AtlasRegion* r = atlas->find_region(layer.image_name)) region.region = *r;
        RegionAttachment::update_region(region);

        size_t target = fallback;
        if (layer.skin)
            if (auto s = skins.find(*layer.skin); s != skins.end()) target = s->second;
        if (target < doc.skins.size()) {
            doc.skins[target].set_attachment(slot, layer.attachment_name, Attachment{std::move(region)});
            ++count;
        }
        // The first visible layer of a slot becomes its setup attachment; a new slot with only
        // hidden layers shows nothing.
        if (layer.visible && !doc.slots[slot].attachment) doc.slots[slot].attachment = layer.attachment_name;
    }
    return count;
}

}  // namespace rw
