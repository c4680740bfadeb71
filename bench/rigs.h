/*
 * Generates the skeletons in code, with the same result on each call. The constraint rig starts as
 * a copy of the pose rig and adds constraints, so a change to the bones or meshes affects both.
 * Each constraint drives bones that no other constraint drives, because the kinds use different
 * chains or different places in a chain.
 */
#pragma once
// Generated rigs shared by the benchmarks.
#include <memory>
#include <string>

#include "core/skeleton.h"

namespace rw::bench {

constexpr size_t kBones = 300, kChain = 10, kMeshes = 100, kMeshVertices = 20;

// Also called by the arithmetic baseline to count its work, so the rig and the baseline share one
// pattern. Bones 4, 12 and 20 all get NoRotationOrReflection.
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
        // Bones 1, 11, 21 and so on start a chain at the root. Bone 0 takes one of the 300, so the
        // last chain, 291 to 299, has nine bones.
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
            // The bones never coincide: they lie 4m + 1 apart, an odd number, and the bone count
            // is even.
            const uint32_t b0 = uint32_t((m * 3 + v) % kBones), b1 = uint32_t((m * 7 + v + 1) % kBones);
            // An influence count and two bone indices per vertex, matched by two x, y, weight
            // triples whose weights are 0.5 each.
            mesh.bones->insert(mesh.bones->end(), {2, b0, b1});
            mesh.vertices.insert(mesh.vertices.end(), {float(v), 1, 0.5f, 2, float(v), 0.5f});
        }
        mesh.worldVerticesLength = kMeshVertices * 2;
        d.skins[0].set_attachment(m, "mesh", Attachment{mesh});
    }
    return d;
}

// The pose rig with 20 IK, 10 transform, 5 path and 20 physics constraints spread over its chains.
inline SkeletonData constraint_rig() {
    SkeletonData d = pose_rig();
    // Chain 29 with k = 8 gives 1 + 290 + 8 = 299, the last bone; k = 9 would run past the end.
    const auto chain_bone = [](size_t chain, size_t k) { return 1 + chain * kChain + k; };  // k in 0..9, 0..8 in the last chain
    for (size_t i = 0; i < 20; ++i) {
        IkConstraintData c;
        c.name = "ik" + std::to_string(i);
        // Even constraints drive a parent and its child, odd ones a single bone.
        if (i % 2 == 0)
            c.bones = {chain_bone(i, 0), chain_bone(i, 1)};
        else
            c.bones = {chain_bone(i, 2)};
        // Ten targets serve twenty constraints, so i and i + 10 share one.
        c.target = chain_bone(20 + i % 10, 8);  // the last chain is one bone short
        c.bendDirection = i % 4 < 2 ? 1 : -1;
        c.softness = i % 3 == 0 ? 2.0f : 0.0f;
        c.stretch = i % 5 == 0;
        c.mix = 0.8f;
        d.ik.push_back(c);
    }
    for (size_t i = 0; i < 10; ++i) {
        TransformConstraintData c;
        c.name = "transform" + std::to_string(i);
        c.bones = {chain_bone(20 + i, 4), chain_bone(20 + i, 5)};
        // The target sits five chains away, never in the constraint's own chain: i = 0 drives
        // chain 20 and follows bone 253 in chain 25.
        c.target = chain_bone((i + 5) % 10 + 20, 2);
        // Together with the next line this runs through all four combinations of local and
        // relative.
        c.local = i % 2 == 1;
        c.relative = i % 4 >= 2;
        c.mixRotate = c.mixX = c.mixY = c.mixScaleX = c.mixScaleY = c.mixShearY = 0.5f;
        c.rotation = 10;
        if (i >= 8) c.mappings.push_back(TransformMapping{0, 90, 0, 20, TransformProperty::Rotate, TransformProperty::X});
        d.transform.push_back(c);
    }
    for (size_t i = 0; i < 5; ++i) {
        SlotData slot;
        slot.name = "path" + std::to_string(i);
        slot.bone = 0;
        slot.attachment = "path";
        // Taken before the push, so it is the index the new slot gets, 100 for the first path.
        const size_t slotIndex = d.slots.size();
        d.slots.push_back(slot);
        PathAttachment path;
        path.name = "path";
        for (size_t k = 0; k < 4; ++k) {
            const float x = float(k) * 40, y = float((k + i) % 2) * 30;
            // Three points per knot: the knot with a handle on either side, 24 floats for four
            // knots.
            path.vertices.insert(path.vertices.end(), {x - 10, y - 5, x, y, x + 10, y + 5});
        }
        path.worldVerticesLength = path.vertices.size();
        path.closed = i == 4;
        path.constantSpeed = i % 2 == 0;
        path.lengths = {45, 90, 135, 180};
        d.skins[0].set_attachment(slotIndex, "path", Attachment{path});
        PathConstraintData c = PathConstraintData::make(
            "path" + std::to_string(i), {chain_bone(10 + i, 5), chain_bone(10 + i, 6), chain_bone(10 + i, 7)},
            slotIndex);
        c.spacingMode = static_cast<SpacingMode>(i % 4);
        c.rotateMode = static_cast<RotateMode>(i % 3);
        c.position = 0.1f;
        // These two modes get a fraction, the others a length.
        c.spacing = c.spacingMode == SpacingMode::Percent || c.spacingMode == SpacingMode::Proportional ? 0.2f : 5;
        d.path.push_back(c);
    }
    for (size_t i = 0; i < 20; ++i) {
        PhysicsConstraintData c;
        c.name = "physics" + std::to_string(i);
        // The ninth bone of chains 0 to 19, below the bones that IK moves in the same chain.
        c.bone = chain_bone(i, 8);
        c.x = c.y = 0.5f;
        c.rotate = 1;
        c.scaleX = i % 2 == 0 ? 0.5f : 0.0f;
        c.shearX = i % 3 == 0 ? 0.3f : 0.0f;
        c.gravity = 2;
        c.wind = 1;
        c.damping = 0.9f;
        d.physics.push_back(c);
    }
    return d;
}

}  // namespace rw::bench
