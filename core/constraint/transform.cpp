/*
 * Blends bones towards a target bone's transform, with a separate mix for each property. An update
 * copies the target's local and world values, then takes one route: mappings from property to
 * property, a local blend, or a world blend. The first two work out new local values and hand them
 * on for the world transform, while the world route edits the matrix directly and updates the
 * applied values afterwards. No state is kept between updates, so the result depends on the pose
 * at the time of the call.
 */
#include "core/constraint/transform.h"

#include <cmath>

#include "core/skeleton.h"

namespace rw {

namespace {

// Gives the short way round for a difference of any finite size, in (-180, 180]: 350 becomes -10
// and -180 becomes 180.
float wrap_degrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return d;
}

// Corrects by one turn at most, so the input must lie within three pi of zero to end up in range;
// 3.5 becomes about -2.78.
float wrap_radians(float r) {
    if (r > pi)
        r -= pi2;
    else if (r < -pi)
        r += pi2;
    return r;
}

// Turns both axes by the same world angle, keeping their lengths and the bone's position. The old
// entries are copied first because each new one needs two of them.
void rotate_matrix(Bone& bone, float r) {
    const float cs = std::cos(r), sn = std::sin(r);
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
    bone.a = cs * a - sn * c;
    bone.b = cs * b - sn * d;
    bone.c = sn * a + cs * c;
    bone.d = sn * b + cs * d;
}

// The target's values as they stood before any constrained bone moved.
struct Source {
    // Local values, with angles in degrees. `update` fills this struct by position, so the field
    // order must match its list.
    float x, y, rotation, scaleX, scaleY, shearY;
    // World matrix: (a, c) is the x axis and (b, d) the y axis.
    float a, b, c, d, worldX, worldY;
};

float source_value(const Source& t, TransformProperty property, bool local) {
    if (local) {
        switch (property) {
        case TransformProperty::Rotate: return t.rotation;
        case TransformProperty::X: return t.x;
        case TransformProperty::Y: return t.y;
        case TransformProperty::ScaleX: return t.scaleX;
        case TransformProperty::ScaleY: return t.scaleY;
        case TransformProperty::ShearY: return t.shearY;
        }
        return 0;
    }
    switch (property) {
    case TransformProperty::Rotate: return std::atan2(t.c, t.a) * radDeg;
    case TransformProperty::X: return t.worldX;
    case TransformProperty::Y: return t.worldY;
    case TransformProperty::ScaleX: return std::sqrt(t.a * t.a + t.c * t.c);
    case TransformProperty::ScaleY: return std::sqrt(t.b * t.b + t.d * t.d);
    // The angle between the axes less a right angle, so 0 means no shear: a y axis at 120 and an x
    // axis at 10 give 20.
    case TransformProperty::ShearY: return std::atan2(t.d, t.b) * radDeg - std::atan2(t.c, t.a) * radDeg - 90;
    }
    return 0;
}

struct Pose {
    float x, y, rotation, scaleX, scaleY, shearY;
};

void apply_mappings(Skeleton& skeleton, const TransformConstraint& tc, const Source& t) {
    const TransformConstraintData& data = tc.data;
    for (const size_t index : data.bones) {
        const Bone& bone = skeleton.bones[index];
        // Mappings change this copy in their listed order, so two that write the same property
        // build on one another before the bone itself is updated once.
        Pose pose{bone.ax, bone.ay, bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearY};
        for (const TransformMapping& m : data.mappings) {
            const float s = source_value(t, m.from, data.sourceLocal);
            // A source of 45 in a range of 0 to 90 gives f = 0.5, which an output range of 0 to 2
            // turns into 1. A range of almost nothing takes f = 0, hence toMin, instead of
            // dividing by it.
            const float range = m.fromMax - m.fromMin;
            float f = std::abs(range) < 1e-9f ? 0 : (s - m.fromMin) / range;
            // Unclamped mappings run on past their ends: 180 in a range of 0 to 90 gives f = 2.
            if (m.clamp) {
                if (f < 0) f = 0;
                if (f > 1) f = 1;
            }
            const float v = m.toMin + f * (m.toMax - m.toMin);
            float* value = nullptr;
            float mix = 0;
            switch (m.to) {
            case TransformProperty::Rotate: value = &pose.rotation, mix = tc.mixRotate; break;
            case TransformProperty::X: value = &pose.x, mix = tc.mixX; break;
            case TransformProperty::Y: value = &pose.y, mix = tc.mixY; break;
            case TransformProperty::ScaleX: value = &pose.scaleX, mix = tc.mixScaleX; break;
            case TransformProperty::ScaleY: value = &pose.scaleY, mix = tc.mixScaleY; break;
            case TransformProperty::ShearY: value = &pose.shearY, mix = tc.mixShearY; break;
            }
            if (!value) continue;
            if (data.relative) {
                *value += v * mix;
            } else {
                // Rotation takes the short way: from 350 to 10 the difference is 20, not -340.
                const float d = m.to == TransformProperty::Rotate ? wrap_degrees(v - *value) : v - *value;
                *value += d * mix;
            }
        }
        Bone::update_world_transform_with(skeleton, index, pose.x, pose.y, pose.rotation, pose.scaleX, pose.scaleY,
                                          bone.ashearX, pose.shearY);
    }
}

// Adds the target's values on top of the bone's own. Scale works as a factor around 1: a target
// scale of 1.5 with no offset at mix 0.5 multiplies the bone's by 1.25.
void apply_local_relative(Skeleton& skeleton, const TransformConstraint& tc, const Source& t) {
    const TransformConstraintData& data = tc.data;
    for (const size_t index : data.bones) {
        const Bone& bone = skeleton.bones[index];
        Bone::update_world_transform_with(
            skeleton, index, bone.ax + (t.x + data.x) * tc.mixX, bone.ay + (t.y + data.y) * tc.mixY,
            bone.arotation + (t.rotation + data.rotation) * tc.mixRotate,
            bone.ascaleX * ((t.scaleX - 1 + data.scaleX) * tc.mixScaleX + 1),
            bone.ascaleY * ((t.scaleY - 1 + data.scaleY) * tc.mixScaleY + 1), bone.ashearX,
            bone.ashearY + (t.shearY + data.shearY) * tc.mixShearY);
    }
}

// Moves each value from the bone's own towards target plus offset: x = 10 with target 20, offset 2
// and mix 0.5 becomes 16. Angle differences are wrapped to take the short way.
void apply_local_absolute(Skeleton& skeleton, const TransformConstraint& tc, const Source& t) {
    const TransformConstraintData& data = tc.data;
    for (const size_t index : data.bones) {
        const Bone& bone = skeleton.bones[index];
        float rotation = bone.arotation;
        if (tc.mixRotate != 0)
            rotation = bone.arotation + wrap_degrees(t.rotation - bone.arotation + data.rotation) * tc.mixRotate;
        const float x = bone.ax + (t.x - bone.ax + data.x) * tc.mixX;
        const float y = bone.ay + (t.y - bone.ay + data.y) * tc.mixY;
        float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
        if (tc.mixScaleX != 0) scaleX = bone.ascaleX + (t.scaleX - bone.ascaleX + data.scaleX) * tc.mixScaleX;
        if (tc.mixScaleY != 0) scaleY = bone.ascaleY + (t.scaleY - bone.ascaleY + data.scaleY) * tc.mixScaleY;
        float shearY = bone.ashearY;
        if (tc.mixShearY != 0)
            shearY = bone.ashearY + wrap_degrees(t.shearY - bone.ashearY + data.shearY) * tc.mixShearY;
        Bone::update_world_transform_with(skeleton, index, x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
    }
}

void apply_world(Skeleton& skeleton, const TransformConstraint& tc, const Source& t) {
    const TransformConstraintData& data = tc.data;
    // On a target with mirrored axes angles run the other way, so the offsets change sign as they
    // are turned into radians.
    const float reflect = t.a * t.d > t.b * t.c ? degRad : -degRad;
    const float offRotation = data.rotation * reflect, offShearY = data.shearY * reflect;
    // The offset is given in the target's own space: with an unscaled target turned 90 degrees,
    // (10, 0) adds (0, 10) to its world position.
    const float tx = t.a * data.x + t.b * data.y + t.worldX, ty = t.c * data.x + t.d * data.y + t.worldY;
    const bool translate = tc.mixX != 0 || tc.mixY != 0;
    const float targetRotation = std::atan2(t.c, t.a);
    const float targetScaleX = std::sqrt(t.a * t.a + t.c * t.c), targetScaleY = std::sqrt(t.b * t.b + t.d * t.d);
    const float targetShear = wrap_radians(std::atan2(t.d, t.b) - targetRotation);

    for (const size_t index : data.bones) {
        Bone& bone = skeleton.bones[index];
        if (data.relative) {
            if (tc.mixRotate != 0) rotate_matrix(bone, wrap_radians(targetRotation + offRotation) * tc.mixRotate);
            if (translate) {
                bone.worldX += tx * tc.mixX;
                bone.worldY += ty * tc.mixY;
            }
            if (tc.mixScaleX != 0) {
                const float s = (targetScaleX - 1 + data.scaleX) * tc.mixScaleX + 1;
                bone.a *= s;
                bone.c *= s;
            }
            if (tc.mixScaleY != 0) {
                const float s = (targetScaleY - 1 + data.scaleY) * tc.mixScaleY + 1;
                bone.b *= s;
                bone.d *= s;
            }
            if (tc.mixShearY > 0) {
                // Only the y axis turns, by the target's departure from a right angle. Its length
                // is measured after scaling and put back with the new angle.
                const float r = std::atan2(bone.d, bone.b) + (targetShear - halfPi + offShearY) * tc.mixShearY;
                const float s = std::sqrt(bone.b * bone.b + bone.d * bone.d);
                bone.b = std::cos(r) * s;
                bone.d = std::sin(r) * s;
            }
        } else {
            if (tc.mixRotate != 0)
                rotate_matrix(bone, wrap_radians(targetRotation - std::atan2(bone.c, bone.a) + offRotation) *
                                        tc.mixRotate);
            if (translate) {
                bone.worldX += (tx - bone.worldX) * tc.mixX;
                bone.worldY += (ty - bone.worldY) * tc.mixY;
            }
            if (tc.mixScaleX != 0) {
                // `s` begins as the axis length and becomes a factor: length 2, target 3, no
                // offset and mix 0.5 give 2.5 / 2 = 1.25. A zero-length axis skips the division
                // and stays zero.
                const float ss = bone.a * bone.a + bone.c * bone.c;
                float s = std::sqrt(ss);
                if (ss != 0 && s != 0) s = (s + (targetScaleX - s + data.scaleX) * tc.mixScaleX) / s;
                bone.a *= s;
                bone.c *= s;
            }
            if (tc.mixScaleY != 0) {
                const float ss = bone.b * bone.b + bone.d * bone.d;
                float s = std::sqrt(ss);
                if (ss != 0 && s != 0) s = (s + (targetScaleY - s + data.scaleY) * tc.mixScaleY) / s;
                bone.b *= s;
                bone.d *= s;
            }
            if (tc.mixShearY > 0) {
                const float by = std::atan2(bone.d, bone.b);
                // Compares the angle between the target's axes with the angle between the bone's,
                // so the bone's own rotation cancels out and only the shear is corrected.
                float r = wrap_radians(std::atan2(t.d, t.b) - targetRotation - (by - std::atan2(bone.c, bone.a)));
                r = by + (r + offShearY) * tc.mixShearY;
                const float s = std::sqrt(bone.b * bone.b + bone.d * bone.d);
                bone.b = std::cos(r) * s;
                bone.d = std::sin(r) * s;
            }
        }
        Bone::update_applied_transform(skeleton, index);
    }
}

}  // namespace

void TransformConstraint::update(Skeleton& skeleton, size_t index) {
    const TransformConstraint& tc = skeleton.transform[index];
    if (tc.mixRotate == 0 && tc.mixX == 0 && tc.mixY == 0 && tc.mixScaleX == 0 && tc.mixScaleY == 0 &&
        tc.mixShearY == 0)
        return;
    const Bone& target = skeleton.bones[tc.data.target];
    const Source t{target.ax, target.ay, target.arotation, target.ascaleX, target.ascaleY, target.ashearY,
                   target.a,  target.b,  target.c,         target.d,       target.worldX,  target.worldY};
    // Mappings take precedence over the local flag, while the relative flag matters on every
    // route.
    if (!tc.data.mappings.empty())
        apply_mappings(skeleton, tc, t);
    else if (tc.data.local)
        tc.data.relative ? apply_local_relative(skeleton, tc, t) : apply_local_absolute(skeleton, tc, t);
    else
        apply_world(skeleton, tc, t);
}

}  // namespace rw
