/*
 * Treats the variant's alternatives uniformly: it reports a timeline's kind, key times, curves and
 * property ids, removes a key, and forwards apply to the alternative held. Each visiting method
 * picks its branch at compile time, from the fields an alternative has or from its exact type. The
 * curve lookup is the base for the numeric kinds: the frame times come from it first, and both the
 * last time and apply build on those times. Property ids are packed into single integers so that
 * timelines driving the same property of the same target can be matched by comparing numbers.
 */
#include "core/animation/timeline.h"

#include <type_traits>
#include <utility>

#include "core/attachment.h"
#include "core/skeleton.h"

namespace rw {

// The header's bone, color and constraint constructors size their curves with this. The default
// covers the single-value kinds such as Rotate, Alpha and SliderMix, so a new kind left out of the
// switch silently counts as one channel.
size_t channel_count(TimelineKind kind) {
    switch (kind) {
    case TimelineKind::Translate:
    case TimelineKind::Scale:
    case TimelineKind::Shear:
    case TimelineKind::IkConstraint: return 2;
    case TimelineKind::Rgba: return 4;
    case TimelineKind::Rgb:
    case TimelineKind::PathConstraintMix: return 3;
    case TimelineKind::Rgba2: return 7;
    case TimelineKind::Rgb2:
    case TimelineKind::TransformConstraint: return 6;
    case TimelineKind::Attachment:
    case TimelineKind::Deform:
    case TimelineKind::Event:
    case TimelineKind::DrawOrder:
    case TimelineKind::PhysicsConstraintReset:
    case TimelineKind::Sequence:
    case TimelineKind::DrawOrderFolder: return 0;
    default: return 1;
    }
}

TimelineKind Timeline::kind() const {
    return std::visit(
        [](const auto& t) -> TimelineKind {
            using T = std::decay_t<decltype(t)>;
            // Alternatives that serve several kinds store theirs in a field; the others map to one
            // kind each. Sequence is reached by elimination, so a new alternative without a kind
            // field would be reported as Sequence unless it gets its own branch.
            if constexpr (requires { t.kind; }) return t.kind;
            else if constexpr (std::is_same_v<T, AttachmentTimeline>) return TimelineKind::Attachment;
            else if constexpr (std::is_same_v<T, DeformTimeline>) return TimelineKind::Deform;
            else if constexpr (std::is_same_v<T, EventTimeline>) return TimelineKind::Event;
            else if constexpr (std::is_same_v<T, DrawOrderTimeline>) return TimelineKind::DrawOrder;
            else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) return TimelineKind::DrawOrderFolder;
            else if constexpr (std::is_same_v<T, IkConstraintTimeline>) return TimelineKind::IkConstraint;
            else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline>) return TimelineKind::PhysicsConstraint;
            else if constexpr (std::is_same_v<T, PhysicsResetTimeline>) return TimelineKind::PhysicsConstraintReset;
            else return TimelineKind::Sequence;
        },
        value);
}

const CurveTimeline* Timeline::curves() const {
    return std::visit(
        [](const auto& t) -> const CurveTimeline* {
            // Testing for channels, not just for curves, keeps DeformTimeline out: its curves
            // member is a plain vector with one Curve per key.
            if constexpr (requires { t.curves.channels; }) return &t.curves;
            else return nullptr;
        },
        value);
}

// The as_const picks the const overload; without it this function would call itself forever. The
// cast only removes the const added here.
CurveTimeline* Timeline::curves() { return const_cast<CurveTimeline*>(std::as_const(*this).curves()); }

// The span views the timeline's own storage, so one taken before remove_frame must not be used
// afterwards.
std::span<const float> Timeline::frames() const {
    if (const CurveTimeline* c = curves()) return c->times;
    return std::visit(
        [](const auto& t) -> std::span<const float> {
            if constexpr (requires { t.times; }) return t.times;
            else return {};
        },
        value);
}

// Takes the last key as the latest, which relies on times being in ascending order. Zero is also
// returned when there are no keys, so check frames() where the difference matters.
float Timeline::last_time() const {
    const auto times = frames();
    return times.empty() ? 0.0f : times.back();
}

