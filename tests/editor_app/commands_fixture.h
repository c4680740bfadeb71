/*
 * Builds skeleton documents for the editor tests and offers ways to judge a document after a
 * command or a save. The small makers at the top produce single bones, slots, attachments and
 * timelines; rich_document assembles them, and linked_skins_document extends that result.
 * validate_indices looks at a document's references and names, document_summary reduces it to
 * sorted text, and json_round_trip combines writing, reading and summaries. References between
 * records are list positions, so the order in which the builders add things is part of the data.
 */
#pragma once
// A document that holds every kind of index reference, and a check of every index of a document.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/skeleton_data.h"
#include "format/json.h"

namespace rw::test {

// The parent is an index into the bone list and must be lower than the bone's own, which
// validate_indices checks; no parent means a root.
inline BoneData make_bone(std::string name, std::optional<size_t> parent, float x = 0, float y = 0, float rotation = 0,
                          float length = 10) {
    BoneData b;
    b.name = std::move(name);
    b.parent = parent;
    b.x = x;
    b.y = y;
    b.rotation = rotation;
    b.length = length;
    return b;
}

inline SlotData make_slot(std::string name, size_t bone, std::optional<std::string> attachment = std::nullopt,
                          std::optional<std::string> folder = std::nullopt) {
    SlotData s;
    s.name = std::move(name);
    s.bone = bone;
    s.attachment = std::move(attachment);
    s.folder = std::move(folder);
    return s;
}

inline Attachment make_region(std::string name, float x = 0, float y = 0, float rotation = 0) {
    RegionAttachment r;
    // The name is copied here because the next line moves it away; swapping the two would leave
    // the region without a name.
    r.name = name;
    r.path = std::move(name);
    r.x = x;
    r.y = y;
    r.rotation = rotation;
    r.width = 20;
    r.height = 10;
    // Comes last, as it works from the size and pose set above.
    RegionAttachment::update_region(r);
    return Attachment{std::move(r)};
}

// A quad mesh: unweighted with its four corners, or weighted with per vertex the listed bones.
inline Attachment make_mesh(std::string name, const std::vector<std::vector<size_t>>& weightedBones = {}) {
    MeshAttachment m;
    m.name = name;
    m.path = name;
    m.regionUVs = {0, 0, 1, 0, 1, 1, 0, 1};
    m.uvs = m.regionUVs;
    m.triangles = {0, 1, 2, 0, 2, 3};
    // The hull and the world length count floats, two for each of the four corners.
    m.hull = 8;
    m.worldVerticesLength = 8;
    m.deformKey = name_hash(name);
    const float corners[8] = {-10, -10, 10, -10, 10, 10, -10, 10};
    if (weightedBones.empty()) {
        m.vertices.assign(corners, corners + 8);
    } else {
        std::vector<uint32_t> bones;
        for (size_t v = 0; v < 4; ++v) {
            // Lists repeat when there are fewer than four: two lists serve corners 0 and 2 and
            // corners 1 and 3.
            const auto& list = weightedBones[v % weightedBones.size()];
            // Each corner writes its bone count and then its bone indices. The lists 3 / 3, 4 / 4
            // / 3, 4 become 1 3 2 3 4 1 4 2 3 4.
            bones.push_back(static_cast<uint32_t>(list.size()));
            for (size_t b : list) {
                bones.push_back(static_cast<uint32_t>(b));
                // Each influence stores x, y and weight. The weights of a corner are equal and add
                // up to one, so two bones get 0.5 each. The same corner values are used for every
                // bone, read as positions relative to that bone.
                m.vertices.insert(m.vertices.end(), {corners[2 * v], corners[2 * v + 1], 1.0f / list.size()});
            }
        }
        m.bones = std::move(bones);
    }
    return Attachment{std::move(m)};
}

// The parent must already be stored in a skin, as validate_indices looks for it there by pointer.
// The geometry is copied from it first, since the new mesh has none of its own to compute texture
// coordinates from.
inline Attachment make_linked(std::string name, const std::shared_ptr<const Attachment>& parent) {
    MeshAttachment m;
    m.name = name;
    m.path = name;
    MeshAttachment::copy_from_parent(m, parent);
    MeshAttachment::update_uvs(m);
    return Attachment{std::move(m)};
}

// Fills the vertex part of an attachment and derives its world length. Without bones that is the
// number of floats given; with bones it has to be counted from the bone list, because a vertex can
// have several influences.
template <class T>
inline T with_vertices(T a, std::vector<float> vertices, std::optional<std::vector<uint32_t>> bones = std::nullopt) {
    a.vertices = std::move(vertices);
    a.bones = std::move(bones);
    a.worldVerticesLength = a.bones ? 0 : a.vertices.size();
    if (a.bones) {
        size_t n = 0;
        // Jumps from one bone count to the next. For 1 7 1 7 1 7 it stops at 0, 2 and 4, which
        // makes three vertices and a world length of 6.
        for (size_t i = 0; i < a.bones->size(); i += (*a.bones)[i] + 1) ++n;
        a.worldVerticesLength = 2 * n;
    }
    return a;
}

// Gives every channel the value t * 10 + 1, so the keys at 0 and 1 hold 1 and 11.
// keys_in_file_range depends on this formula to turn the values back into times.
inline CurveTimeline keys(size_t channels, std::vector<float> times) {
    CurveTimeline c(channels);
    for (float t : times) {
        std::vector<float> values(channels, t * 10 + 1);
        c.set_frame(t, values);
    }
    return c;
}

// Replaces the timeline's curves but keeps their channel count, which its constructor chose for
// the kind.
template <class T>
inline Timeline curve_timeline(T t, std::vector<float> times = {0, 1}) {
    t.curves = keys(t.curves.channels, std::move(times));
    return Timeline{std::move(t)};
}

// Bones: 0 root, 1 hip, 2 torso, 3 arm, 4 hand, 5 leg, 6 foot, 7 tail, 8 target.
// Slots: 0 body, 1 arm, 2 hand, 3 leg (folder legs), 4 foot (folder legs), 5 path, 6 clip, 7 tail.
inline SkeletonData rich_document() {
    SkeletonData d;
    d.name = "rich";
    d.fps = 30;
    d.bones = {make_bone("root", std::nullopt),          make_bone("hip", 0, 0, 50, 90),
               make_bone("torso", 1, 40, 0),             make_bone("arm", 2, 30, 0, -45),
               make_bone("hand", 3, 20, 0),              make_bone("leg", 1, 0, -5, 180),
               make_bone("foot", 5, 30, 0),              make_bone("tail", 0, -20, 30, 135),
               make_bone("target", 0, 60, 60)};
    d.slots = {make_slot("body", 2, "body"),         make_slot("arm", 3, "arm"),
               make_slot("hand", 4, "hand"),         make_slot("leg", 5, "leg", "legs"),
               make_slot("foot", 6, "foot", "legs"), make_slot("path", 0, "path"),
               make_slot("clip", 0, "clip"),         make_slot("tail", 7, "tailbox")};
    IkConstraintData ik0;
    ik0.name = "armIk";
    ik0.bones = {3, 4};
    ik0.target = 8;
    // Copying the first constraint makes both aim at bone 8. From here on the order numbers run on
    // from 1 to 6 across all kinds instead of starting again in each list.
    IkConstraintData ik1 = ik0;
    ik1.name = "legIk";
    ik1.bones = {5, 6};
    ik1.order = 1;
    d.ik = {ik0, ik1};
    TransformConstraintData t0;
    t0.name = "tailFollow";
    t0.bones = {7};
    t0.target = 2;
    t0.order = 2;
    d.transform = {t0};
    // The last argument is slot 5, the one that shows the path, and not bone 5.
    PathConstraintData p0 = PathConstraintData::make("tailPath", {7}, 5);
    p0.order = 3;
    PathConstraintData p1 = PathConstraintData::make("armPath", {3}, 5);
    p1.order = 4;
    d.path = {p0, p1};
    PhysicsConstraintData ph0;
    ph0.name = "tailPhysics";
    ph0.bone = 7;
    ph0.order = 5;
    ph0.rotate = 1;
    ph0.inertiaGlobal = true;
    PhysicsConstraintData ph1 = ph0;
    ph1.name = "handPhysics";
    ph1.bone = 4;
    ph1.order = 6;
    d.physics = {ph0, ph1};
    // Sliders name their animation instead of indexing it, so they can be added before the
    // animations exist. This one also refers to a bone, the next one does not.
    SliderData s0 = SliderData::make("footSlider", "walk");
    s0.bone = 6;
    SliderData s1 = SliderData::make("morphSlider", "morph");
    s1.additive = true;
    d.sliders = {s0, s1};
    for (const char* name : {"step", "clap", "shout"}) {
        EventData e;
        e.name = name;
        d.events.push_back(e);
    }

    Skin base("default");
    Attachment body = make_region("body", 5, 0, 10);
    // Three frames, so that the sequence keys in the walk animation can refer to frames 0 and 2.
    Sequence frames;
    frames.regions.resize(3);
    body.get<RegionAttachment>()->sequence = frames;
    base.set_attachment(0, "body", std::move(body));
    base.set_attachment(1, "arm", make_mesh("arm", {{3}, {3, 4}, {4}, {3, 4}}));
    base.set_attachment(2, "hand", make_region("hand"));
    base.set_attachment(2, "pointer", Attachment{PointAttachment{"pointer", {}, 3, 4, 30}});
    base.set_attachment(3, "leg", make_mesh("leg"));
    // The leg has to be stored before this line, as the link takes the stored object as its
    // parent.
    base.set_attachment(3, "legLinked", make_linked("legLinked", base.get_attachment(3, "leg")));
    base.set_attachment(4, "foot", make_region("foot"));
    // Linked to a mesh that is itself linked, and placed on another slot than that mesh.
    base.set_attachment(4, "footLinked", make_linked("footLinked", base.get_attachment(3, "legLinked")));
    PathAttachment path;
    path.name = "path";
    path = with_vertices(path, {0, 0, 10, 0, 20, 0, 30, 0, 40, 0, 50, 0});
    path.lengths = {50};
    base.set_attachment(5, "path", Attachment{path});
    ClippingAttachment clip;
    clip.name = "clip";
    clip = with_vertices(clip, {0, 0, 30, 0, 30, 30});
    // The end of the clipping range is a slot index too, here the hand.
    clip.end = 2;
    base.set_attachment(6, "clip", Attachment{clip});
    BoundingBoxAttachment box;
    box.name = "tailbox";
    // Three vertices, each bound to bone 7 alone with full weight, so the bone list holds 1 7
    // three times and the vertices hold nine floats.
    box = with_vertices(box, {0, 0, 1, 5, 0, 1, 5, 5, 1}, std::vector<uint32_t>{1, 7, 1, 7, 1, 7});
    base.set_attachment(7, "tailbox", Attachment{box});
    Skin alt("alt");
    // A skin refers to bones by index and to constraints by kind and index together. The four
    // entries cover legIk, tailPhysics, armPath and tailFollow.
    alt.bones = {7, 8};
    alt.constraints = {{ConstraintKind::Ik, 1}, {ConstraintKind::Physics, 0}, {ConstraintKind::Path, 1},
                       {ConstraintKind::Transform, 0}};
    alt.set_attachment(2, "hand", make_region("handAlt"));
    alt.set_attachment(1, "arm", base.get_attachment(1, "arm"));  // shared with the default skin
    // The local skins are empty after this move; attachments needed further down are fetched from
    // d.skins.
    d.skins = {std::move(base), std::move(alt)};
    d.defaultSkin = 0;
    // Of the two skins only alt lists this bone, so it is active with that one.
    d.bones[8].skinRequired = true;

    std::vector<Timeline> walk;
    walk.push_back(curve_timeline(BoneTimeline(TimelineKind::Rotate, 3)));
    walk.push_back(curve_timeline(BoneTimeline(TimelineKind::Translate, 6)));
    walk.push_back(curve_timeline(BoneTimeline(TimelineKind::Scale, 7)));
    walk.push_back(curve_timeline(BoneTimeline(TimelineKind::ShearY, 4)));
    walk.push_back(curve_timeline(ColorTimeline(TimelineKind::Rgba, 2)));
    walk.push_back(curve_timeline(ColorTimeline(TimelineKind::Alpha, 6)));
    AttachmentTimeline at;
    at.slot = 4;
    at.times = {0, 0.5f};
    // The first key shows nothing on the slot, the second brings the foot back.
    at.names = {std::nullopt, std::string("foot")};
    walk.push_back(Timeline{at});
    DeformTimeline deform;
    deform.slot = 3;
    // Shares the object stored in the skin instead of making an equal one, so key and skin refer
    // to the same attachment.
    deform.attachment = d.skins[0].get_attachment(3, "leg");
    deform.times = {0, 1};
    // The leg is unweighted, so its keys hold whole positions rather than offsets: the first
    // repeats the setup, and the second moves the first corner from x -10 to -5.
    deform.vertices = {deform.attachment->vertex_data()->vertices, deform.attachment->vertex_data()->vertices};
    deform.vertices[1][0] += 5;
    deform.curves = {Curve::linear(), Curve::linear()};
    walk.push_back(Timeline{deform});
    SequenceTimeline sequence;
    sequence.slot = 0;
    sequence.attachment = d.skins[0].get_attachment(0, "body");
    sequence.times = {0, 0.5f};
    sequence.frames = {SequenceFrame{0, 0.1f, SequenceMode::Loop}, SequenceFrame{2, 0, SequenceMode::Hold}};
    walk.push_back(Timeline{sequence});
    EventTimeline events;
    events.times = {0, 0.5f, 1};
    // Uses events 0, 2 and 0 again, so one event has two keys and "clap" has none. The name is
    // copied from the same entry as the index, as validate_indices compares the two.
    for (size_t e : {0, 2, 0}) {
        Event key;
        key.name = d.events[e].name;
        key.data = e;
        events.events.push_back(key);
    }
    // An event carries its own time besides the timeline's list, and the two have to agree. The
    // first is left at its default.
    events.events[1].time = 0.5f;
    events.events[2].time = 1;
    walk.push_back(Timeline{events});
    DrawOrderTimeline order;
    order.times = {0, 0.5f};
    // A key lists all eight slots once, here reversed; a key without a list stands for the setup
    // order.
    order.orders = {std::vector<size_t>{7, 6, 5, 4, 3, 2, 1, 0}, std::nullopt};
    walk.push_back(Timeline{order});
    DrawOrderFolderTimeline folder;
    folder.folder = "legs";
    folder.times = {0, 1};
    // Holds document slot indices, not positions within the folder. Slots 3 and 4 are the members
    // of "legs", swapped here.
    folder.orders = {std::vector<size_t>{4, 3}, std::nullopt};
    walk.push_back(Timeline{folder});
    IkConstraintTimeline ikKeys;
    ikKeys.constraint = 1;
    ikKeys.curves = keys(2, {0, 1});
    // One entry for each key time, next to the two curve channels set above.
    ikKeys.flags = {IkFrame{}, IkFrame{-1, true, false}};
    walk.push_back(Timeline{ikKeys});
    // The kind decides which list the index belongs to: this 0 is a transform constraint, the 0 on
    // the next line a path constraint.
    walk.push_back(curve_timeline(ConstraintTimeline(TimelineKind::TransformConstraint, 0)));
    walk.push_back(curve_timeline(ConstraintTimeline(TimelineKind::PathConstraintPosition, 0)));
    walk.push_back(curve_timeline(ConstraintTimeline(TimelineKind::PathConstraintSpacing, 1)));
    walk.push_back(curve_timeline(ConstraintTimeline(TimelineKind::PathConstraintMix, 1)));
    PhysicsConstraintTimeline physicsKeys;
    physicsKeys.constraint = 1;
    physicsKeys.property = PhysicsProperty::Strength;
    physicsKeys.curves = keys(1, {0, 1});
    walk.push_back(Timeline{physicsKeys});
    // Names no constraint, so it addresses those that take the property globally. Both physics
    // constraints do so for inertia, the second because it was copied from the first.
    PhysicsConstraintTimeline globalKeys;
    globalKeys.property = PhysicsProperty::Inertia;
    globalKeys.curves = keys(1, {0, 1});
    walk.push_back(Timeline{globalKeys});
    PhysicsResetTimeline reset;
    reset.constraint = 0;
    reset.times = {0.5f};
    walk.push_back(Timeline{reset});
    walk.push_back(curve_timeline(SliderTimeline(TimelineKind::Slider, 1)));
    walk.push_back(curve_timeline(SliderTimeline(TimelineKind::SliderMix, 0)));
    d.animations.push_back(std::make_shared<const Animation>("walk", std::move(walk), 1.0f));

    std::vector<Timeline> morph;
    DeformTimeline armDeform;
    armDeform.slot = 1;
    armDeform.attachment = d.skins[0].get_attachment(1, "arm");
    armDeform.times = {0, 1};
    // Twelve values are two for each of the arm mesh's six influences (1 + 2 + 1 + 2); the weights
    // are not part of a deform key. The first key changes nothing, the second moves every
    // influence by one.
    armDeform.vertices = {std::vector<float>(12, 0.0f), std::vector<float>(12, 1.0f)};
    armDeform.curves = {Curve::linear(), Curve::linear()};
    morph.push_back(Timeline{armDeform});
    d.animations.push_back(std::make_shared<const Animation>("morph", std::move(morph), 1.0f));
    return d;
}

// Every index reference of the document, and the uniqueness of the names the file keys by. Empty when
// all is well, else one line per fault.
inline std::string validate_indices(const SkeletonData& d) {
    std::string out;
    const auto fail = [&](const std::string& what) { out += what + "\n"; };
    const size_t nb = d.bones.size(), ns = d.slots.size();
    // A parent must come before its child. This one comparison also catches a bone that is its own
    // parent, a cycle and an index past the end.
    for (size_t i = 0; i < nb; ++i)
        if (d.bones[i].parent && *d.bones[i].parent >= i) fail("bone parent " + std::to_string(i));
    for (size_t i = 0; i < ns; ++i)
        if (d.slots[i].bone >= nb) fail("slot bone " + std::to_string(i));
    for (const auto& c : d.ik) {
        if (c.target >= nb) fail("ik target " + c.name);
        for (size_t b : c.bones)
            if (b >= nb) fail("ik bone " + c.name);
    }
    for (const auto& c : d.transform) {
        if (c.target >= nb) fail("transform target " + c.name);
        for (size_t b : c.bones)
            if (b >= nb) fail("transform bone " + c.name);
    }
    for (const auto& c : d.path) {
        // Path targets are compared with the slot count, unlike the ik and transform targets
        // above.
        if (c.target >= ns) fail("path target " + c.name);
        for (size_t b : c.bones)
            if (b >= nb) fail("path bone " + c.name);
    }
    for (const auto& c : d.physics)
        if (c.bone >= nb) fail("physics bone " + c.name);
    for (const auto& s : d.sliders)
        if (s.bone && *s.bone >= nb) fail("slider bone " + s.name);
    if (d.defaultSkin && *d.defaultSkin >= d.skins.size()) fail("default skin");
    const auto kind_count = [&](ConstraintKind k) {
        switch (k) {
            case ConstraintKind::Ik: return d.ik.size();
            case ConstraintKind::Transform: return d.transform.size();
            case ConstraintKind::Path: return d.path.size();
            case ConstraintKind::Physics: return d.physics.size();
            // A kind without a case counts as an empty list, so a skin that refers to it is
            // reported.
            default: return size_t{0};
        }
    };
    // Collected over all skins before the checks start, so a linked mesh may have its parent in a
    // later skin. The comparison is by pointer: an equal copy of the parent does not count.
    std::set<const Attachment*> stored;
    for (const Skin& skin : d.skins)
        for (const auto& [key, a] : skin.attachments) stored.insert(a.get());
    for (const Skin& skin : d.skins) {
        for (size_t b : skin.bones)
            if (b >= nb) fail("skin bone " + skin.name);
        for (ConstraintRef c : skin.constraints)
            if (c.index >= kind_count(c.kind)) fail("skin constraint " + skin.name);
        for (const auto& [key, a] : skin.attachments) {
            const std::string where = skin.name + "/" + std::to_string(key.slot) + "/" + key.name;
            if (key.slot >= ns) fail("skin slot " + where);
            // Reported and skipped, because the checks below read through the pointer.
            if (!a) {
                fail("null attachment " + where);
                continue;
            }
            if (const VertexData* v = a->vertex_data(); v && v->bones) {
                const auto& g = *v->bones;
                size_t influences = 0, i = 0;
                // Walks the bone list, in which a count is followed by that many bone indices. The
                // index i moves on in both loops and stands on the next count when the inner one
                // ends.
                while (i < g.size()) {
                    const size_t n = g[i++];
                    for (size_t k = 0; k < n; ++k, ++i) {
                        // The length is tested first, so a list that ends in the middle of a
                        // vertex is reported without being read past its end.
                        if (i >= g.size() || g[i] >= nb) fail("attachment bone " + where);
                        ++influences;
                    }
                }
                // Three floats, x, y and weight, belong to each influence. The tail box has three
                // influences and so needs nine.
                if (v->vertices.size() != influences * 3) fail("weighted vertex count " + where);
            }
            if (const auto* c = a->get<ClippingAttachment>(); c && c->end && *c->end >= ns) fail("clipping end " + where);
            if (const auto* m = a->get<MeshAttachment>(); m && m->parent && !stored.contains(m->parent.get()))
                fail("linked mesh parent not stored " + where);
        }
    }
    for (const auto& animation : d.animations) {
        if (!animation) {
            fail("null animation");
            continue;
        }
        const std::string& an = animation->name;
        for (const Timeline& timeline : animation->timelines) {
            // Each branch is compiled only for the types it names, which lets it use their fields.
            // A timeline type without a branch passes unchecked, so a new type that holds an index
            // needs one here.
            std::visit(
                [&](const auto& t) {
                    using T = std::decay_t<decltype(t)>;
                    if constexpr (std::is_same_v<T, BoneTimeline>) {
                        if (t.bone >= nb) fail(an + ": bone timeline");
                    } else if constexpr (std::is_same_v<T, ColorTimeline> || std::is_same_v<T, AttachmentTimeline> ||
                                         std::is_same_v<T, DeformTimeline> || std::is_same_v<T, SequenceTimeline>) {
                        if (t.slot >= ns) fail(an + ": slot timeline");
                    } else if constexpr (std::is_same_v<T, EventTimeline>) {
                        // The event index is tested before it is used to look up the name the key
                        // should carry.
                        for (const Event& e : t.events)
                            if (e.data >= d.events.size() || e.name != d.events[e.data].name) fail(an + ": event key");
                    } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                        for (const auto& o : t.orders) {
                            if (!o) continue;
                            // With the right length, no duplicates and a highest index below the
                            // slot count, the key must be a permutation of all slots. The test for
                            // ns keeps rbegin from being used on an empty set.
                            std::set<size_t> seen(o->begin(), o->end());
                            if (o->size() != ns || seen.size() != ns || (ns && *seen.rbegin() >= ns))
                                fail(an + ": draw order key");
                        }
                    } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                        size_t members = 0;
                        // Adds one for each slot in the timeline's folder. A key must list just
                        // those slots, each once: two for "legs".
                        for (const SlotData& s : d.slots) members += s.folder == t.folder;
                        for (const auto& o : t.orders) {
                            if (!o) continue;
                            std::set<size_t> seen(o->begin(), o->end());
                            if (o->size() != members || seen.size() != members) fail(an + ": folder key size");
                            for (size_t s : *o)
                                if (s >= ns || d.slots[s].folder != t.folder) fail(an + ": folder key slot");
                        }
                    } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                        if (t.constraint >= d.ik.size()) fail(an + ": ik timeline");
                    } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                        // The kinds of this type other than the transform one index the path list.
                        const size_t n = t.kind == TimelineKind::TransformConstraint ? d.transform.size() : d.path.size();
                        if (t.constraint >= n) fail(an + ": constraint timeline");
                    } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline> ||
                                         std::is_same_v<T, PhysicsResetTimeline>) {
                        // A timeline without a constraint is valid here, as it is not tied to one.
                        if (t.constraint && *t.constraint >= d.physics.size()) fail(an + ": physics timeline");
                    } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                        if (t.slider >= d.sliders.size()) fail(an + ": slider timeline");
                    }
                },
                timeline.value);
        }
    }
    // Called once per list, so the same name may occur in two kinds, such as the slot and the
    // attachment path, but not twice in one.
    const auto unique = [&](const char* what, auto&& list, auto&& name) {
        std::set<std::string> seen;
        for (const auto& e : list)
            if (!seen.insert(name(e)).second) fail(std::string("duplicate ") + what + " name " + name(e));
    };
    const auto byName = [](const auto& e) { return e.name; };
    unique("bone", d.bones, byName);
    unique("slot", d.slots, byName);
    unique("ik", d.ik, byName);
    unique("transform", d.transform, byName);
    unique("path", d.path, byName);
    unique("physics", d.physics, byName);
    unique("slider", d.sliders, byName);
    unique("event", d.events, byName);
    unique("skin", d.skins, byName);
    // A null animation was reported above; it gets an empty name here so that it is not read
    // through.
    unique("animation", d.animations, [](const auto& a) { return a ? a->name : std::string(); });
    return out;
}

