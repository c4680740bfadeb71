#pragma once
// A large generated skeleton for the format benchmarks: its JSON text is about 8 MB.
#include <string>

#include "core/skeleton_data.h"

namespace rw::bench {

constexpr size_t kDocBones = 400, kDocSlots = 200, kDocSkins = 3, kDocMeshVertices = 48;

// 400 bones in chains, 200 slots, 3 skins with a weighted mesh, a region and a linked mesh per slot,
// constraints of every kind, events and sliders. Numbers have up to four decimals, as saved files do.
inline SkeletonData large_document() {
    SkeletonData d;
    d.name = "large";
    d.fps = 30;
    for (size_t i = 0; i < kDocBones; ++i) {
        BoneData b;
        b.name = "bone" + std::to_string(i);
        if (i > 0) b.parent = i % 8 == 1 ? 0 : i - 1;
        b.length = 10 + float(i % 7);
        b.x = float(i % 13) * 1.25f;
        b.y = float(i % 5) * -0.5f;
        b.rotation = float(i % 36) * 10.1f;
        b.scaleX = 1 + float(i % 3) * 0.25f;
        d.bones.push_back(b);
    }
    for (size_t s = 0; s < kDocSlots; ++s) {
        SlotData slot;
        slot.name = "slot" + std::to_string(s);
        slot.bone = (s * 2 + 1) % kDocBones;
        slot.attachment = "mesh";
        if (s % 4 == 0) slot.color = Color{1, 0.5f, 0.25f, 1};
        d.slots.push_back(slot);
    }
    for (size_t i = 0; i < 20; ++i) {
        IkConstraintData ik;
        ik.name = "ik" + std::to_string(i);
        ik.bones = {i * 8 + 2, i * 8 + 3};
        ik.target = i * 8 + 5;
        ik.mix = 0.75f;
        d.ik.push_back(ik);
        TransformConstraintData t;
        t.name = "transform" + std::to_string(i);
        t.bones = {i * 8 + 4};
        t.target = i * 8 + 6;
        t.mixX = 0.5f;
        t.mappings.push_back(TransformMapping{0, 10, 0, 45, TransformProperty::X, TransformProperty::Rotate, true});
        d.transform.push_back(t);
        PhysicsConstraintData p;
        p.name = "physics" + std::to_string(i);
        p.bone = i * 8 + 7;
        p.rotate = 1;
        d.physics.push_back(p);
    }
    for (size_t k = 0; k < kDocSkins; ++k) {
        Skin skin(k == 0 ? "default" : "skin" + std::to_string(k));
        for (size_t s = 0; s < kDocSlots; ++s) {
            MeshAttachment mesh;
            mesh.name = mesh.path = "mesh";
            mesh.bones = std::vector<uint32_t>{};
            for (size_t v = 0; v < kDocMeshVertices; ++v) {
                const uint32_t b0 = uint32_t((s * 3 + v) % kDocBones), b1 = uint32_t((s * 7 + v + 1) % kDocBones);
                mesh.bones->insert(mesh.bones->end(), {2, b0, b1});
                mesh.vertices.insert(mesh.vertices.end(),
                                     {float(v) * 1.5f, 12.25f, 0.625f, -3.5f, float(v) * 0.75f, 0.375f});
                mesh.regionUVs.insert(mesh.regionUVs.end(), {float(v) / kDocMeshVertices, float(v % 4) * 0.25f});
            }
            for (size_t t = 0; t + 2 < kDocMeshVertices; ++t)
                mesh.triangles.insert(mesh.triangles.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
            mesh.uvs = mesh.regionUVs;
            mesh.hull = kDocMeshVertices;
            mesh.worldVerticesLength = kDocMeshVertices * 2;
            mesh.width = mesh.height = 64;
            auto shared = std::make_shared<const Attachment>(Attachment{mesh});
            skin.set_attachment(s, "mesh", shared);

            MeshAttachment linked;
            linked.name = linked.path = "linked";
            MeshAttachment::copy_from_parent(linked, shared);
            skin.set_attachment(s, "linked", Attachment{linked});

            RegionAttachment region;
            region.name = region.path = "region" + std::to_string(s);
            region.width = 32.5f;
            region.height = 48;
            region.rotation = float(s % 90);
            RegionAttachment::update_region(region);
            skin.set_attachment(s, "region", Attachment{region});
        }
        d.skins.push_back(std::move(skin));
    }
    d.defaultSkin = 0;
    for (size_t i = 0; i < 50; ++i) {
        EventData e;
        e.name = "event" + std::to_string(i);
        e.int_ = int32_t(i);
        e.audio = "sounds/" + e.name + ".wav";
        d.events.push_back(e);
        SliderData s = SliderData::make("slider" + std::to_string(i), "animation" + std::to_string(i));
        s.bone = i;
        d.sliders.push_back(s);
    }
    return d;
}

}  // namespace rw::bench
