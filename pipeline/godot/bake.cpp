/*
 * Plays an animation on a live skeleton at a fixed rate and turns the resulting poses into the
 * text of a Godot Animation resource. The track builders lay out one flat list of tracks, four per
 * bone, then two per slot, then four per polygon; `Sampler` finds its tracks by index arithmetic
 * alone, so builders, sampler and the final filter must agree on that layout.
 * `bake_godot_animation` steps the state and skeleton, samples each frame and copies the events,
 * and `append_godot_animation_block` then prints the result. The size check is separate and has to
 * run before a bake, because the bake itself reports no error.
 */
#include "pipeline/godot/bake.h"

#include <algorithm>
#include <cmath>

#include "core/animation/state.h"
#include "core/skeleton.h"
#include "pipeline/godot/text.h"
#include "pipeline/godot/transform.h"

namespace rw {

// The text is copied into the track, so the caller may reuse its buffer for the next key.
void GodotTrack::add(float time, std::string_view value) {
    const size_t start = begin();
    text.append(value);
    commit(time, start);
}

// `start` must be the value `begin` returned for this key, with nothing but the value text
// appended since. Equal values A at times 0, 1 and 2 end as two keys at 0 and 2: the second sets
// `lastRepeats`, the third only moves it. Holding both ends of a flat stretch keeps linear
// interpolation from drifting across it.
void GodotTrack::commit(float time, size_t start) {
    const size_t n = times.size();
    // From the second key on, the text at `start` opens with the two-character separator, which is
    // not part of the value.
    const std::string_view fresh = std::string_view(text).substr(n ? start + 2 : start);
    const bool same = n > 0 && value(n - 1) == fresh;
    if (n >= 2 && lastRepeats && same) {
        // The newest key repeats both neighbours now: it is dropped, which leaves the same text
        // under the new time.
        text.resize(start);
        // `ends` and `lastRepeats` stay as they are: the last value still ends at the same place
        // and still repeats the one before it.
        times.back() = time;
        return;
    }
    times.push_back(time);
    ends.push_back(text.size());
    lastRepeats = same;
    // Sized by the first value for as many keys as the times have room for.
    if (n == 0 && text.capacity() < (text.size() + 2) * times.capacity())
        text.reserve((text.size() + 2) * times.capacity() + 16);
}

// For the values A, A, A, B the result is 0, 2, 3: index 1 equals both neighbours, while index 2
// differs from the next. The tests for the first and last index come first, so neither neighbour
// is read out of range. An empty list gives an empty result.
std::vector<size_t> reduce_keys(const std::vector<std::string>& values) {
    std::vector<size_t> kept;
    const size_t m = values.size();
    for (size_t i = 0; i < m; ++i)
        if (i == 0 || i + 1 == m || values[i] != values[i - 1] || values[i] != values[i + 1]) kept.push_back(i);
    return kept;
}

// A duration of 2 s at 30 fps gives 61 samples, since both ends are counted. Zero, negative and
// NaN durations give one sample, the still pose.
size_t godot_sample_count(float duration, float fps) {
    const float d = std::max(duration, 0.0f);
    if (!(d > 0)) return 1;
    const double n = std::round(static_cast<double>(d * fps)) + 1;
    // Callers check the size first; this only keeps a direct call from overflowing.
    if (!(n <= static_cast<double>(kGodotMaxSamples))) return kGodotMaxSamples;
    return static_cast<size_t>(n);
}

// Counts keys before any reduction, so a scene of constant tracks is measured as if each sample
// stayed. `tracksPerSample` is applied to every animation alike and should therefore be an upper
// bound.
Status check_godot_bake_size(const SkeletonData& definition, float fps, size_t tracksPerSample) {
    if (!std::isfinite(fps)) return Status::failure("the sampling rate must be a finite number of frames per second");
    double keys = 0;
    for (const auto& animation : definition.animations) {
        const float d = animation->duration;
        if (!(d <= kGodotMaxBakeSeconds))  // also NaN and infinity
            return Status::failure("animation \"" + animation->name + "\" is too long to bake: " + godot_float_text(d) +
                                   " s (at most " + godot_float_text(kGodotMaxBakeSeconds) + " s)");
        // Same rounding as `godot_sample_count`, but without its clamp, so that an excessive count
        // is reported here instead of being cut short. A product that overflows to infinity also
        // fails the limit below.
        const double samples = d > 0 ? std::round(static_cast<double>(d * fps)) + 1 : 1;
        if (samples > static_cast<double>(kGodotMaxSamples))
            return Status::failure("animation \"" + animation->name + "\" needs too many samples to bake: " +
                                   godot_float_text(static_cast<float>(samples)) + " at " + godot_float_text(fps) +
                                   " fps (at most 1000000)");
        // Summed as a double, which cannot wrap around as an integer could. Ten seconds at 30 fps
        // with 200 tracks add 301 * 200 = 60200 keys.
        keys += samples * static_cast<double>(tracksPerSample);
    }
    if (keys > static_cast<double>(kGodotMaxBakeKeys))
        return Status::failure("the animations are too large to bake: " + godot_float_text(static_cast<float>(keys)) +
                               " keys (at most 50000000); lower the fps or shorten the animations");
    return {};
}

// The order position, rotation, scale, skew is fixed: the sampler writes to offsets 0 to 3, and
// the bake looks for skew at offset 3. All four are linear and continuous.
void godot_bone_tracks(const std::vector<std::string>& bonePaths, std::vector<GodotTrack>& tracks) {
    for (const std::string& path : bonePaths) {
        const std::string node = "Skeleton2D/" + path;
        tracks.emplace_back(node + ":position", 1, 0);
        tracks.emplace_back(node + ":rotation", 1, 0);
        tracks.emplace_back(node + ":scale", 1, 0);
        tracks.emplace_back(node + ":skew", 1, 0);
    }
}

// Colour blends between keys, whereas the drawing order is a whole number that must jump, hence
// nearest and discrete.
void godot_slot_tracks(const std::vector<std::string>& slotNodeNames, std::vector<GodotTrack>& tracks) {
    for (const std::string& name : slotNodeNames) {
        const std::string node = "Slots/" + name;
        tracks.emplace_back(node + ":modulate", 1, 0);
        tracks.emplace_back(node + ":z_index", 0, 1);
    }
}

// Only the vertices interpolate. Visibility, UVs and texture switch at their key, because blending
// the UVs of two sequence frames would show a region belonging to neither. All four tracks are
// created for every polygon to keep the stride at four; the ones left without keys are dropped
// after the bake.
void godot_attachment_tracks(const std::vector<GodotPolygon>& polygons, std::vector<GodotTrack>& tracks) {
    for (const GodotPolygon& p : polygons) {
        tracks.emplace_back(p.nodePath + ":visible", 0, 1);
        tracks.emplace_back(p.nodePath + ":polygon", 1, 0);
        tracks.emplace_back(p.nodePath + ":uv", 0, 1);
        tracks.emplace_back(p.nodePath + ":texture", 0, 1);
    }
}

namespace {

// Keys of one sample, appended to the tracks in the bone, slot, polygon layout of the track builders.
struct Sampler {
    const std::vector<GodotPolygon>& polygons;
    const std::vector<std::array<float, 2>>& pageSizes;
    const std::vector<bool>& untextured;
    std::vector<GodotTrack>& tracks;
    std::vector<GodotTransform> world;
    // Holds the unwrapped angles of the previous sample, which may lie beyond half a turn and grow
    // with each full rotation.
    std::vector<float> previousRotation;
    std::vector<float> vertices;
    // Scratch text, like `vertices` above, reused across polygons and samples to avoid an
    // allocation per key.
    std::string value;

