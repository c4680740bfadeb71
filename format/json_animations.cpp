// The "animations" section: one animation object, its slot and bone timelines, and the constraint,
// physics and slider timelines.
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json_animations.h"

namespace rw {

// Builds the name lookups that turn the names in an animation into positions in the skeleton's
// lists. Those lists must be complete by now, because each lookup is built here from what its list
// holds. The bone and slot lookups come ready made from the caller.
AnimationReadContext::AnimationReadContext(const SkeletonData& d, const NameIndex& b, const NameIndex& s, float sc)
    : data(d), bones(b), slots(s), scale(sc) {
    ik.build(d.ik);
    transform.build(d.transform);
    path.build(d.path);
    physics.build(d.physics);
    sliders.build(d.sliders);
    skins.build(d.skins);
    events.build(d.events);
}

// Charges key values to a budget that lasts as long as this context. Comparing with what is left,
// instead of adding first, keeps a huge request from wrapping round the counter. With a limit of
// 100 and 90 spent, 10 more pass and 11 are refused. A refusal leaves the count unchanged, so the
// subtraction never goes below zero.
bool AnimationReadContext::spend(uint64_t values) {
    if (values > maxDocumentKeyValues - keyValues) return false;
    keyValues += values;
    return true;
}

// The match is exact, case included. None tells read_physics to skip the member. "reset" is absent
// from the table because it is a timeline of bare times, which read_physics picks out before it
// asks here.
std::optional<PhysicsProperty> parse_physics_property(std::string_view text) {
    static constexpr std::pair<std::string_view, PhysicsProperty> names[] = {
        {"inertia", PhysicsProperty::Inertia}, {"strength", PhysicsProperty::Strength},
        {"damping", PhysicsProperty::Damping}, {"mass", PhysicsProperty::Mass},
        {"wind", PhysicsProperty::Wind},       {"gravity", PhysicsProperty::Gravity},
        {"mix", PhysicsProperty::Mix},
    };
    for (const auto& [name, property] : names)
        if (name == text) return property;
    return std::nullopt;
}

// The reverse of parse_physics_property. The two lists must agree, or a written timeline would be
// skipped when it is read again. Inertia has no case of its own and comes from the default.
const char* physics_property_text(PhysicsProperty property) {
    switch (property) {
    case PhysicsProperty::Strength: return "strength";
    case PhysicsProperty::Damping: return "damping";
    case PhysicsProperty::Mass: return "mass";
    case PhysicsProperty::Wind: return "wind";
    case PhysicsProperty::Gravity: return "gravity";
    case PhysicsProperty::Mix: return "mix";
    default: return "inertia";
    }
}

// These names must stay equal to the ones read_bones compares with, since an unknown name is
// passed over there without an error. Rotate comes from the default, as does a kind that is no
// bone timeline.
const char* bone_timeline_name(TimelineKind kind) {
    switch (kind) {
    case TimelineKind::Translate: return "translate";
    case TimelineKind::TranslateX: return "translatex";
    case TimelineKind::TranslateY: return "translatey";
    case TimelineKind::Scale: return "scale";
    case TimelineKind::ScaleX: return "scalex";
    case TimelineKind::ScaleY: return "scaley";
    case TimelineKind::Shear: return "shear";
    case TimelineKind::ShearX: return "shearx";
    case TimelineKind::ShearY: return "sheary";
    default: return "rotate";
    }
}

// Only one spelling is written for each kind, though read_slots also takes "color" for rgba and
// "twoColor" for rgba2. A document that used those comes back out with the names below.
const char* color_timeline_name(TimelineKind kind) {
    switch (kind) {
    case TimelineKind::Rgba: return "rgba";
    case TimelineKind::Rgb: return "rgb";
    case TimelineKind::Rgba2: return "rgba2";
    case TimelineKind::Rgb2: return "rgb2";
    default: return "alpha";
    }
}

// Only called for path constraint kinds; the transform kind shares the same timeline type and is
// split off beforehand in write_animations_json.
const char* path_timeline_name(TimelineKind kind) {
    switch (kind) {
    case TimelineKind::PathConstraintMix: return "mix";
    case TimelineKind::PathConstraintPosition: return "position";
    default: return "spacing";
    }
}

namespace {

using Object = JsonValue::object_t;

// The section's members when it is an object, else none.
const Object* section(const JsonValue& animation, std::string_view key) {
    const JsonValue* s = json_member(animation, key);
    return s && s->is_object() ? &s->get_ref<const Object&>() : nullptr;
}

// Looks at the first frame alone, and the spelling found there is then used for the whole
// timeline. The empty test must come first, as frames[0] does not exist in an empty list.
bool first_frame_has(const JsonArray& frames, std::string_view key) {
    return !frames.empty() && json_member(frames[0], key) != nullptr;
}

// Stored mass values are inverse masses, as in the setup record.
void invert_masses(CurveTimeline& curves) {
    // Used in both directions, since the inverse of an inverse is the mass again: 2 is stored as
    // 0.5 and written as 2. The lower bound prevents a division by zero, so a mass of 0 is stored
    // as about 1000000. Masses above that bound's inverse do not survive the round trip exactly.
    for (float& v : curves.values) v = 1 / std::max(v, 0.000001f);
}

// Like the other section readers, returns none on success and the error text on failure, and
// appends to out as it goes. A missing section is a success. An unknown slot fails the load, while
// an unknown timeline name within a slot is ignored.
AnimationStatus read_slots(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* slots = section(animation, "slots");
    if (!slots) return std::nullopt;
    for (const auto& [slotName, value] : *slots) {
        auto slot = ctx.slots.find(slotName);
        if (!slot) return "animation slot not found: " + slotName;
        if (!value.is_object()) continue;
        for (const auto& [name, member] : value.get_ref<const Object&>()) {
            const JsonArray& frames = json_elements(&member);
            // Covers the four kinds that hold whole colours. key names the member with the main
            // colour, light is its channel count (4 with alpha, 3 without), and dark asks for a
            // second colour as well.
            const auto color = [&](TimelineKind kind, std::string_view key, size_t light, bool dark) {
                ColorTimeline t(kind, *slot);
                t.curves = read_color_frames_json(frames, key, light, dark);
                out.push_back(Timeline{std::move(t)});
            };
            if (name == "rgba" || name == "color") {
                color(TimelineKind::Rgba, "color", 4, false);
            } else if (name == "rgb") {
                color(TimelineKind::Rgb, "color", 3, false);
            } else if (name == "rgba2" || name == "twoColor") {
                color(TimelineKind::Rgba2, "light", 4, true);
            } else if (name == "rgb2") {
                color(TimelineKind::Rgb2, "light", 3, true);
            } else if (name == "alpha") {
                // A key lists the member name, the value a frame takes when the member is missing,
                // and the factor applied on reading. A frame without "value" is therefore fully
                // opaque here.
                static constexpr FrameKey keys[] = {{"value", 1, 1}};
                ColorTimeline t(TimelineKind::Alpha, *slot);
                t.curves = read_value_frames_json(frames, keys);
                out.push_back(Timeline{std::move(t)});
            } else if (name == "attachment") {
                AttachmentTimeline t;
                t.slot = *slot;
                t.times = read_frame_times_json(frames);
                t.names.reserve(frames.size());
                // A frame without a name still adds an entry, so that names[k] continues to belong
                // to times[k].
                for (const JsonValue& e : frames) t.names.push_back(json_opt_text(e, "name"));
                // The order is worked out once from the unsorted times and then applied to both
                // lists. Computing it again after the times have been rearranged would give a
                // different order and pair names with the wrong times.
                const auto order = time_order(t.times);
                apply_order(t.times, order);
                apply_order(t.names, order);
                out.push_back(Timeline{std::move(t)});
            }
        }
    }
    return std::nullopt;
}

AnimationStatus read_bones(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* bones = section(animation, "bones");
    if (!bones) return std::nullopt;
    // Only translations are lengths and take the load scale: at 0.5, an x of 10 is stored as 5.
    // Rotation, scale and shear keep a factor of 1, and the scale kinds default to 1 instead of 0.
    const float s = ctx.scale;
    for (const auto& [boneName, value] : *bones) {
        auto bone = ctx.bones.find(boneName);
        if (!bone) return "animation bone not found: " + boneName;
        if (!value.is_object()) continue;
        for (const auto& [name, member] : value.get_ref<const Object&>()) {
            const JsonArray& frames = json_elements(&member);
            // The keys live in a temporary list that ends with the call to add. That is long
            // enough because the frames are read before add returns; the span must not be stored.
            const auto add = [&](TimelineKind kind, std::initializer_list<FrameKey> keys) {
                BoneTimeline t(kind, *bone);
                t.curves = read_value_frames_json(frames, std::span<const FrameKey>(keys.begin(), keys.size()));
                out.push_back(Timeline{std::move(t)});
            };
            // Rotation frames come in two spellings, "angle" and "value". The first frame decides
            // which one is read for all of them.
            if (name == "rotate")
                add(TimelineKind::Rotate, {{first_frame_has(frames, "angle") ? "angle" : "value", 0, 1}});
            else if (name == "translate")
                add(TimelineKind::Translate, {{"x", 0, s}, {"y", 0, s}});
            else if (name == "translatex")
                add(TimelineKind::TranslateX, {{"value", 0, s}});
            else if (name == "translatey")
                add(TimelineKind::TranslateY, {{"value", 0, s}});
            else if (name == "scale")
                add(TimelineKind::Scale, {{"x", 1, 1}, {"y", 1, 1}});
            else if (name == "scalex")
                add(TimelineKind::ScaleX, {{"value", 1, 1}});
            else if (name == "scaley")
                add(TimelineKind::ScaleY, {{"value", 1, 1}});
            else if (name == "shear")
                add(TimelineKind::Shear, {{"x", 0, 1}, {"y", 0, 1}});
            else if (name == "shearx")
                add(TimelineKind::ShearX, {{"value", 0, 1}});
            else if (name == "sheary")
                add(TimelineKind::ShearY, {{"value", 0, 1}});
        }
    }
    return std::nullopt;
}

// Unlike bones and slots, a constraint here holds its frames directly, with no level of timeline
// names between, so each constraint gives exactly one timeline.
AnimationStatus read_ik(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* ik = section(animation, "ik");
    if (!ik) return std::nullopt;
    for (const auto& [name, value] : *ik) {
        auto constraint = ctx.ik.find(name);
        if (!constraint) return "animation ik not found: " + name;
        const JsonArray& frames = json_elements(&value);
        // Softness is a length and follows the load scale; mix is a proportion and does not.
        const FrameKey keys[] = {{"mix", 1, 1}, {"softness", 0, ctx.scale}};
        IkConstraintTimeline t;
        t.constraint = *constraint;
        std::vector<size_t> source;
        // source receives, for each frame kept, the position of its element in the document.
        // Frames at times 2 and 1 give {1, 0}, so the flags of the second element come first,
        // beside its values.
        t.curves = read_value_frames_json(frames, keys, &source);
        // The flags follow their frame into time order (and out of it, when a later frame replaced it).
        t.flags.reserve(source.size());
        for (size_t element : source) {
            const JsonValue& e = frames[element];
            const JsonValue* bend = json_member(e, "bendPositive");
            // Only an explicit false bends the other way. A missing member, or one that is not a
            // boolean, gives 1.
            t.flags.push_back(IkFrame{bend && bend->is_boolean() && !bend->get<bool>() ? -1 : 1,
                                      json_bool(e, "compress", false), json_bool(e, "stretch", false)});
        }
        out.push_back(Timeline{std::move(t)});
    }
    return std::nullopt;
}

AnimationStatus read_transform(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* transform = section(animation, "transform");
    if (!transform) return std::nullopt;
    static constexpr FrameKey keys[] = {{"mixRotate", 1, 1}, {"mixX", 1, 1},      {"mixY", 1, 1},
                                        {"mixScaleX", 1, 1}, {"mixScaleY", 1, 1}, {"mixShearY", 1, 1}};
    // Has the same six places as keys, so both spellings fill the same timeline layout. One
    // translateMix feeds X and Y and one scaleMix feeds both scales: a translateMix of 0.5 gives
    // mixX and mixY of 0.5 each.
    static constexpr FrameKey legacy[] = {{"rotateMix", 1, 1}, {"translateMix", 1, 1}, {"translateMix", 1, 1},
                                          {"scaleMix", 1, 1},  {"scaleMix", 1, 1},     {"shearMix", 1, 1}};
    for (const auto& [name, value] : *transform) {
        auto constraint = ctx.transform.find(name);
        if (!constraint) return "animation transform not found: " + name;
        const JsonArray& frames = json_elements(&value);
        const bool old = first_frame_has(frames, "rotateMix") || first_frame_has(frames, "translateMix");
        ConstraintTimeline t(TimelineKind::TransformConstraint, *constraint);
        t.curves = read_value_frames_json(frames, old ? legacy : keys);
        out.push_back(Timeline{std::move(t)});
    }
    return std::nullopt;
}

// Depends on the path constraints being read already, because their modes decide whether a number
// is a length that has to be scaled.
AnimationStatus read_path(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* path = section(animation, "path");
    if (!path) return std::nullopt;
    for (const auto& [name, value] : *path) {
        auto constraint = ctx.path.find(name);
        if (!constraint) return "animation path not found: " + name;
        if (!value.is_object()) continue;
        // The index was just found in this same list, so it is within range.
        const PathConstraintData& data = ctx.data.path[*constraint];
        for (const auto& [timelineName, member] : value.get_ref<const Object&>()) {
            const JsonArray& frames = json_elements(&member);
            const auto add = [&](TimelineKind kind, std::span<const FrameKey> keys) {
                ConstraintTimeline t(kind, *constraint);
                t.curves = read_value_frames_json(frames, keys);
                out.push_back(Timeline{std::move(t)});
            };
            if (timelineName == "position") {
                // A fixed position is a distance along the path and follows the load scale. In the
                // other modes it stays as written: at scale 0.5, a position of 100 becomes 50 when
                // fixed and remains 100 otherwise.
                const float scale = data.positionMode == PositionMode::Fixed ? ctx.scale : 1;
                const FrameKey keys[] = {{first_frame_has(frames, "position") ? "position" : "value", 0, scale}};
                add(TimelineKind::PathConstraintPosition, keys);
            } else if (timelineName == "spacing") {
                // Spacing is a distance in two of its modes, Length and Fixed, where position has
                // just one such mode.
                const bool lengths = data.spacingMode == SpacingMode::Length || data.spacingMode == SpacingMode::Fixed;
                const FrameKey keys[] = {{first_frame_has(frames, "spacing") ? "spacing" : "value", 0,
                                          lengths ? ctx.scale : 1}};
                add(TimelineKind::PathConstraintSpacing, keys);
            } else if (timelineName == "mix") {
                static constexpr FrameKey keys[] = {{"mixRotate", 1, 1}, {"mixX", 1, 1}, {"mixY", 1, 1}};
                // As for transform constraints, the single translateMix fills both the X and the Y
                // place.
                static constexpr FrameKey legacy[] = {{"rotateMix", 1, 1}, {"translateMix", 1, 1}, {"translateMix", 1, 1}};
                const bool old = first_frame_has(frames, "rotateMix") || first_frame_has(frames, "translateMix");
                add(TimelineKind::PathConstraintMix, old ? legacy : keys);
            }
        }
    }
    return std::nullopt;
}

AnimationStatus read_physics(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* physics = section(animation, "physics");
    if (!physics) return std::nullopt;
    for (const auto& [name, value] : *physics) {
        // Stays empty when the section's name is empty: such timelines belong to no single
        // constraint. The writer puts them back under an empty name, so only a name that is not
        // empty has to be found.
        std::optional<size_t> constraint;
        if (!name.empty()) {
            constraint = ctx.physics.find(name);
            if (!constraint) return "animation physics not found: " + name;
        }
        if (!value.is_object()) continue;
        for (const auto& [propertyName, member] : value.get_ref<const Object&>()) {
            const JsonArray& frames = json_elements(&member);
            // A reset has times and no values, so it is read apart from the properties and sorted
            // on its own.
            if (propertyName == "reset") {
                PhysicsResetTimeline t;
                t.constraint = constraint;
                t.times = read_frame_times_json(frames);
                apply_order(t.times, time_order(t.times));
                out.push_back(Timeline{std::move(t)});
            } else if (auto property = parse_physics_property(propertyName)) {
                static constexpr FrameKey keys[] = {{"value", 0, 1}};
                PhysicsConstraintTimeline t;
                t.constraint = constraint;
                t.property = *property;
                t.curves = read_value_frames_json(frames, keys);
                // Must follow the reading of the frames, since the document holds masses and the
                // timeline holds their inverses. write_physics_frames turns them back.
                if (*property == PhysicsProperty::Mass) invert_masses(t.curves);
                out.push_back(Timeline{std::move(t)});
            }
        }
    }
    return std::nullopt;
}

AnimationStatus read_sliders(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const Object* sliders = section(animation, "sliders");
    if (!sliders) return std::nullopt;
    for (const auto& [name, value] : *sliders) {
        auto slider = ctx.sliders.find(name);
        if (!slider) return "animation slider not found: " + name;
        if (!value.is_object()) continue;
        for (const auto& [timelineName, member] : value.get_ref<const Object&>()) {
            const bool mix = timelineName == "mix";
            // Filters before any timeline is built. "value" and "time" both give the Slider kind,
            // which is written back as "value".
            if (!mix && timelineName != "value" && timelineName != "time") continue;
            // The member is called "value" for both kinds, but a frame that lacks it means full
            // mix in one case and 0 in the other.
            const FrameKey keys[] = {{"value", mix ? 1.0f : 0.0f, 1}};
            SliderTimeline t(mix ? TimelineKind::SliderMix : TimelineKind::Slider, *slider);
            t.curves = read_value_frames_json(json_elements(&member), keys);
            out.push_back(Timeline{std::move(t)});
        }
    }
    return std::nullopt;
}

}  // namespace

// Runs every section reader over one animation and stops at the first failure, dropping the
// timelines gathered so far. A value that is not an object gives an animation with no timelines
// and a duration of 0.
Result<Animation, std::string> read_animations_json(AnimationReadContext& ctx, const std::string& name,
                                                   const JsonValue& value) {
    using R = Result<Animation, std::string>;
    std::vector<Timeline> timelines;
    if (value.is_object()) {
        using Reader = AnimationStatus (*)(AnimationReadContext&, const JsonValue&, std::vector<Timeline>&);
        // The order here is the order of the timelines in the finished animation, whatever the
        // order of the sections in the document.
        static constexpr Reader readers[] = {read_slots,       read_bones,
                                             read_ik,          read_transform,
                                             read_path,        read_physics,
                                             read_sliders,     read_attachment_timelines_json,
                                             read_draw_order_json, read_draw_order_folders_json,
                                             read_event_timeline_json};
        for (Reader reader : readers)
            if (auto failure = reader(ctx, value, timelines)) return R::failure(std::move(*failure));
    }
    // The duration is unknown until the timelines are in place, so it starts at 0 and is raised to
    // the latest last key: ends at 0.8 and 1.5 give 1.5. The loop goes over animation.timelines
    // because the local list has been moved from.
    Animation animation(name, std::move(timelines), 0);
    for (const Timeline& t : animation.timelines) {
        const float last = t.last_time();
        if (last > animation.duration) animation.duration = last;  // NaN never compares greater
    }
    return animation;
}

// A document without animations is valid and adds none. On a failure, the animations read before
// it are still in ctx.data.
JsonStatus read_animations_section_json(const JsonValue& root, JsonReadContext& ctx) {
    const JsonValue* animations = json_member(root, "animations");
    if (!animations || !animations->is_object()) return {};
    // One context serves all the animations, so the lookups are built once and the key value
    // budget applies to their sum, not to each one.
    AnimationReadContext animationCtx(ctx.data, ctx.bones, ctx.slots, ctx.scale);
    ctx.data.animations.reserve(animations->size());
    for (const auto& [name, value] : animations->get_ref<const Object&>()) {
        auto animation = read_animations_json(animationCtx, name, value);
        if (!animation) return skeleton_failure(animation.error());
        ctx.data.animations.push_back(std::make_shared<const Animation>(std::move(*animation)));
    }
    return {};
}

namespace {

// The object under key, made an object when it is missing or of another kind.
JsonValue& object_at(JsonValue& parent, const std::string& key) {
    // Indexing adds a null member when the key is missing, which the next test turns into an
    // object. An object already there is kept, so that several timelines of one bone gather under
    // its name.
    JsonValue& v = parent[key];
    if (!v.is_object()) v = JsonValue::object();
    return v;
}

constexpr const char* valueKey[] = {"value"};
constexpr const char* xyKeys[] = {"x", "y"};

// Keeps the address of the curves, not a copy. The frames may be written later through the
// context's deferred list, so the curves must outlive this call; those of the skeleton do, but a
// local's would not.
FrameSource value_source(const CurveTimeline& curves, std::span<const char* const> keys) {
    FrameSource source;
    source.curves = &curves;
    source.keys = keys;
    return source;
}

JsonValue write_bone_frames(AnimationWriteContext& ctx, const BoneTimeline& t) {
    // The pair kinds hold two values per frame and the rest one; the keys chosen must match that
    // count.
    const bool pair = t.kind == TimelineKind::Translate || t.kind == TimelineKind::Scale || t.kind == TimelineKind::Shear;
    return write_frames_json(ctx, value_source(t.curves, pair ? std::span<const char* const>(xyKeys) : valueKey));
}

JsonValue write_color_timeline(AnimationWriteContext& ctx, const ColorTimeline& t) {
    FrameSource source = value_source(t.curves, valueKey);
    // Alpha is a plain number under "value". The other kinds are written as colours, with the same
    // channel counts and dark colour that read_slots asks for.
    if (t.kind != TimelineKind::Alpha) {
        source.kind = FrameSource::Kind::Color;
        source.lightChannels = t.kind == TimelineKind::Rgba || t.kind == TimelineKind::Rgba2 ? 4 : 3;
        source.withDark = t.kind == TimelineKind::Rgba2 || t.kind == TimelineKind::Rgb2;
    }
    return write_frames_json(ctx, source);
}

// Takes the shorter of the two lists, so a mismatch in length cannot read past the end. A time of
// 0 is left out, while a frame without an attachment gets an explicit null name.
JsonValue write_attachment_frames(const AttachmentTimeline& t) {
    JsonValue frames = JsonValue::array();
    const size_t n = std::min(t.times.size(), t.names.size());
    for (size_t k = 0; k < n; ++k) {
        JsonValue o = JsonValue::object();
        write_time_key(o, "time", t.times[k]);
        if (t.names[k])
            o["name"] = *t.names[k];
        else
            o["name"] = nullptr;
        frames.push_back(std::move(o));
    }
    return frames;
}

JsonValue write_ik_frames(AnimationWriteContext& ctx, const IkConstraintTimeline& t) {
    FrameSource source;
    source.kind = FrameSource::Kind::Ik;
    source.curves = &t.curves;
    source.flags = &t.flags;
    return write_frames_json(ctx, source);
}

// Masses need converting back, which must not touch the skeleton's own curves. The converted copy
// ends with this function, so it bypasses the context and its deferred frames; the other
// properties use the normal way.
JsonValue write_physics_frames(AnimationWriteContext& ctx, const PhysicsConstraintTimeline& t) {
    if (t.property != PhysicsProperty::Mass) return write_frames_json(ctx, value_source(t.curves, valueKey));
    CurveTimeline masses = t.curves;  // a copy, so its frames go into the document at once
    invert_masses(masses);
    return write_value_frames_json(masses, valueKey);
}

JsonValue write_reset_frames(const PhysicsResetTimeline& t) {
    JsonValue frames = JsonValue::array();
    for (float time : t.times) {
        JsonValue o = JsonValue::object();
        // Written even when it is 0, unlike the attachment times: a reset at the start becomes an
        // object with a time of 0 instead of an empty one.
        o["time"] = key_time_json(time);
        frames.push_back(std::move(o));
    }
    return frames;
}

}  // namespace

// Sorts the timelines into one object per section and joins the sections at the end, since
// timelines of one bone or slot need not be neighbours in the list. If two timelines have the same
// target and the same name, the later one replaces the earlier.
JsonValue write_animations_json(AnimationWriteContext& ctx, const Animation& animation) {
    const SkeletonData& s = ctx.skeleton;
    JsonValue slots = JsonValue::object(), bones = JsonValue::object(), ik = JsonValue::object(),
              transform = JsonValue::object(), path = JsonValue::object(), physics = JsonValue::object(),
              sliders = JsonValue::object(), attachments = JsonValue::object(), folders = JsonValue::object();
    JsonValue o = JsonValue::object();
    static constexpr const char* transformKeys[] = {"mixRotate", "mixX", "mixY", "mixScaleX", "mixScaleY", "mixShearY"};
    static constexpr const char* pathMixKeys[] = {"mixRotate", "mixX", "mixY"};
    // A timeline whose target no longer exists is left out: its name would fail the next load.
    for (const Timeline& timeline : animation.timelines) {
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, BoneTimeline>) {
                    if (t.bone < s.bones.size())
                        object_at(bones, s.bones[t.bone].name)[bone_timeline_name(t.kind)] = write_bone_frames(ctx, t);
                } else if constexpr (std::is_same_v<T, ColorTimeline>) {
                    if (t.slot < s.slots.size())
                        object_at(slots, s.slots[t.slot].name)[color_timeline_name(t.kind)] = write_color_timeline(ctx, t);
                } else if constexpr (std::is_same_v<T, AttachmentTimeline>) {
                    if (t.slot < s.slots.size())
                        object_at(slots, s.slots[t.slot].name)["attachment"] = write_attachment_frames(t);
                } else if constexpr (std::is_same_v<T, IkConstraintTimeline>) {
                    if (t.constraint < s.ik.size()) ik[s.ik[t.constraint].name] = write_ik_frames(ctx, t);
                } else if constexpr (std::is_same_v<T, ConstraintTimeline>) {
                    // Transform and path constraints share this timeline type, so the kind must be
                    // tested before the index: it tells which of the two lists the index belongs
                    // to.
                    if (t.kind == TimelineKind::TransformConstraint) {
                        if (t.constraint < s.transform.size())
                            transform[s.transform[t.constraint].name] = write_frames_json(ctx, value_source(t.curves, transformKeys));
                    } else if (t.constraint < s.path.size()) {
                        const bool mix = t.kind == TimelineKind::PathConstraintMix;
                        object_at(path, s.path[t.constraint].name)[path_timeline_name(t.kind)] =
                            write_frames_json(ctx, value_source(t.curves, mix ? std::span<const char* const>(pathMixKeys)
                                                                              : valueKey));
                    }
                } else if constexpr (std::is_same_v<T, PhysicsConstraintTimeline> ||
                                     std::is_same_v<T, PhysicsResetTimeline>) {
                    // The return leaves only the visitor, so just this timeline is skipped. A
                    // timeline without a constraint passes the test and goes under the empty name
                    // that read_physics expects.
                    if (t.constraint && *t.constraint >= s.physics.size()) return;
                    JsonValue& p = object_at(physics, t.constraint ? s.physics[*t.constraint].name : std::string());
                    // Decided at compile time, because a reset timeline has neither a property nor
                    // curves and the other branch would not compile for it.
                    if constexpr (std::is_same_v<T, PhysicsResetTimeline>)
                        p["reset"] = write_reset_frames(t);
                    else
                        p[physics_property_text(t.property)] = write_physics_frames(ctx, t);
                } else if constexpr (std::is_same_v<T, SliderTimeline>) {
                    if (t.slider < s.sliders.size())
                        object_at(sliders, s.sliders[t.slider].name)[t.kind == TimelineKind::SliderMix ? "mix" : "value"] =
                            write_frames_json(ctx, value_source(t.curves, valueKey));
                } else if constexpr (std::is_same_v<T, DeformTimeline> || std::is_same_v<T, SequenceTimeline>) {
                    // Hands over the whole timeline and the shared section object, so deform and
                    // sequence timelines gather in the same place.
                    write_attachment_timeline_json(ctx, timeline, attachments);
                } else if constexpr (std::is_same_v<T, DrawOrderTimeline>) {
                    // Draw order and events belong to the animation as a whole and go straight
                    // into the result, so they are not among the sections joined below.
                    o["drawOrder"] = write_draw_order_frames_json(t, s.slots);
                } else if constexpr (std::is_same_v<T, DrawOrderFolderTimeline>) {
                    folders[t.folder] = write_draw_order_folder_frames_json(t, s.slots);
                } else if constexpr (std::is_same_v<T, EventTimeline>) {
                    o["events"] = write_event_frames_json(t, s.events);
                }
            },
            timeline.value);
    }
    const std::pair<const char*, JsonValue*> sections[] = {
        {"slots", &slots},         {"bones", &bones},     {"ik", &ik},
        {"transform", &transform}, {"path", &path},       {"physics", &physics},
        {"sliders", &sliders},     {"attachments", &attachments}, {"drawOrderFolders", &folders}};
    // Empty sections are left out, so an animation without timelines is written as an empty
    // object.
    for (auto [key, value] : sections)
        if (!value->empty()) o[key] = std::move(*value);
    return o;
}

// When deferred is given, it may refer to curves inside the skeleton, so the skeleton must stay
// alive and unchanged until those frames are written.
void write_animations_section_json(const SkeletonData& skeleton, JsonValue& root, DeferredFrames* deferred) {
    JsonValue animations = JsonValue::object();
    AnimationWriteContext ctx(skeleton, deferred);
    // Null entries are skipped. Animations are keyed by name, so of two with the same name only
    // the later is kept.
    for (const auto& animation : skeleton.animations)
        if (animation) animations[animation->name] = write_animations_json(ctx, *animation);
    // Set even when there are no animations, which gives an empty object.
    root["animations"] = std::move(animations);
}

}  // namespace rw
