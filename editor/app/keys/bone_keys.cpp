/*
 * Turns a bone's local pose into either setup data or animation keys stored relative to the setup
 * bone. In animate mode set_bone_transform holds the seven values in app.pose_overrides; otherwise
 * it writes the setup bone. key_bone_channel picks the pose to key, converts it with
 * bone_key_values, writes it into the selected animation at key_time and then drops the override.
 * The first override of a bone is the one that gets read, so the functions here avoid leaving an
 * older one in front.
 */
#include "editor/app/keys/bone_keys.h"

#include <algorithm>
#include <cmath>

#include "editor/app/keys/key_insert.h"

namespace rw {

BoneLocal bone_local(const BoneData& b) { return {b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY}; }
BoneLocal bone_local(const Bone& b) { return {b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY}; }
BoneLocal bone_applied(const Bone& b) {
    return {b.ax, b.ay, b.arotation, b.ascaleX, b.ascaleY, b.ashearX, b.ashearY};
}
BoneLocal bone_local(const PoseOverride& p) { return {p.x, p.y, p.rotation, p.scaleX, p.scaleY, p.shearX, p.shearY}; }

namespace {

PoseOverride make_override(size_t bone, const BoneLocal& v) {
    return {bone, v.x, v.y, v.rotation, v.scaleX, v.scaleY, v.shearX, v.shearY};
}

// Scale keys are factors of the setup scale: value 3 on setup 2 gives 1.5. A setup scale of 0 has
// no ratio, so the value itself is stored.
float scale_ratio(float value, float setup) { return setup == 0 ? value : value / setup; }

}  // namespace

TimelineKind bone_channel_kind(BoneChannel channel) {
    switch (channel) {
    case BoneChannel::Translate: return TimelineKind::Translate;
    case BoneChannel::Scale: return TimelineKind::Scale;
    case BoneChannel::Shear: return TimelineKind::Shear;
    case BoneChannel::Rotate:
    default: return TimelineKind::Rotate;
    }
}

float wrap_key_rotation(float difference) {
    // fmod keeps the sign and leaves less than one full turn, so a single correction is enough:
    // 350 becomes -10, 540 becomes 180, and -180 becomes 180 because the lower bound is excluded.
    float r = std::fmod(difference, 360.0f);
    if (r > 180) r -= 360;
    else if (r <= -180) r += 360;
    return r;
}

std::array<float, 2> bone_key_values(BoneChannel channel, const BoneLocal& v, const BoneData& setup) {
    switch (bone_channel_kind(channel)) {
    case TimelineKind::Translate: return {v.x - setup.x, v.y - setup.y};
    case TimelineKind::Scale: return {scale_ratio(v.scaleX, setup.scaleX), scale_ratio(v.scaleY, setup.scaleY)};
    case TimelineKind::Shear: return {v.shearX - setup.shearX, v.shearY - setup.shearY};
    default: return {wrap_key_rotation(v.rotation - setup.rotation), 0};
    }
}

const PoseOverride* find_pose_override(const EditorApp& app, size_t bone) {
    for (const PoseOverride& p : app.pose_overrides)
        if (p.bone == bone) return &p;
    return nullptr;
}

void drop_pose_overrides(EditorApp& app, size_t bone) {
    std::erase_if(app.pose_overrides, [&](const PoseOverride& p) { return p.bone == bone; });
}

void set_bone_transform(EditorApp& app, size_t bone, const BoneLocal& values, BoneChannel channel) {
    if (app.animate_mode) {
        auto it = std::find_if(app.pose_overrides.begin(), app.pose_overrides.end(),
                               [&](const PoseOverride& p) { return p.bone == bone; });
        // An existing entry is overwritten in place, since find_pose_override would never reach a
        // second one appended behind it.
        if (it != app.pose_overrides.end()) *it = make_override(bone, values);
        else app.pose_overrides.push_back(make_override(bone, values));
        if (app.auto_key && app.selected_animation) key_bone_channel(app, bone, channel);
        return;
    }
    BoneData& b = app.document.bones[bone];
    b.x = values.x;
    b.y = values.y;
    b.rotation = values.rotation;
    b.scaleX = values.scaleX;
    b.scaleY = values.scaleY;
    b.shearX = values.shearX;
    b.shearY = values.shearY;
    // The runtime bone holds its own copy of the setup data, which has to follow the document; the
    // check covers a bone the runtime skeleton does not have.
    if (bone < app.skeleton.bones.size()) app.skeleton.bones[bone].data = b;
    app.mark_document_edited();
}

void key_bone_channel(EditorApp& app, size_t bone, BoneChannel channel) {
    const BoneData setup = app.document.bones[bone];
    BoneLocal current = bone_local(setup);
    // An override wins over the runtime pose. In setup mode without an override the setup bone is
    // compared with itself, which gives offsets of 0 and, for a nonzero setup scale, factors of 1.
    if (const PoseOverride* p = find_pose_override(app, bone)) current = bone_local(*p);
    else if (app.animate_mode && bone < app.skeleton.bones.size()) current = bone_local(app.skeleton.bones[bone]);
    const float time = key_time(app);
    const TimelineKind kind = bone_channel_kind(channel);
    edit_selected_animation(app, [&](Animation& animation) {
        const std::array<float, 2> values = bone_key_values(channel, current, setup);
        BoneTimeline& t = find_or_append_timeline<BoneTimeline>(
            animation, [&](const BoneTimeline& b) { return b.kind == kind && b.bone == bone; },
            [&] { return BoneTimeline(kind, bone); });
        // bone_key_values returns two floats for every channel, so the span is cut to the
        // timeline's channel count and the filler 0 of Rotate stays out of a one-channel timeline.
        insert_curve_key(app.curve_preset, t.curves, time, std::span<const float>(values.data(), std::min<size_t>(t.curves.channels, values.size())));
    });
    drop_pose_overrides(app, bone);
}

void key_bone(EditorApp& app, size_t bone) {
    for (BoneChannel c : {BoneChannel::Rotate, BoneChannel::Translate, BoneChannel::Scale, BoneChannel::Shear})
        key_bone_channel(app, bone, c);
    drop_pose_overrides(app, bone);
}

void key_constrained_bone(EditorApp& app, size_t bone) {
    const BoneLocal applied =
        bone < app.skeleton.bones.size() ? bone_applied(app.skeleton.bones[bone]) : bone_local(app.document.bones[bone]);
    // Older overrides must go first, after the applied pose has been copied: key_bone_channel
    // takes the first match and would key them instead of the entry pushed below.
    drop_pose_overrides(app, bone);
    for (BoneChannel c : {BoneChannel::Rotate, BoneChannel::Translate, BoneChannel::Scale, BoneChannel::Shear}) {
        // Pushed again for each channel because key_bone_channel drops the override when it
        // finishes; after the last channel none is left.
        app.pose_overrides.push_back(make_override(bone, applied));
        key_bone_channel(app, bone, c);
    }
}

}  // namespace rw
