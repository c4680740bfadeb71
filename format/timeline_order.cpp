/*
 * Sorts an animation's timelines into the order in which a saved document is read back. place_of
 * gives a timeline a sort key made of a section and up to three names, read_order sorts those keys
 * into a list of old positions, and reordered builds the new list from it. Both entry points go
 * through these steps: one changes the given animation and returns where each timeline went, the
 * other puts changed copies into the document.
 */
#include "format/timeline_order.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "format/json_animations.h"

namespace rw {

namespace {

// The reader's sections, in the order it reads them.
enum class Section : uint8_t { Slots, Bones, Ik, Transform, Path, Physics, Sliders, Attachments, DrawOrder, Folders,
                               // Unwritten stays last: sections compare by their position here,
                               // and a timeline with no place has to sort behind the rest.
                               Events, Unwritten };

// A timeline's place in the reader's order: section, then the member names it is read under.
struct ReadPlace {
    Section section = Section::Unwritten;
    // Views into strings held elsewhere, such as the document's bone names, so a key must not
    // outlive what it was made from.
    std::string_view names[3];
    int last = 0;  // within one attachment entry: the sequence before the deform

    // Compares section, then names, then last. Names compare byte by byte, so "arm10" comes before
    // "arm2".
    friend bool operator<(const ReadPlace& a, const ReadPlace& b) {
        if (a.section != b.section) return a.section < b.section;
        for (size_t i = 0; i < 3; ++i)
            if (a.names[i] != b.names[i]) return a.names[i] < b.names[i];
        return a.last < b.last;
    }
};

// Works out the key by the type held in the variant. An index outside its list, or an attachment
// with no place, leaves the default key, so such a timeline goes to the end.
ReadPlace place_of(const Timeline& timeline, const SkeletonData& s, AttachmentPlaces& places) {
    ReadPlace p;
    const auto at = [&](Section section, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        p.section = section;
        p.names[0] = a;
        p.names[1] = b;
        p.names[2] = c;
    };
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, BoneTimeline>) {
                if (t.bone < s.bones.size()) at(Section::Bones, s.bones[t.bone].name, bone_timeline_name(t.kind));
            } else if constexpr (std::is_same_v<T, ColorTimeline>) {
                if (t.slot < s.slots.size()) at(Section::Slots, s.slots[t.slot].name, color_timeline_name(t.kind));
            } else if constexpr (std::is_same_v<T, AttachmentTimeline>) {
                if (t.slot < s.slots.size()) at(Section::Slots, s.slots[t.slot].name, "attachment");
            } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                if (t.constraint < s.ik.size()) at(Section::Ik, s.ik[t.constraint].name);
            } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                if (t.kind == TimelineKind::TransformConstraint) {
                    if (t.constraint < s.transform.size()) at(Section::Transform, s.transform[t.constraint].name);
                } else if (t.constraint < s.path.size()) {
                    at(Section::Path, s.path[t.constraint].name, path_timeline_name(t.kind));
                }
            } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline> ||
                                 std::is_same_v<T, PhysicsResetTimeline>) {
                // An unset constraint is valid and gets an empty name, which sorts before any
                // non-empty one; only a set index is checked.
                if (t.constraint && *t.constraint >= s.physics.size()) return;
                // The cast keeps this a view of the document's name; without it a std::string name
                // and "" would combine into a temporary string and leave the view dangling.
                const std::string_view name = t.constraint ? std::string_view(s.physics[*t.constraint].name) : "";
                if constexpr (std::is_same_v<T, PhysicsResetTimeline>)
                    at(Section::Physics, name, "reset");
                else
                    at(Section::Physics, name, physics_property_text(t.property));
            } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                if (t.slider < s.sliders.size())
                    at(Section::Sliders, s.sliders[t.slider].name, t.kind == TimelineKind::SliderMix ? "mix" : "value");
            } else if constexpr (std::is_same_v<T, DeformTimeline> || std::is_same_v<T, SequenceTimeline>) {
                if (!t.attachment || t.slot >= s.slots.size()) return;
                const DeformTimeline* deform = nullptr;
                if constexpr (std::is_same_v<T, DeformTimeline>) deform = &t;
                // Written under several skins, the reader meets it first at the least of its places.
                const auto found = places.find(t.slot, *t.attachment, deform);
                // Skin decides before key: of the places ("b", "a") and ("a", "z") the second
                // wins.
                const auto first = std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
                    return a.skin != b.skin ? a.skin < b.skin : a.key < b.key;
                });
                if (first == found.end()) return;
                at(Section::Attachments, first->skin, s.slots[t.slot].name, first->key);
                // Matters only when skin, slot and key are all equal: the sequence gets 0 and the
                // deform 1.
                p.last = deform ? 1 : 0;
            } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                at(Section::DrawOrder, {});
            } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                at(Section::Folders, t.folder);
            } else if constexpr (std::is_same_v<T, EventTimeline>) {
                at(Section::Events, {});
            }
        },
        timeline.value);
    return p;
}

// Positions of the timelines in the reader's order, empty when they stand in it already.
std::vector<size_t> read_order(const Animation& animation, const SkeletonData& document) {
    AttachmentPlaces places(document);
    std::vector<ReadPlace> keys;
    keys.reserve(animation.timelines.size());
    for (const Timeline& t : animation.timelines) keys.push_back(place_of(t, document, places));
    // Also true for an animation without timelines, so an empty result means there is nothing to
    // move.
    if (std::is_sorted(keys.begin(), keys.end())) return {};
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // order[new] is the old index. Keys Bones, Events, Slots give {2, 0, 1}; being stable, the
    // sort keeps equal keys in their present order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

SharedList<Timeline> reordered(const SharedList<Timeline>& timelines, const std::vector<size_t>& order) {
    SharedList<Timeline> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back_shared(timelines, i);
    return out;
}

}  // namespace

std::vector<size_t> order_timelines_as_read(Animation& animation, const SkeletonData& document) {
    const std::vector<size_t> order = read_order(animation, document);
    if (order.empty()) return {};
    animation.timelines = reordered(animation.timelines, order);
    std::vector<size_t> moved(order.size());
    // Turns the order round, from old index to new: {2, 0, 1} becomes {1, 2, 0}.
    for (size_t i = 0; i < order.size(); ++i) moved[order[i]] = i;
    return moved;
}

void order_document_timelines(SkeletonData& document) {
    for (auto& animation : document.animations) {
        // A null entry stays in the list, so the animations' indices do not shift.
        if (!animation) continue;
        const std::vector<size_t> order = read_order(*animation, document);
        if (order.empty()) continue;
        auto copy = std::make_shared<Animation>(*animation);
        copy->timelines = reordered(animation->timelines, order);
        animation = std::move(copy);
    }
}

}  // namespace rw