namespace {

template <class List>
void erase_at(List& list, size_t index) {
    // An index past the end is ignored, so a parallel list with no entry for the key is left as it
    // is.
    if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

// Index i describes the same key in each parallel list of a timeline, so a key must leave all of
// them together. A list added to an alternative needs its own erase here, or later keys would pair
// with the wrong values.
void Timeline::remove_frame(size_t index) {
    std::visit(
        [&](auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (requires { t.curves.channels; }) {
                t.curves.remove_frame(index);
                // The bend flags sit beside the curves, not inside them, so the curve removal
                // alone would leave them one key behind.
                if constexpr (std::is_same_v<T, IkConstraintTimeline>) erase_at(t.flags, index);
            } else {
                erase_at(t.times, index);
                if constexpr (std::is_same_v<T, AttachmentTimeline>) erase_at(t.names, index);
                if constexpr (std::is_same_v<T, DeformTimeline>) {
                    erase_at(t.vertices, index);
                    erase_at(t.curves, index);
                }
                if constexpr (std::is_same_v<T, EventTimeline>) erase_at(t.events, index);
                if constexpr (std::is_same_v<T, DrawOrderTimeline> || std::is_same_v<T, DrawOrderFolderTimeline>)
                    erase_at(t.orders, index);
                if constexpr (std::is_same_v<T, SequenceTimeline>) erase_at(t.frames, index);
            }
        },
        value);
}

namespace {

// Cutting low to 32 bits keeps a large value from spilling into the property number. For example,
// property 1 with target 5 gives 4294967296 + 5 = 4294967301.
PropertyId id(uint32_t property, uint64_t low) { return (PropertyId{property} << 32) | static_cast<uint32_t>(low); }

// Mixes the slot into the key's low 32 bits so that one attachment keyed in two slots gets two
// ids. With key 0x12345 and slot 3 the result is 0x12345 ^ 0x30000 = 0x22345. A null attachment
// counts as key 0.
uint32_t attachment_low(const std::shared_ptr<const Attachment>& attachment, size_t slot) {
    const uint32_t key = attachment ? static_cast<uint32_t>(Attachment::deform_key(*attachment)) : 0u;
    return key ^ static_cast<uint32_t>(slot * 65536u);
}

}  // namespace

// Combined kinds emit the same ids as their separate axes, which is how overlap shows: Translate
// on bone 4 yields properties 1 and 2 for target 4, and TranslateY on that bone yields property 2
// again.
PropertyIds Timeline::property_ids() const {
    PropertyIds out;
    // There is no bounds check: the array holds three ids, which Rgba2 fills completely, so a kind
    // needing a fourth requires a larger array.
    const auto add = [&](uint32_t property, uint64_t low) { out.ids[out.size++] = id(property, low); };
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, BoneTimeline>) {
                switch (t.kind) {
                case TimelineKind::Rotate: add(0, t.bone); break;
                case TimelineKind::Translate: add(1, t.bone); add(2, t.bone); break;
                case TimelineKind::TranslateX: add(1, t.bone); break;
                case TimelineKind::TranslateY: add(2, t.bone); break;
                case TimelineKind::Scale: add(3, t.bone); add(4, t.bone); break;
                case TimelineKind::ScaleX: add(3, t.bone); break;
                case TimelineKind::ScaleY: add(4, t.bone); break;
                case TimelineKind::Shear: add(5, t.bone); add(6, t.bone); break;
                case TimelineKind::ShearX: add(5, t.bone); break;
                case TimelineKind::ShearY: add(6, t.bone); break;
                default: break;
                }
            } else if constexpr (std::is_same_v<T, ColorTimeline>) {
                switch (t.kind) {
                case TimelineKind::Rgba: add(7, t.slot); add(8, t.slot); break;
                case TimelineKind::Rgb: add(7, t.slot); break;
                case TimelineKind::Alpha: add(8, t.slot); break;
                case TimelineKind::Rgba2: add(7, t.slot); add(8, t.slot); add(9, t.slot); break;
                case TimelineKind::Rgb2: add(7, t.slot); add(9, t.slot); break;
                default: break;
                }
            } else if constexpr (std::is_same_v<T, AttachmentTimeline>) {
                add(10, t.slot);
            } else if constexpr (std::is_same_v<T, DeformTimeline>) {
                add(11, attachment_low(t.attachment, t.slot));
            } else if constexpr (std::is_same_v<T, EventTimeline>) {
                // Events have no target, so all event timelines share one id; the same holds for
                // the whole draw order below.
                add(12, 0);
            } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                add(13, 0);
            } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                add(14, t.constraint);
            } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                switch (t.kind) {
                case TimelineKind::TransformConstraint: add(15, t.constraint); break;
                case TimelineKind::PathConstraintPosition: add(16, t.constraint); break;
                case TimelineKind::PathConstraintSpacing: add(17, t.constraint); break;
                case TimelineKind::PathConstraintMix: add(18, t.constraint); break;
                default: break;
                }
            } else if constexpr (std::is_same_v<T, SequenceTimeline>) {
                add(19, attachment_low(t.attachment, t.slot));
            } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline>) {
                // Shifting the index by one reserves 0 for a timeline without a specific
                // constraint, keeping it apart from constraint 0.
                const uint32_t target = t.constraint ? static_cast<uint32_t>(*t.constraint + 1) : 0u;
                // The property goes above the low 20 bits and the target below, which stay
                // separate while the target is under 1048576. Damping (2) on constraint 3 gives
                // 2097152 | 4 = 2097156.
                add(20, (static_cast<uint32_t>(t.property) * 1048576u) | target);
            } else if constexpr (std::is_same_v<T, PhysicsResetTimeline>) {
                add(21, t.constraint ? static_cast<uint32_t>(*t.constraint + 1) : 0u);
            } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                add(t.kind == TimelineKind::SliderMix ? 23 : 22, t.slider);
            } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                add(24, static_cast<uint32_t>(name_hash(t.folder)));
            }
        },
        value);
    return out;
}

void Timeline::apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha,
                     PoseBlend blend, MixDirection direction) const {
    // Returning here means each alternative's apply can count on at least one key.
    if (frames().empty()) return;
    const ApplyArgs args{lastTime, time, events, alpha, blend, direction};
    std::visit([&](const auto& t) { t.apply(skeleton, args); }, value);
}

}  // namespace rw
