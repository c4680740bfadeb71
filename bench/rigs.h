#pragma once
// Generated rigs shared by the benchmarks.
#include <memory>
#include <string>

#include "core/skeleton.h"

namespace rw::bench {

constexpr size_t kBones = 300, kChain = 10, kMeshes = 100, kMeshVertices = 20;

inline Inherit inherit_for(size_t i) {
    constexpr Inherit mix[] = {Inherit::Normal, Inherit::Normal, Inherit::Normal, Inherit::OnlyTranslation,
                               Inherit::NoRotationOrReflection, Inherit::NoScale, Inherit::NoScaleOrReflection,
                               Inherit::Normal};
    return mix[i % 8];
}

// 30 chains of 10 bones under one root, mixed inherit modes, and 100 weighted meshes on two bones each.
inline SkeletonData pose_rig() {
    SkeletonData d;
    d.name = "bench";
    for (size_t i = 0; i < kBones; ++i) {
        BoneData b;
        b.name = "b" + std::to_string(i);
        if (i > 0) b.parent = (i - 1) % kChain == 0 ? 0 : i - 1;
        b.x = 10;
        b.rotation = float(i % 17) * 3;
        b.scaleX = 1 + float(i % 3) * 0.1f;
        b.shearY = float(i % 5);
        b.inherit = i == 0 ? Inherit::Normal : inherit_for(i);
        b.length = 10;
        d.bones.push_back(b);
    }
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    for (size_t m = 0; m < kMeshes; ++m) {
        SlotData s;
        s.name = "s" + std::to_string(m);
        s.bone = m % kBones;
        s.attachment = "mesh";
        d.slots.push_back(s);
        MeshAttachment mesh;
        mesh.name = mesh.path = "mesh";
        mesh.bones = std::vector<uint32_t>{};
        for (size_t v = 0; v < kMeshVertices; ++v) {
            const uint32_t b0 = uint32_t((m * 3 + v) % kBones), b1 = uint32_t((m * 7 + v + 1) % kBones);
            mesh.bones->insert(mesh.bones->end(), {2, b0, b1});
            mesh.vertices.insert(mesh.vertices.end(), {float(v), 1, 0.5f, 2, float(v), 0.5f});
        }
        mesh.worldVerticesLength = kMeshVertices * 2;
        d.skins[0].set_attachment(m, "mesh", Attachment{mesh});
    }
    return d;
}

}  // namespace rw::bench
