#include "core/atlas_binding.h"

#include <string>
#include <unordered_map>

namespace rw {

namespace {
const AtlasRegion* first_region(std::span<const AtlasRegion> regions, std::string_view name) {
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

std::optional<AtlasRegion> copy_of(const AtlasRegion* r) { return r ? std::optional<AtlasRegion>(*r) : std::nullopt; }
}  // namespace

void Sequence::resolve_regions(Sequence& sequence, std::string_view path, std::span<const AtlasRegion> regions) {
    for (size_t i = 0; i < sequence.regions.size(); ++i)
        sequence.regions[i] = copy_of(first_region(regions, sequence.frame_name(path, i)));
}

void bind_atlas_regions(SkeletonData& data, std::span<const AtlasRegion> regions) {
    std::unordered_map<std::string_view, const AtlasRegion*> byName;
    for (const AtlasRegion& r : regions) byName[r.name] = &r;
    const auto lookup = [&](const std::string& path) {
        auto it = byName.find(path);
        return it == byName.end() ? nullptr : it->second;
    };
    const auto bind = [&](auto& a) {
        a.region = copy_of(lookup(a.path));
        if (a.sequence) {
            Sequence::resolve_regions(*a.sequence, a.path, regions);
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
