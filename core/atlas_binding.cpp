#include "core/atlas_binding.h"

#include <string>
#include <unordered_map>

namespace rw {

namespace {
std::optional<AtlasRegion> copy_of(const AtlasRegion* r) { return r ? std::optional<AtlasRegion>(*r) : std::nullopt; }
}  // namespace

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
    if (regions.empty() || sequence.regions.empty()) {
        for (auto& region : sequence.regions) region.reset();
        return;
    }
    resolve_sequence_regions(sequence, path, RegionIndex(regions));
}

void bind_atlas_regions(SkeletonData& data, std::span<const AtlasRegion> regions) {
    const RegionIndex last(regions, RegionIndex::Duplicates::LastWins);
    const RegionIndex first(regions);
    const auto bind = [&](auto& a) {
        a.region = copy_of(last.find(a.path));
        if (a.sequence) {
            resolve_sequence_regions(*a.sequence, a.path, first);
            if (auto frame = a.sequence->setup_frame(); frame && a.sequence->regions[*frame])
                a.region = a.sequence->regions[*frame];
        }
    };
    for (Skin& skin : data.skins) {
        for (auto& [key, shared] : skin.attachments) {
            if (shared->kind() != AttachmentKind::Region && shared->kind() != AttachmentKind::Mesh) continue;
            Attachment copy = *shared;
            if (auto* region = copy.get<RegionAttachment>()) {
                bind(*region);
                RegionAttachment::update_region(*region);
            } else if (auto* mesh = copy.get<MeshAttachment>()) {
                bind(*mesh);
                MeshAttachment::update_uvs(*mesh);
            }
            shared = std::make_shared<const Attachment>(std::move(copy));
        }
    }
}

void refresh_sequence_regions(Attachment& attachment, const std::vector<AtlasRegion>* regions) {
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