    // Expects a skeleton whose world transforms are already updated for time `t`. Calls must come
    // in rising time order, since both the angle unwrapping and the key reduction compare with the
    // key before.
    void sample(const Skeleton& skeleton, float t, bool first) {
        const size_t boneCount = skeleton.bones.size();
        // All world transforms are converted before any local one is derived, so the next loop can
        // read a parent's entry wherever it stands in the list.
        for (size_t i = 0; i < boneCount; ++i) world[i] = godot_world_transform(skeleton.bones[i]);
        for (size_t i = 0; i < boneCount; ++i) {
            const Bone& bone = skeleton.bones[i];
            // A root bone, or one whose parent index is out of range, takes its world transform as
            // its local one.
            const GodotTransform local = bone.parent && *bone.parent < boneCount
                                             ? godot_local_transform(world[i], world[*bone.parent])
                                             : world[i];
            GodotDecomposed pose = decompose_godot_transform(local);
            if (!first) {
                // Decomposed angles can jump by a full turn between samples, and linear
                // interpolation would then spin the bone the long way round. With 3.1 before and
                // -3.1 now, the difference is -6.2, so a turn is added and about 3.18 is stored.
                // The first sample has no predecessor and keeps its angle.
                const float p = previousRotation[i];
                while (pose.rotation - p > pi) pose.rotation -= pi2;
                while (pose.rotation - p < -pi) pose.rotation += pi2;
            }
            previousRotation[i] = pose.rotation;
            GodotTrack* bt = &tracks[i * 4];
            // Each value is written straight into the track's text between `begin` and `commit`,
            // which saves a temporary string per key.
            size_t start = bt[0].begin();
            append_godot_vector2(bt[0].text, pose.x, pose.y);
            bt[0].commit(t, start);
            start = bt[1].begin();
            append_godot_float(bt[1].text, pose.rotation);
            bt[1].commit(t, start);
            start = bt[2].begin();
            append_godot_vector2(bt[2].text, pose.scaleX, pose.scaleY);
            bt[2].commit(t, start);
            start = bt[3].begin();
            append_godot_float(bt[3].text, pose.skew);
            bt[3].commit(t, start);
        }

        const size_t slotBase = boneCount * 4;
        const Color sc = skeleton.color;
        // Walks the drawing order, not the slot list: the position `z` becomes the z index, while
        // the track is chosen by the slot index `s`. A slot absent from the order gets no key in
        // this sample.
        for (size_t z = 0; z < skeleton.drawOrder.size(); ++z) {
            const size_t s = skeleton.drawOrder[z];
            if (s >= skeleton.slots.size()) continue;
            const Color& c = skeleton.slots[s].color;
            GodotTrack& modulate = tracks[slotBase + s * 2];
            size_t start = modulate.begin();
            // Slot colour is multiplied by the skeleton's colour channel by channel, so a tint of
            // the whole skeleton ends up in each slot's track.
            append_godot_color(modulate.text, sc.r * c.r, sc.g * c.g, sc.b * c.b, sc.a * c.a);
            modulate.commit(t, start);
            GodotTrack& zIndex = tracks[slotBase + s * 2 + 1];
            start = zIndex.begin();
            append_godot_uint(zIndex.text, z);
            zIndex.commit(t, start);
        }

        const size_t polygonBase = slotBase + skeleton.slots.size() * 2;
        for (size_t p = 0; p < polygons.size(); ++p) {
            const GodotPolygon& polygon = polygons[p];
            GodotTrack* pt = &tracks[polygonBase + p * 4];
            const Slot& slot = skeleton.slots[polygon.slot];
            // Several polygons can share one slot; the one whose entry name matches the slot's
            // current attachment is shown. An empty slot hides them all.
            const bool shown = slot.attachment && slot.attachment->name() == polygon.entryName;
            pt[0].add(t, shown ? "true" : "false");
            if (polygon.deformed) {
                // Keys are written even while the polygon is hidden, so its shape is right when it
                // becomes visible. An attachment that is not a mesh adds no key here.
                if (const auto* mesh = polygon.attachment->get<MeshAttachment>()) {
                    const size_t n = mesh->world_length();
                    vertices.assign(n, 0.0f);
                    compute_world_vertices(*mesh, skeleton, polygon.slot, 0, n, vertices, 0, 2);
                    godot_polygon_points(vertices);
                    value.clear();
                    append_godot_packed_vector2_array(value, vertices);
                    pt[1].add(t, value);
                }
            }
            if (polygon.sequenced) {
                GodotVertexSource source = godot_vertex_source(*polygon.attachment, slot.sequenceIndex);
                // A page index beyond the list falls back to a size of 1 by 1 instead of reading
                // past the end.
                const std::array<float, 2> size =
                    source.page < pageSizes.size() ? pageSizes[source.page] : std::array<float, 2>{1, 1};
                godot_pixel_uvs(source.uvs, size[0], size[1]);
                value.clear();
                append_godot_packed_vector2_array(value, source.uvs);
                pt[2].add(t, value);
                // A page the export has no texture for would name an undefined resource and break the scene.
                if (source.page < pageSizes.size() && !(source.page < untextured.size() && untextured[source.page])) {
                    // The resource id is `tex_` plus the page index, so the scene has to declare
                    // its textures under the same ids.
                    value = "ExtResource(\"tex_";
                    append_godot_uint(value, source.page);
                    value += "\")";
                } else {
                    value = "null";
                }
                pt[3].add(t, value);
            }
        }
    }
};

}  // namespace

// `bonePaths` and `slotNodeNames` need one entry per bone and slot of the definition, in its
// order, because the sampler computes track offsets from the skeleton's own counts. Each polygon's
// slot index must be valid, its attachment set, and `fps` above zero. A skin index out of range is
// ignored.
BakedAnimation bake_godot_animation(const std::shared_ptr<const SkeletonData>& definition, std::optional<size_t> skin,
                                    float fps, const std::vector<std::string>& bonePaths,
                                    const std::vector<std::string>& slotNodeNames,
                                    const std::vector<GodotPolygon>& polygons,
                                    const std::vector<std::array<float, 2>>& pageSizes, const Animation& animation,
                                    const std::vector<bool>& untextured) {
    BakedAnimation baked;
    baked.name = animation.name;
    const float d = std::max(animation.duration, 0.0f);
    const size_t n = godot_sample_count(d, fps);

    std::vector<GodotTrack> tracks;
    tracks.reserve(bonePaths.size() * 4 + slotNodeNames.size() * 2 + polygons.size() * 4);
    godot_bone_tracks(bonePaths, tracks);
    godot_slot_tracks(slotNodeNames, tracks);
    godot_attachment_tracks(polygons, tracks);
    // Must happen before the first key: `commit` sizes the text buffer from the capacity reserved
    // here.
    for (GodotTrack& track : tracks) {
        track.times.reserve(n);
        track.ends.reserve(n);
    }

    Skeleton skeleton(definition);
    if (skin && *skin < definition->skins.size()) skeleton.set_skin(skin);
    AnimationState state(AnimationStateData{});
    // The state holds the animation by shared pointer; the caller's animation outlives the bake.
    const size_t entry =
        state.set_animation(0, std::shared_ptr<const Animation>(std::shared_ptr<const Animation>(), &animation), true);

    Sampler sampler{polygons, pageSizes, untextured, tracks, std::vector<GodotTransform>(skeleton.bones.size()),
                    std::vector<float>(skeleton.bones.size(), 0.0f), {}, {}};
    const float frameStep = 1.0f / 60.0f;
    // Summed in double: 60 float steps of 1/60 fall just short of 1 s, and the looping state would
    // show the end of the animation where its start belongs.
    double bakedTime = 0;
    for (size_t k = 0; k < n; ++k) {
        // The cap keeps the last key inside the animation. At 30 fps a duration of 0.99 s rounds
        // to 31 samples, and the last would fall at 1.0 s without it; with 1.01 s there are 31 as
        // well, and the last stays at 1.0 s.
        const float t = std::min(static_cast<float>(k) / fps, d);
        // One whole cycle runs before the first sample, so physics and mixing have settled.
        const float target = d + t;
        // The last step poses the state at the sample's own time t: d + t rounded to a float and
        // looped can fall just short of t and miss a key on this frame. The sample at the very end
        // holds the last pose of the animation instead of the wrap to its first.
        const auto pose_at_sample = [&] {
            // The entry is rewound only for this pose. Track time and looping are put back
            // afterwards, so the next `state.update` continues from `target` and not from `t`.
            TrackEntry& e = state.entry(entry);
            e.trackTime = t;
            e.loop = !(d > 0 && t >= d);
            skeleton.set_bones_to_setup_pose();
            skeleton.set_slots_to_setup_pose();
            state.apply(skeleton);
            e.trackTime = target;
            e.loop = true;
        };
        // The tolerance of a microsecond absorbs rounding, so no tiny extra step is run for a
        // target that has practically been reached.
        if (bakedTime < static_cast<double>(target) - 0.000001) {
            do {
                // Steps are at most 1/60 s whatever the sampling rate, which keeps the simulation
                // fine-grained at low rates. The last step is cut to land on the target: at 24 fps
                // each sample takes two full steps and one of half the length.
                const float step = static_cast<float>(std::min(static_cast<double>(target) - bakedTime,
                                                               static_cast<double>(frameStep)));
                // Physics is reset on the very first step and carried on afterwards; a reset at
                // each sample would throw away the motion built up during the first cycle.
                const bool firstStep = bakedTime == 0;
                const double next = bakedTime + step;
                skeleton.time += step;
                state.update(step);
                if (next < static_cast<double>(target) - 0.000001) {
                    // Both resets come before `apply`, so that a bone or slot the animation does
                    // not key returns to its setup pose instead of keeping leftovers from the
                    // previous step.
                    skeleton.set_bones_to_setup_pose();
                    skeleton.set_slots_to_setup_pose();
                    state.apply(skeleton);
                } else {
                    pose_at_sample();
                }
                skeleton.update_world_transform(firstStep ? PhysicsMode::Reset : PhysicsMode::Update);
                if (next == bakedTime) break;  // no progress left: never spin
                bakedTime = next;
            } while (bakedTime < static_cast<double>(target) - 0.000001);
        } else if (bakedTime == 0) {
            // Reached with a zero duration: the target is 0, no step is run, and the still pose is
            // taken once.
            pose_at_sample();
            skeleton.update_world_transform(PhysicsMode::Reset);
        }
        sampler.sample(skeleton, t, k == 0);
        state.notifications.clear();  // nobody listens; keeps a long bake from piling them up
    }

    // Events are read from the timelines, not gathered from the playing state, so the additional
    // first cycle does not duplicate them and their times are not rounded to the sample grid.
    // Several event timelines are appended one after another without sorting.
    for (const Timeline& timeline : animation.timelines)
        if (const auto* events = timeline.get<EventTimeline>()) {
            const size_t m = std::min(events->times.size(), events->events.size());
            for (size_t j = 0; j < m; ++j) {
                const Event& e = events->events[j];
                baked.events.push_back({events->times[j], e.name, e.int_, e.float_, e.string});
            }
        }
    // A still pose gets the length of one frame, as a length of zero would leave nothing to play.
    baked.length = d > 0 ? d : 1.0f / fps;

    const size_t boneCount = bonePaths.size(), slotEnd = boneCount * 4 + slotNodeNames.size() * 2;
    baked.tracks.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        GodotTrack& track = tracks[i];
        // A skew track that stays at the text "0" is left out; a constant skew of another value is
        // kept, since the node needs it. Reduction has already cut a constant track to two keys at
        // most, so the comparison is short.
        if (i < boneCount * 4 && i % 4 == 3) {
            bool allEqual = true;
            for (size_t j = 1; j < track.size() && allEqual; ++j) allEqual = track.value(j) == track.value(0);
            if (allEqual && (track.size() == 0 || track.value(0) == "0")) continue;
        } else if (i >= slotEnd && track.size() == 0) {
            continue;
        }
        baked.tracks.push_back(std::move(track));
    }
    return baked;
}

