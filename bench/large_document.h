/*
 * Builds one big skeleton in memory, with the same content on each call because every value comes
 * from index arithmetic. Bones and slots come first, then constraints, skins, events and sliders,
 * and the animations last, because their timelines take indices modulo the sizes of those lists
 * and look up meshes in the first skin. Sliders refer to animations by name and can therefore be
 * added before them.
 */
#pragma once
// A large generated skeleton for the format benchmarks.
#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

#include "core/skeleton_data.h"

namespace rw::bench {

// The builders below also use literal counts and offsets that assume these sizes, such as the
// timeline ranges that add up to 100 and the 50 sliders that name 50 animations. Change them
// together.
constexpr size_t kDocBones = 400, kDocSlots = 200, kDocSkins = 3, kDocMeshVertices = 48;
constexpr size_t kDocAnimations = 50, kDocTimelines = 100, kDocFrames = 10;

// Frames at tenths of a second with four-decimal values; every third frame eases, every seventh steps.
inline void fill_curves(CurveTimeline& c, size_t seed) {
    // Values run from 0 to 0.95 in steps of 0.05: seed 1, frame 2, channel 0 gives 13 % 20 * 0.05
    // = 0.65.
    for (size_t k = 0; k < kDocFrames; ++k) {
        std::vector<float> values(c.channels);
        std::vector<Curve> curves(c.channels);
        for (size_t ch = 0; ch < c.channels; ++ch) {
            values[ch] = float((seed * 7 + k * 3 + ch) % 20) * 0.05f;
            // Easing is tested first, so frame 0, which matches both tests, eases. Of ten frames
            // 0, 3, 6 and 9 ease and only 7 steps. The handles lie a quarter and three quarters of
            // the way through the 0.1 s gap, the first at the frame's own value.
            if (k % 3 == 0) curves[ch] = Curve::bezier(float(k) * 0.1f + 0.025f, values[ch], float(k) * 0.1f + 0.075f, 0.5f);
            else if (k % 7 == 0) curves[ch] = Curve::stepped();
        }
        c.set_frame(float(k) * 0.1f, values, curves);
    }
}

// One animation of kDocTimelines timelines: bone, slot, attachment, constraint, physics, deform, slider,
// draw-order and event timelines, each on its own target.
inline std::shared_ptr<const Animation> large_animation(const SkeletonData& d, size_t a) {
    // The first 40 timelines cycle through these ten kinds, so each kind appears four times per
    // animation.
    static constexpr TimelineKind boneKinds[] = {
        TimelineKind::Rotate, TimelineKind::Translate, TimelineKind::TranslateX, TimelineKind::TranslateY,
        TimelineKind::Scale,  TimelineKind::ScaleX,    TimelineKind::ScaleY,     TimelineKind::Shear,
        TimelineKind::ShearX, TimelineKind::ShearY};
    static constexpr TimelineKind slotKinds[] = {TimelineKind::Rgba, TimelineKind::Rgb, TimelineKind::Alpha,
                                                 TimelineKind::Rgba2, TimelineKind::Rgb2};
    static constexpr PhysicsProperty properties[] = {PhysicsProperty::Inertia, PhysicsProperty::Strength,
                                                     PhysicsProperty::Damping, PhysicsProperty::Mass,
                                                     PhysicsProperty::Wind};
    std::vector<Timeline> timelines;
    for (size_t i = 0; i < kDocTimelines; ++i) {
        // Differs for each timeline of the document, so the values vary between animations as well
        // as within one.
        const size_t seed = a * kDocTimelines + i;
        // The index alone picks the type: 0-39 and 98-99 bone, 40-59 color, 60-69 attachment,
        // 70-74 IK, 75-79 transform, 80-85 physics, 86 reset, 87-91 deform, 92-95 slider, 96 draw
        // order, 97 events.
        if (i < 40 || i >= 98) {
            // Steps of ten give 40 different bones. The last two land on a + 294 and a + 297,
            // which no step of ten from a reaches, so no bone is used twice in an animation.
            const size_t bone = i < 40 ? (a + i * 10) % kDocBones : (a + i * 3) % kDocBones;
            BoneTimeline t(i < 40 ? boneKinds[i % 10] : TimelineKind::Rotate, bone);
            fill_curves(t.curves, seed);
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 60) {
            // Indices 40 to 59 times ten wrap to 0, 10, ... 190, which is 20 different slots,
            // shifted by a.
            ColorTimeline t(slotKinds[i % 5], (a + i * 10) % kDocSlots);
            fill_curves(t.curves, seed);
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 70) {
            AttachmentTimeline t;
            t.slot = (a + i * 10) % kDocSlots;
            for (size_t k = 0; k < kDocFrames; ++k) {
                t.times.push_back(float(k) * 0.1f);
                t.names.push_back(k % 2 ? std::optional<std::string>("region") : std::optional<std::string>("mesh"));
            }
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 75) {
            IkConstraintTimeline t;
            // The modulo needs a non-empty list; an empty one would divide by zero. The same holds
            // for the transform, physics, slider and event lists below.
            t.constraint = (a + i) % d.ik.size();
            fill_curves(t.curves, seed);
            // One flag entry per curve frame, so the two lists stay the same length.
            for (size_t k = 0; k < kDocFrames; ++k) t.flags.push_back(IkFrame{k % 2 ? 1 : -1, k % 3 == 0, false});
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 80) {
            ConstraintTimeline t(TimelineKind::TransformConstraint, (a + i) % d.transform.size());
            fill_curves(t.curves, seed);
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 86) {
            PhysicsConstraintTimeline t;
            // Timeline 85 keeps the default constraint value instead of naming one, and drives
            // Wind as timeline 84 does on a named constraint.
            if (i < 85) t.constraint = (a + i) % d.physics.size();
            t.property = i < 85 ? properties[i - 80] : PhysicsProperty::Wind;
            fill_curves(t.curves, seed);
            // The values start between 0 and 0.95, so the divisor is never zero and the results
            // lie between about 0.51 and 1.
            if (t.property == PhysicsProperty::Mass)
                for (float& v : t.curves.values) v = 1 / (v + 1);
            timelines.push_back(Timeline{std::move(t)});
        } else if (i == 86) {
            PhysicsResetTimeline t;
            t.constraint = a % d.physics.size();
            t.times = {0.25f, 0.75f};
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 92) {
            DeformTimeline t;
            t.slot = (a * 5 + i) % kDocSlots;
            // Used without a null check, so the first skin must already hold a "mesh" for every
            // slot.
            t.attachment = d.skins[0].get_attachment(t.slot, "mesh");
            // Weighted vertices take three floats per influence, x, y and weight, while a deform
            // key has only x and y. Here 48 vertices * 2 influences * 3 = 288 floats become 192.
            const size_t length = t.attachment->vertex_data()->vertices.size() / 3 * 2;
            for (size_t k = 0; k < 6; ++k) {
                std::vector<float> v(length);
                for (size_t j = 0; j < length; ++j) v[j] = float((k + j) % 7) * 0.25f;
                t.times.push_back(float(k) * 0.2f);
                t.vertices.push_back(std::move(v));
                t.curves.push_back(k % 2 ? Curve::bezier(float(k) * 0.2f + 0.05f, 0.25f, float(k) * 0.2f + 0.15f, 0.75f)
                                         : Curve::linear());
            }
            timelines.push_back(Timeline{std::move(t)});
        } else if (i < 96) {
            SliderTimeline t(i % 2 ? TimelineKind::SliderMix : TimelineKind::Slider, (a + i) % d.sliders.size());
            fill_curves(t.curves, seed);
            timelines.push_back(Timeline{std::move(t)});
        } else if (i == 96) {
            DrawOrderTimeline t;
            for (size_t k = 0; k < 5; ++k) {
                std::vector<size_t> order(kDocSlots);
                std::iota(order.begin(), order.end(), size_t{0});
                // Swapping keeps the list a permutation, each slot exactly once, even if both
                // indices were equal. For a = 0, k = 0, m = 0 it exchanges slots 0 and 100.
                for (size_t m = 0; m < 4; ++m)  // a key moves a few slots, as an animator does
                    std::swap(order[(a + k * 7 + m * 31) % kDocSlots], order[(a * 3 + k + m * 17 + 100) % kDocSlots]);
                t.times.push_back(float(k) * 0.2f);
                // The last key holds no order at all, so the empty case is part of the document
                // too.
                t.orders.push_back(k == 4 ? std::nullopt : std::optional(std::move(order)));
            }
            timelines.push_back(Timeline{std::move(t)});
        } else {
            EventTimeline t;
            for (size_t k = 0; k < kDocFrames; ++k) {
                Event e;
                e.data = (a + k) % d.events.size();
                e.name = d.events[e.data].name;
                // Frames 0, 3, 6 and 9 carry their own number; the others repeat the integer of
                // the event's definition.
                e.int_ = int32_t(k % 3 ? d.events[e.data].int_ : int32_t(k));
                e.float_ = float(k) * 0.5f;
                e.time = float(k) * 0.1f;
                // The time is stored twice, in the event and in the key list, and both must agree.
                t.times.push_back(e.time);
                t.events.push_back(std::move(e));
            }
            timelines.push_back(Timeline{std::move(t)});
        }
    }
    Animation animation("animation" + std::to_string(a), std::move(timelines), 0);
    // The time of the last curve frame, 0.9 s.
    animation.duration = float(kDocFrames - 1) * 0.1f;
    return std::make_shared<const Animation>(std::move(animation));
}

// 400 bones in chains, 200 slots, 3 skins with a weighted mesh, a region and a linked mesh per slot,
// constraints of every kind, events, sliders and kDocAnimations animations of kDocTimelines timelines.
// Numbers have up to four decimals, as saved files do.
inline SkeletonData large_document() {
    SkeletonData d;
    d.name = "large";
    d.fps = 30;
    for (size_t i = 0; i < kDocBones; ++i) {
        BoneData b;
        b.name = "bone" + std::to_string(i);
        // Bones 1, 9, 17 and so on hang from the root and the rest from the bone before, giving
        // chains of eight. A parent's index is always lower than its child's.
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
        // Gives the odd bones 1 to 399, one slot each.
        slot.bone = (s * 2 + 1) % kDocBones;
        slot.attachment = "mesh";
        if (s % 4 == 0) slot.color = Color{1, 0.5f, 0.25f, 1};
        d.slots.push_back(slot);
    }
    // Constraint i works inside chain i, on separate bones: IK moves the second and third, the
    // transform constraint the fourth, physics the seventh. For i = 1 these are bones 10 and 11,
    // 12, and 15.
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
            // The list has to exist before the inserts below dereference it.
            mesh.bones = std::vector<uint32_t>{};
            for (size_t v = 0; v < kDocMeshVertices; ++v) {
                // The two bones always differ: their distance is 4s + 1, which is odd, and the
                // bone count is even.
                const uint32_t b0 = uint32_t((s * 3 + v) % kDocBones), b1 = uint32_t((s * 7 + v + 1) % kDocBones);
                // Each vertex writes its influence count and then the bone indices; the matching
                // x, y, weight triples go to vertices in the same order. The weights 0.625 and
                // 0.375 add up to 1.
                mesh.bones->insert(mesh.bones->end(), {2, b0, b1});
                mesh.vertices.insert(mesh.vertices.end(),
                                     {float(v) * 1.5f, 12.25f, 0.625f, -3.5f, float(v) * 0.75f, 0.375f});
                mesh.regionUVs.insert(mesh.regionUVs.end(), {float(v) / kDocMeshVertices, float(v % 4) * 0.25f});
            }
            // Each triangle shares two vertices with the one before, so 48 vertices give 46
            // triangles.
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
            // Needs the finished mesh, so it comes after all of the mesh's fields are set.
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
        // Slider i names animation i, so there must be at least as many animations as sliders.
        SliderData s = SliderData::make("slider" + std::to_string(i), "animation" + std::to_string(i));
        s.bone = i;
        d.sliders.push_back(s);
    }
    // Must stay last, after all the lists that large_animation reads.
    for (size_t a = 0; a < kDocAnimations; ++a) d.animations.push_back(large_animation(d, a));
    return d;
}

}  // namespace rw::bench