// What a save must keep, by name and count, independent of list order: bones, slots, constraints,
// sliders, events, skin entries, and per animation its timelines with their key times. Deform and
// sequence timelines count only while a skin holds their attachment, as only those have a place in a file.
inline std::string document_summary(const SkeletonData& d) {
    // The lines below look up names by index without checking bounds, so a document should pass
    // validate_indices before it comes here.
    std::vector<std::string> lines;
    // The parent appears by name, so the line stays the same when bones are reordered but changes
    // when a bone gets another parent.
    for (const auto& b : d.bones) lines.push_back("bone " + b.name + " " + (b.parent ? d.bones[*b.parent].name : ""));
    for (const auto& s : d.slots) lines.push_back("slot " + s.name + " " + d.bones[s.bone].name);
    for (const auto& c : d.ik) lines.push_back("ik " + c.name + " " + std::to_string(c.bones.size()));
    for (const auto& c : d.transform) lines.push_back("transform " + c.name);
    for (const auto& c : d.path) lines.push_back("path " + c.name + " " + d.slots[c.target].name);
    for (const auto& c : d.physics) lines.push_back("physics " + c.name + " " + d.bones[c.bone].name);
    for (const auto& s : d.sliders) lines.push_back("slider " + s.name + " " + s.animation);
    for (const auto& e : d.events) lines.push_back("event " + e.name);
    // Compares by slot and deform key, not by pointer, because a document read from a file has
    // attachment objects of its own.
    const auto stored = [&](size_t slot, const Attachment* a) {
        for (const Skin& skin : d.skins)
            for (const auto& [key, value] : skin.attachments)
                if (key.slot == slot && value && a && Attachment::deform_key(*value) == Attachment::deform_key(*a))
                    return true;
        return false;
    };
    for (const Skin& skin : d.skins) {
        lines.push_back("skin " + skin.name + " " + std::to_string(skin.bones.size()) + " " +
                        std::to_string(skin.constraints.size()));
        for (const auto& [key, a] : skin.attachments)
            lines.push_back("entry " + skin.name + " " + d.slots[key.slot].name + " " + key.name + " " +
                            std::to_string(static_cast<int>(a->kind())));
    }
    for (const auto& a : d.animations) {
        for (const Timeline& t : a->timelines) {
            const auto* deform = t.get<DeformTimeline>();
            const auto* sequence = t.get<SequenceTimeline>();
            if (deform && !stored(deform->slot, deform->attachment.get())) continue;
            if (sequence && !stored(sequence->slot, sequence->attachment.get())) continue;
            // The key times to the bit: a key that moved by a rounding shows on another frame.
            std::string times;
            for (float time : t.frames()) {
                char hex[32];
                // The %a format writes the exact binary value in hexadecimal, so two times that
                // look alike at a few decimals still give different lines.
                std::snprintf(hex, sizeof hex, " %a", time);
                times += hex;
            }
            lines.push_back("timeline " + a->name + " " + std::to_string(static_cast<int>(t.kind())) + " " +
                            std::to_string(t.frames().size()) + times);
        }
        lines.push_back("animation " + a->name);
    }
    // Sorting removes the effect of list order. Duplicate lines remain, so a lost or doubled entry
    // still shows.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The document's JSON text, the text after reading it back, and once more. first == second when the save
// kept everything; second == third and equal summaries when it kept everything but rounding of numbers
// that the writer prints at four decimals.
struct JsonRoundTrip {
    // A non-empty error means that one of the two reads failed and third is empty.
    std::string first, second, third, error, summary, summaryRead;
};

// Writes, reads, writes, reads and writes again. If the first read fails, only first and error are
// filled; if the second fails, second and both summaries are there as well. The summaries compare
// the given document with the result of the first read.
inline JsonRoundTrip json_round_trip(const SkeletonData& d) {
    JsonRoundTrip r;
    r.first = to_json_text(d);
    auto read = read_skeleton_json_text(r.first, nullptr, 1.0f);
    if (!read) {
        r.error = read.error().message;
        return r;
    }
    r.second = to_json_text(*read);
    r.summary = document_summary(d);
    r.summaryRead = document_summary(*read);
    auto again = read_skeleton_json_text(r.second, nullptr, 1.0f);
    if (!again) {
        r.error = again.error().message;
        return r;
    }
    r.third = to_json_text(*again);
    return r;
}

// Deform keys of the attachment on the slot at 0, 0.5 and 1: its setup, pushed by push per component
// index mod 3, and the setup with the first value pulled back by push.
inline Timeline deform_of(size_t slot, std::shared_ptr<const Attachment> a, float push) {
    DeformTimeline t;
    t.slot = slot;
    t.attachment = a;
    t.times = {0, 0.5f, 1};
    // The attachment must have vertex data with at least one value, since the last key changes the
    // first one.
    const std::vector<float>& setup = a->vertex_data()->vertices;
    t.vertices = {setup, setup, setup};
    // With a push of 2, the values -10, -10, 10, -10 become -10, -8, 14, -10: the added amounts
    // run 0, 2, 4 and start again.
    for (size_t i = 0; i < setup.size(); ++i) t.vertices[1][i] += push * float(i % 3);
    t.vertices[2][0] -= push;
    t.curves = {Curve::linear(), Curve::linear(), Curve::linear()};
    return Timeline{std::move(t)};
}

// Colours, mixes, softness and slider values of the rich document's keys from 0 to 1, as a file keeps
// colours and as far outside that range a pose amplifies the rounding of every written number.
inline void keys_in_file_range(SkeletonData& d) {
    for (auto& animation : d.animations) {
        // Animations are shared as const, so the change is made on a copy that then takes the old
        // one's place. Other holders of the old animation see no difference.
        auto copy = std::make_shared<Animation>(*animation);
        for (size_t i = 0; i < copy->timelines.size(); ++i) {
            Timeline& t = copy->timelines.edit(i);
            CurveTimeline* curves = nullptr;
            // A timeline holds one type, so at most one of these tests succeeds. Bone timelines
            // match none and keep their values of 1 and 11.
            if (auto* c = t.get<ColorTimeline>()) curves = &c->curves;
            if (auto* c = t.get<ConstraintTimeline>()) curves = &c->curves;
            if (auto* c = t.get<IkConstraintTimeline>()) curves = &c->curves;
            if (auto* c = t.get<PhysicsConstraintTimeline>()) curves = &c->curves;
            if (auto* c = t.get<SliderTimeline>()) curves = &c->curves;
            // Undoes the formula of keys(): 1 becomes 0 and 11 becomes 1, so each value equals its
            // key time. It fits values from keys() only; a second run would turn 0 into -0.1.
            if (curves)
                for (float& v : curves->values) v = (v - 1) / 10;
        }
        animation = std::move(copy);
    }
}

// The rich document with linked meshes across slots and a second skin "B" (the rich document's "alt")
// that also holds its own leg; colours on a two-colour slot, an attachment key between a mesh and its
// linked mesh, and deform keys on a linked mesh and on both skins' meshes.
// Slots as in rich_document, plus 8 lk (lnk, linked to leg); slot hand shows two colours.
inline SkeletonData linked_skins_document() {
    constexpr size_t arm = 1, hand = 2, leg = 3, lk = 8;
    SkeletonData d = rich_document();
    d.skins[1].name = "B";
    // This reference stays valid because no skin is added to the list afterwards.
    Skin& base = d.skins[0];
    base.set_attachment(arm, "armLinked", make_linked("armLinked", base.get_attachment(arm, "arm")));
    // Becomes slot 8, which has to match the constant lk above.
    d.slots.push_back(make_slot("lk", 7, "lnk"));
    base.set_attachment(lk, "lnk", make_linked("lnk", base.get_attachment(leg, "leg")));
    Attachment ownLeg = make_mesh("leg");
    // Shifts the quad by -4 on both axes, to -14 and 6, so that the two skins' legs can be told
    // apart by position. Both still have the same deformKey, as it is hashed from the same name.
    for (float& v : ownLeg.get<MeshAttachment>()->vertices) v -= 4;
    d.skins[1].set_attachment(leg, "leg", std::move(ownLeg));
    d.slots[hand].dark = Color{0.2f, 0.3f, 0.4f, 1};

    // Has to run before the colour keys below are added, as those are in range already and would
    // be scaled out of it. It also replaces the animations, so the copy of walk must be taken
    // after it.
    keys_in_file_range(d);
    auto walk = std::make_shared<Animation>(*d.animations[0]);
    // The existing draw order keys list eight slots. With the new slot they must list nine, so lk
    // goes to the front of each; keys without a list need no change.
    for (size_t i = 0; i < walk->timelines.size(); ++i)
        if (auto* order = walk->timelines.edit(i).get<DrawOrderTimeline>())
            for (auto& o : order->orders)
                if (o) o->insert(o->begin(), lk);
    ColorTimeline two(TimelineKind::Rgba2, hand);
    // Seven values per key: red, green, blue and alpha of the light colour, then red, green and
    // blue of the dark one.
    two.curves.set_frame(0, std::vector<float>{1, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f});
    two.curves.set_frame(0.5f, std::vector<float>{0.5f, 1, 0.5f, 0.5f, 0.6f, 0.2f, 0.9f});
    walk->timelines.push_back(Timeline{two});
    AttachmentTimeline shown;
    shown.slot = arm;
    shown.times = {0, 0.5f};
    shown.names = {std::string("arm"), std::string("armLinked")};
    walk->timelines.push_back(Timeline{shown});
    // The three calls cover a linked mesh, the second skin's own leg and the default skin's arm,
    // each with a different push.
    walk->timelines.push_back(deform_of(lk, base.get_attachment(lk, "lnk"), 2));
    walk->timelines.push_back(deform_of(leg, d.skins[1].get_attachment(leg, "leg"), -3));
    walk->timelines.push_back(deform_of(arm, base.get_attachment(arm, "arm"), 1.5f));
    // Runs after the last push_back, so that the ids cover the timelines added above.
    walk->rebuild_property_ids();
    d.animations[0] = walk;
    return d;
}

// The document as its JSON file reads back, so that every deform key is the reader's.
inline SkeletonData as_read(const SkeletonData& d) {
    auto read = read_skeleton_json_text(to_json_text(d), nullptr, 1.0f);
    // A failed read gives an empty document instead of an error, which a test will notice by the
    // missing bones.
    return read ? std::move(*read) : SkeletonData{};
}

}  // namespace rw::test
