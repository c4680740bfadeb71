/*
 * Writes the current runtime values of constraints and sliders, as well as physics resets and
 * events, as keys of the selected animation. Each function reads the key time and its values
 * first, then changes the animation inside edit_selected_animation, where it finds the matching
 * timeline or appends a new one. The constraint functions for IK, transform, path and physics
 * values drop the held pose values they have just keyed, and only when the edit reports success,
 * so a pose that was not keyed is kept.
 */
#include <utility>
#include "editor/app/keys/constraint_keys.h"

#include "editor/app/keys/key_insert.h"

namespace rw {

namespace {

// The constraint timeline of one kind and constraint, the key written with the preset.
void key_constraint_curves(EditorApp& app, Animation& animation, TimelineKind kind, size_t constraint, float time,
                           std::span<const float> values) {
    // Kind and constraint together identify the timeline, so the position, spacing and mix keys of
    // one path constraint land in three separate timelines.
    ConstraintTimeline& t = find_or_append_timeline<ConstraintTimeline>(
        animation, [&](const ConstraintTimeline& c) { return c.kind == kind && c.constraint == constraint; },
        [&] { return ConstraintTimeline(kind, constraint); });
    insert_curve_key(app.curve_preset, t.curves, time, values);
}

}  // namespace

float physics_property_value(const PhysicsConstraint& c, PhysicsProperty property) {
    switch (property) {
    case PhysicsProperty::Inertia: return c.inertia;
    case PhysicsProperty::Strength: return c.strength;
    case PhysicsProperty::Damping: return c.damping;
    // Mass is keyed in its inverse form, so a mass of 4 goes into the timeline as 0.25.
    case PhysicsProperty::Mass: return c.massInverse;
    case PhysicsProperty::Wind: return c.wind;
    case PhysicsProperty::Gravity: return c.gravity;
    case PhysicsProperty::Mix:
    default: return c.mix;
    }
}

void key_ik_constraint(EditorApp& app, size_t constraint) {
    const float time = key_time(app);
    const IkConstraint& ik = app.skeleton.ik[constraint];
    const float values[] = {ik.mix, ik.softness};
    const IkFrame flags{ik.bendDirection, ik.compress, ik.stretch};
    // Handled apart from the other constraints because an IK timeline carries a flags list beside
    // its curves, and both must have one entry per frame in the same order.
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        for (size_t i = 0; i < animation.timelines.size(); ++i) {
            // The search reads through const access; edit(i), which hands out the writable
            // timeline, is called for the matching entry only.
            const auto* found = std::as_const(animation.timelines)[i].get<IkConstraintTimeline>();
            if (!found || found->constraint != constraint) continue;
            Timeline& timeline = animation.timelines.edit(i);
            IkConstraintTimeline* t = timeline.get<IkConstraintTimeline>();
            // Must run before the frame index is taken: it sorts the frames and brings flags to
            // the frame count, without which the insert or the index into flags below could fall
            // outside the list.
            repair_frames(timeline);
            const size_t before = t->curves.frame_count();
            const size_t k = t->curves.set_frame(time, values);
            // A grown frame count means set_frame inserted a frame, otherwise it replaced one.
            // With frames at 0 and 1, a key at 0.5 raises the count to 3 and inserts flags at
            // index 1; a key at 1 leaves the count at 2 and overwrites flags[1].
            if (t->curves.frame_count() > before) t->flags.insert(t->flags.begin() + static_cast<std::ptrdiff_t>(k), flags);
            else t->flags[k] = flags;
            // set_frame knows nothing of the curve preset, so the same key is written once more
            // through insert_curve_key, after flags is back in step.
            insert_curve_key(app.curve_preset, t->curves, time, values);
            return;
        }
        IkConstraintTimeline t;
        t.constraint = constraint;
        insert_curve_key(app.curve_preset, t.curves, time, values);
        // The new timeline has exactly one frame, so it gets exactly one flags entry.
        t.flags = {flags};
        animation.timelines.push_back(Timeline{std::move(t)});
    });
    if (keyed) app.drop_pose_values(PoseValue::IkMix, PoseValue::IkStretch, constraint);
}

void key_transform_constraint(EditorApp& app, size_t constraint) {
    const float time = key_time(app);
    const TransformConstraint& c = app.skeleton.transform[constraint];
    // The order here is the channel order of the timeline, so it must not be changed on its own.
    const float values[] = {c.mixRotate, c.mixX, c.mixY, c.mixScaleX, c.mixScaleY, c.mixShearY};
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        key_constraint_curves(app, animation, TimelineKind::TransformConstraint, constraint, time, values);
    });
    if (keyed) app.drop_pose_values(PoseValue::TransformMixRotate, PoseValue::TransformMixShearY, constraint);
}

