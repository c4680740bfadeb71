/*
 * Gives attachments their atlas regions by looking up names in a region list, then recomputes the
 * geometry that depends on them. Binding a whole skeleton copies each region and mesh attachment,
 * binds the copy and puts it into the skins, since the shared originals are const. Refreshing a
 * single attachment works in place and looks up only its sequence frames.
 */
#include "core/atlas_binding.h"

#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rw {

namespace {
std::optional<AtlasRegion> copy_of(const AtlasRegion* r) { return r ? std::optional<AtlasRegion>(*r) : std::nullopt; }
}  // namespace

// Keys view the regions' own name strings and values point into the list, so the list must outlive
// the index and stay unmoved. If entries 0 and 2 share a name, FirstWins finds 0 and LastWins
// finds 2.
RegionIndex::RegionIndex(std::span<const AtlasRegion> regions, Duplicates duplicates) {
    byName_.reserve(regions.size());
    for (const AtlasRegion& r : regions) {
        if (duplicates == Duplicates::LastWins) byName_[r.name] = &r;
        else byName_.try_emplace(r.name, &r);
    }
}

const AtlasRegion* RegionIndex::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void resolve_sequence_regions(Sequence& sequence, std::string_view path, const RegionIndex& regions) {
    for (size_t i = 0; i < sequence.regions.size(); ++i)
        sequence.regions[i] = copy_of(regions.find(sequence.frame_name(path, i)));
}

void Sequence::resolve_regions(Sequence& sequence, std::string_view path, std::span<const AtlasRegion> regions) {
    // With nothing to look up, old frame regions are cleared without building an index.
    if (regions.empty() || sequence.regions.empty()) {
        for (auto& region : sequence.regions) region.reset();
        return;
    }
    resolve_sequence_regions(sequence, path, RegionIndex(regions));
}

void bind_atlas_regions(SkeletonData& data, std::span<const AtlasRegion> regions) {
    // Two indexes are needed because an attachment's own path takes the last duplicate, while its
    // sequence frames take the first.
    const RegionIndex last(regions, RegionIndex::Duplicates::LastWins);
    const RegionIndex first(regions);
    const auto bind = [&](auto& a) {
        a.region = copy_of(last.find(a.path));
        if (a.sequence) {
            resolve_sequence_regions(*a.sequence, a.path, first);
            // The setup frame's region replaces the one found by path, but only if that frame was
            // found; otherwise the path's region stays.
            if (auto frame = a.sequence->setup_frame(); frame && a.sequence->regions[*frame])
                a.region = a.sequence->regions[*frame];
        }
    };
    // Linked meshes hold their parent by pointer, so every parent is rebound first and its children are
    // pointed at the rebound one; an attachment shared by several skins stays shared. Iterative, since
    // chains of linked meshes may be long.
    std::unordered_map<const Attachment*, std::shared_ptr<const Attachment>> rebound;
    std::vector<std::shared_ptr<const Attachment>> originals;  // keeps the old addresses unique meanwhile
    const auto rebind_one = [&](const std::shared_ptr<const Attachment>& shared) -> std::shared_ptr<const Attachment> {
        if (shared->kind() != AttachmentKind::Region && shared->kind() != AttachmentKind::Mesh) return shared;
        Attachment copy = *shared;
        if (auto* region = copy.get<RegionAttachment>()) {
            bind(*region);
            RegionAttachment::update_region(*region);
        } else if (auto* mesh = copy.get<MeshAttachment>()) {
            // Parents are rebound before children, so the lookup finds the new parent.
            if (mesh->parent)
                if (auto it = rebound.find(mesh->parent.get()); it != rebound.end()) mesh->parent = it->second;
            bind(*mesh);
            MeshAttachment::update_uvs(*mesh);
        }
        return std::make_shared<const Attachment>(std::move(copy));
    };
    std::vector<const std::shared_ptr<const Attachment>*> chain;
    for (Skin& skin : data.skins) {
        for (auto& [key, shared] : skin.attachments) {
            if (!shared) continue;
            chain.clear();
            // Walks from the attachment up its parents, stopping at one already rebound. For C
            // with parent B and grandparent A it collects C, B, A, and the reverse loop below
            // rebinds A, B, C.
            for (const std::shared_ptr<const Attachment>* a = &shared; *a && !rebound.contains(a->get());) {
                chain.push_back(a);
                const auto* mesh = (*a)->get<MeshAttachment>();
                if (!mesh || !mesh->parent) break;
                a = &mesh->parent;
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                originals.push_back(**it);
                rebound.emplace((*it)->get(), rebind_one(**it));
            }
            // The entry exists by now: either the walk just added it or an earlier attachment did.
            shared = rebound.at(shared.get());
        }
    }
}

void refresh_sequence_regions(Attachment& attachment, const std::vector<AtlasRegion>* regions) {
    // A null list leaves everything untouched, whereas an empty one clears the sequence's frame
    // regions.
    if (!regions) return;
    if (auto* region = attachment.get<RegionAttachment>()) {
        if (region->sequence) Sequence::resolve_regions(*region->sequence, region->path, *regions);
        RegionAttachment::update_region(*region);
    } else if (auto* mesh = attachment.get<MeshAttachment>()) {
        if (mesh->sequence) Sequence::resolve_regions(*mesh->sequence, mesh->path, *regions);
        MeshAttachment::update_uvs(*mesh);
    }
}

}  // namespace rw