// Godot passes `args` by position, so the order name, integer, float, string has to match the
// parameters of `_on_rigwright_event`. The key's time is not part of the text; the caller lists it
// separately in the same order.
std::vector<std::string> godot_event_keys(const std::vector<GodotEventKey>& events) {
    std::vector<std::string> texts;
    texts.reserve(events.size());
    for (const GodotEventKey& e : events) {
        std::string s = "{\n\"args\": [";
        append_godot_quote(s, e.name);
        s += ", ";
        append_godot_int(s, e.int_);
        s += ", ";
        append_godot_float(s, e.float_);
        s += ", ";
        append_godot_quote(s, e.string);
        s += "],\n\"method\": &\"_on_rigwright_event\"\n}";
        texts.push_back(std::move(s));
    }
    return texts;
}

namespace {

// Writes the three lines that value and method tracks have in common; `i` is the track's number
// within the animation.
void track_head(std::string& out, size_t i, std::string_view type) {
    const auto line = [&](std::string_view key, std::string_view value) {
        out += "tracks/";
        append_godot_uint(out, i);
        out += '/';
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    };
    std::string quoted = "\"";
    quoted += type;
    quoted += '"';
    line("type", quoted);
    line("imported", "false");
    line("enabled", "true");
}

// Leaves the line open: the caller appends the value and the newline.
void track_line_start(std::string& out, size_t i, std::string_view key) {
    out += "tracks/";
    append_godot_uint(out, i);
    out += '/';
    out += key;
    out += " = ";
}

}  // namespace