void key_path_constraint(EditorApp& app, size_t constraint) {
    const float time = key_time(app);
    const PathConstraint& c = app.skeleton.path[constraint];
    const float position[] = {c.position}, spacing[] = {c.spacing}, mixes[] = {c.mixRotate, c.mixX, c.mixY};
    // One edit covers all three timelines, so they share one key time and one result decides
    // whether the held values are dropped.
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        key_constraint_curves(app, animation, TimelineKind::PathConstraintPosition, constraint, time, position);
        key_constraint_curves(app, animation, TimelineKind::PathConstraintSpacing, constraint, time, spacing);
        key_constraint_curves(app, animation, TimelineKind::PathConstraintMix, constraint, time, mixes);
    });
    if (keyed) app.drop_pose_values(PoseValue::PathPosition, PoseValue::PathMixY, constraint);
}

void key_physics_property(EditorApp& app, size_t constraint, PhysicsProperty property) {
    const float time = key_time(app);
    const float value[] = {physics_property_value(app.skeleton.physics[constraint], property)};
    const bool keyed = edit_selected_animation(app, [&](Animation& animation) {
        PhysicsConstraintTimeline& t = find_or_append_timeline<PhysicsConstraintTimeline>(
            animation,
            [&](const PhysicsConstraintTimeline& p) { return p.constraint == constraint && p.property == property; },
            [&] {
                PhysicsConstraintTimeline p;
                p.constraint = constraint;
                p.property = property;
                return p;
            });
        insert_curve_key(app.curve_preset, t.curves, time, value);
    });
    // The held physics values follow the order of the properties (the mass is held as its inverse).
    const auto held = static_cast<PoseValue>(size_t(PoseValue::PhysicsInertia) + size_t(property));
    // The same value at both ends makes a range of one, so the constraint's other held properties
    // stay.
    if (keyed) app.drop_pose_values(held, held, constraint);
}

void key_physics_reset(EditorApp& app, std::optional<size_t> constraint) {
    const float time = key_time(app);
    edit_selected_animation(app, [&](Animation& animation) {
        // An empty constraint equals only another empty one, so resets for every physics
        // constraint have a timeline of their own, apart from those of single constraints.
        PhysicsResetTimeline& t = find_or_append_timeline<PhysicsResetTimeline>(
            animation, [&](const PhysicsResetTimeline& r) { return r.constraint == constraint; },
            [&] { return PhysicsResetTimeline{constraint, {}}; });
        const KeyPlace place = place_key(t.times, time);
        // A reset has no value beside its time, so when place_key finds one within keyTimeEpsilon
        // there is nothing to write.
        if (!place.replace) t.times.insert(t.times.begin() + static_cast<std::ptrdiff_t>(place.index), time);
    });
}

void key_slider(EditorApp& app, size_t slider, bool mix) {
    const float time = key_time(app);
    const Slider& s = app.skeleton.sliders[slider];
    const float value[] = {mix ? s.mix : s.value};
    // Value and mix are separate timeline kinds, so keying one leaves the keys of the other alone.
    const TimelineKind kind = mix ? TimelineKind::SliderMix : TimelineKind::Slider;
    edit_selected_animation(app, [&](Animation& animation) {
        SliderTimeline& t = find_or_append_timeline<SliderTimeline>(
            animation, [&](const SliderTimeline& st) { return st.kind == kind && st.slider == slider; },
            [&] { return SliderTimeline(kind, slider); });
        insert_curve_key(app.curve_preset, t.curves, time, value);
    });
}

void key_event(EditorApp& app, size_t event) {
    const float time = key_time(app);
    const EventData& d = app.document.events[event];
    edit_selected_animation(app, [&](Animation& animation) {
        // The predicate accepts any event timeline, so keys of different events share the first
        // one found; e.data records which definition a key belongs to.
        EventTimeline& t = find_or_append_timeline<EventTimeline>(
            animation, [](const EventTimeline&) { return true; }, [] { return EventTimeline{}; });
        Event e;
        e.name = d.name;
        e.string = d.string;
        e.data = event;
        e.time = time;
        e.int_ = d.int_;
        e.float_ = d.float_;
        e.volume = d.volume;
        e.balance = d.balance;
        // insertion_index places the key after others of equal time: with times 0, 1, 1, 2 a new
        // key at 1 goes to index 3. The same index is used for times and events, which keeps the
        // two lists parallel.
        const auto at = static_cast<std::ptrdiff_t>(insertion_index(t.times, time));
        t.times.insert(t.times.begin() + at, time);
        t.events.insert(t.events.begin() + at, std::move(e));
    });
}

}  // namespace rw
