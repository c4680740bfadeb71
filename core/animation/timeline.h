#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/animation/curve.h"
#include "core/constraint/physics.h"

namespace rw {

struct Skeleton;
struct Attachment;

enum class TimelineKind : uint8_t {
    Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY,
    Rgba, Rgb, Alpha, Rgba2, Rgb2, Attachment, Deform, Event, DrawOrder, IkConstraint,
    TransformConstraint, PathConstraintPosition, PathConstraintSpacing, PathConstraintMix, PhysicsConstraint,
    PhysicsConstraintReset, Slider, SliderMix, Sequence, DrawOrderFolder,
};

// How a timeline combines its keyed value with the pose.
enum class PoseBlend : uint8_t { Setup, First, Replace, Add };
// Out while the animation is being mixed out.
enum class MixDirection : uint8_t { In, Out };
enum class SequenceMode : uint8_t { Hold, Once, Loop, Pingpong, OnceReverse, LoopReverse, PingpongReverse };
enum class PhysicsProperty : uint8_t { Inertia, Strength, Damping, Mass, Wind, Gravity, Mix };

// Indices, ascending, of the constraints whose global flag for the property is set.
std::vector<size_t> global_physics_constraints(std::span<const PhysicsConstraint> constraints, PhysicsProperty property);

// Property number in the high 32 bits, the target in the low 32.
using PropertyId = uint64_t;

// Value channels per frame of the curve kinds; 0 for the discrete kinds.
size_t channel_count(TimelineKind kind);

struct Event {
    std::string name, string;
    size_t data = 0;  // index of its EventData
    float time = 0;
    int32_t int_ = 0;
    float float_ = 0, volume = 1, balance = 0;
};

struct IkFrame {
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
    friend bool operator==(const IkFrame&, const IkFrame&) = default;
};

struct SequenceFrame {
    int32_t index = 0;
    float delay = 0;  // seconds per sequence frame
    SequenceMode mode = SequenceMode::Hold;
};

// The shared parameters of every apply, passed on to the kind's own rule.
struct ApplyArgs {
    float lastTime, time;
    std::vector<Event>* events;
    float alpha;
    PoseBlend blend;
    MixDirection direction;
};

// Rotate, Translate(X/Y), Scale(X/Y), Shear(X/Y).
struct BoneTimeline {
    TimelineKind kind;
    size_t bone;
    CurveTimeline curves;
    BoneTimeline(TimelineKind k, size_t b) : kind(k), bone(b), curves(channel_count(k)) {}
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

// Rgba, Rgb, Alpha, Rgba2, Rgb2.
struct ColorTimeline {
    TimelineKind kind;
    size_t slot;
    CurveTimeline curves;
    ColorTimeline(TimelineKind k, size_t s) : kind(k), slot(s), curves(channel_count(k)) {}
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct AttachmentTimeline {
    size_t slot = 0;
    std::vector<float> times;
    std::vector<std::optional<std::string>> names;  // none: no attachment
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct DeformTimeline {
    size_t slot = 0;
    std::shared_ptr<const Attachment> attachment;  // whose deform key is animated
    std::vector<float> times;
    std::vector<std::vector<float>> vertices;
    std::vector<Curve> curves;  // control values are fractions
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct EventTimeline {
    std::vector<float> times;
    std::vector<Event> events;
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct DrawOrderTimeline {
    std::vector<float> times;
    std::vector<std::optional<std::vector<size_t>>> orders;  // none: the setup order
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct DrawOrderFolderTimeline {
    std::string folder;
    std::vector<float> times;
    std::vector<std::optional<std::vector<size_t>>> orders;  // none: the folder's setup order
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct IkConstraintTimeline {
    size_t constraint = 0;
    CurveTimeline curves{2};  // mix, softness
    std::vector<IkFrame> flags;
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

// TransformConstraint, PathConstraintPosition, PathConstraintSpacing, PathConstraintMix.
struct ConstraintTimeline {
    TimelineKind kind;
    size_t constraint;
    CurveTimeline curves;
    ConstraintTimeline(TimelineKind k, size_t c) : kind(k), constraint(c), curves(channel_count(k)) {}
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct PhysicsConstraintTimeline {
    std::optional<size_t> constraint;  // none: every constraint whose global flag for the property is set
    PhysicsProperty property = PhysicsProperty::Inertia;
    CurveTimeline curves{1};
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct PhysicsResetTimeline {
    std::optional<size_t> constraint;  // none: every physics constraint
    std::vector<float> times;
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

// Slider, SliderMix.
struct SliderTimeline {
    TimelineKind kind;
    size_t slider;
    CurveTimeline curves{1};
    SliderTimeline(TimelineKind k, size_t s) : kind(k), slider(s) {}
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

struct SequenceTimeline {
    size_t slot = 0;
    std::shared_ptr<const Attachment> attachment;  // whose sequence is driven
    std::vector<float> times;
    std::vector<SequenceFrame> frames;
    void apply(Skeleton& skeleton, const ApplyArgs& args) const;
};

// The one to three property ids of a timeline, without a heap list.
struct PropertyIds {
    std::array<PropertyId, 3> ids{};
    size_t size = 0;
    const PropertyId* begin() const { return ids.data(); }
    const PropertyId* end() const { return ids.data() + size; }
    std::vector<PropertyId> list() const { return {begin(), end()}; }
};

// The keys of one property of one target, owned by its animation.
struct Timeline {
    std::variant<BoneTimeline, ColorTimeline, AttachmentTimeline, DeformTimeline, EventTimeline, DrawOrderTimeline,
                 DrawOrderFolderTimeline, IkConstraintTimeline, ConstraintTimeline, PhysicsConstraintTimeline,
                 PhysicsResetTimeline, SliderTimeline, SequenceTimeline>
        value;

    TimelineKind kind() const;
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    // The curve frames of the numeric kinds, none for the discrete ones.
    const CurveTimeline* curves() const;
    CurveTimeline* curves();

    std::span<const float> frames() const;
    float last_time() const;
    void remove_frame(size_t index);
    PropertyIds property_ids() const;

    // Writes the value at time into the skeleton's pose, mixed by alpha and blend. Only event timelines
    // use events (none given: nothing fires); only event and physics reset timelines use lastTime.
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha,
               PoseBlend blend, MixDirection direction) const;
};

}  // namespace rw