// `fps` should be the rate of the bake: it sets the editor step and maps key times to the cache
// below. Another rate still prints correct key times, only with fewer cache hits.
void append_godot_animation_block(std::string& out, const BakedAnimation& baked, std::string_view id, float fps,
                                  bool loop) {
    // Key times lie on the sample grid: each grid time is formatted once.
    std::vector<float> gridTime;
    std::vector<std::string> gridText;
    const auto append_time = [&](float t) {
        const double k = std::nearbyint(static_cast<double>(t) * fps);
        // The bound limits how far the cache can grow; times outside it, negative ones included,
        // are formatted directly.
        if (k >= 0 && k < 4.0e6) {
            const size_t i = static_cast<size_t>(k);
            if (i >= gridTime.size()) {
                // NaN compares unequal to everything, so a new entry is formatted at its first
                // use.
                gridTime.resize(i + 1, std::nanf(""));
                gridText.resize(i + 1);
            }
            // The grid index only selects the cache entry, and the stored time must match exactly.
            // A final key at 0.99 s and 30 fps shares entry 30 with 1.0 s, yet is printed as its
            // own time.
            if (gridTime[i] != t) {
                gridTime[i] = t;
                gridText[i].clear();
                append_godot_float(gridText[i], t);
            }
            out += gridText[i];
            return;
        }
        append_godot_float(out, t);
    };
    out += "[sub_resource type=\"Animation\" id=";
    append_godot_quote(out, id);
    out += "]\nresource_name = ";
    append_godot_quote(out, baked.name);
    out += "\nlength = ";
    append_godot_float(out, baked.length);
    out += loop ? "\nloop_mode = 1\nstep = " : "\nloop_mode = 0\nstep = ";
    append_godot_float(out, 1.0f / fps);
    out += '\n';

    for (size_t i = 0; i < baked.tracks.size(); ++i) {
        // Tracks reduce their keys as they arrive, so every key they hold is written.
        const GodotTrack& track = baked.tracks[i];
        const size_t m = track.size();
        track_head(out, i, "value");
        track_line_start(out, i, "path");
        out += "NodePath(";
        append_godot_quote(out, track.path);
        out += ")\n";
        track_line_start(out, i, "interp");
        append_godot_uint(out, track.interp);
        out += '\n';
        track_line_start(out, i, "loop_wrap");
        out += "true\n";
        track_line_start(out, i, "keys");
        out += "{\n\"times\": PackedFloat32Array(";
        for (size_t j = 0; j < m; ++j) {
            if (j) out += ", ";
            append_time(track.times[j]);
        }
        out += "),\n\"transitions\": PackedFloat32Array(";
        // Godot needs one transition per key; 1 is the linear curve.
        for (size_t j = 0; j < m; ++j) out += j ? ", 1" : "1";
        out += "),\n\"update\": ";
        append_godot_uint(out, track.update);
        out += ",\n\"values\": [";
        // Already joined by ", " while baking, and holding exactly as many values as there are
        // times, so it is copied whole.
        out += track.text;
        out += "]\n}\n";
    }
    if (!baked.events.empty()) {
        // The method track takes the number after the last value track, which keeps the numbering
        // without gaps even though some tracks were dropped.
        const size_t i = baked.tracks.size();
        track_head(out, i, "method");
        track_line_start(out, i, "path");
        out += "NodePath(\".\")\n";
        track_line_start(out, i, "interp");
        out += "1\n";
        track_line_start(out, i, "loop_wrap");
        out += "true\n";
        track_line_start(out, i, "keys");
        out += "{\n\"times\": PackedFloat32Array(";
        for (size_t j = 0; j < baked.events.size(); ++j) {
            if (j) out += ", ";
            // Event times may lie between samples, so they bypass the grid cache.
            append_godot_float(out, baked.events[j].time);
        }
        out += "),\n\"transitions\": PackedFloat32Array(";
        for (size_t j = 0; j < baked.events.size(); ++j) out += j ? ", 1" : "1";
        out += "),\n\"values\": [";
        const std::vector<std::string> texts = godot_event_keys(baked.events);
        for (size_t j = 0; j < texts.size(); ++j) {
            if (j) out += ", ";
            out += texts[j];
        }
        out += "]\n}\n";
    }
    out += '\n';
}

}  // namespace rw
