#include "core/constraint/ik.h"

#include <algorithm>
#include <cmath>

#include "core/skeleton.h"

namespace rw {

namespace {

float wrap_degrees(float angle) {
    if (angle > 180)
        angle -= 360;
    else if (angle < -180)
        angle += 360;
    return angle;
}

// Scales a bone along its length by s; the other axis follows when uniform or shrinks when volumetric.
void stretch_scales(float s, bool uniform, bool volumetric, float& sx, float& sy) {
    sx *= s;
    if (uniform)
        sy *= s;
    else if (volumetric && std::abs(s) > 0.000001f)
        sy /= s;
}

// The chain's scales without their signs, and the turns that put the signs back: 180° for a flipped parent
// (os1) or child (os2), and s2 = -1 when the parent is mirrored once.
struct ChainScales {
    float psx, psy, csx, os1, os2, s2;
};

ChainScales chain_scales(const Bone& parent, const Bone& child) {
    ChainScales k{parent.ascaleX, parent.ascaleY, child.ascaleX, 0, 0, 1};
    if (k.psx < 0) {
        k.psx = -k.psx;
        k.os1 = 180;
        k.s2 = -1;
    }
    if (k.psy < 0) {
        k.psy = -k.psy;
        k.s2 = -k.s2;
    }
    if (k.csx < 0) {
        k.csx = -k.csx;
        k.os2 = 180;
    }
    return k;
}

// The space the parent bone is posed in: its own parent's world transform, or the skeleton's scale and
// position for a root. A degenerate matrix gets an inverse determinant of 0.
struct ParentSpace {
    float a, b, c, d, x, y, id;

    static ParentSpace of(const Skeleton& skeleton, const Bone& bone) {
        ParentSpace s{skeleton.scaleX, 0, 0, skeleton.scaleY, skeleton.x, skeleton.y, 0};
        if (bone.parent) {
            const Bone& pp = skeleton.bones[*bone.parent];
            s = {pp.a, pp.b, pp.c, pp.d, pp.worldX, pp.worldY, 0};
        }
        const float det = s.a * s.d - s.b * s.c;
        s.id = std::abs(det) <= 0.0001f ? 0 : 1 / det;
        return s;
    }

    // A world point in this space, relative to (ox, oy) of this space.
    void to_local(float wx, float wy, float ox, float oy, float& lx, float& ly) const {
        const float px = wx - x, py = wy - y;
        lx = (px * d - py * b) * id - ox;
        ly = (py * a - px * c) * id - oy;
    }
};

// Pulls a target near full extension back towards the chain, so that it is reached smoothly rather than
// abruptly; soft is the softness distance in the parent's space, reach2 the child's scaled length.
void soften_target(float soft, float l1, float reach2, float& tx, float& ty, float& dd) {
    const float td = std::sqrt(dd);
    const float sd = td - l1 - reach2 + soft;
    if (sd > 0 && td > 0) {
        float p = soft != 0 ? std::min(1.0f, sd / (2 * soft)) - 1 : 0;
        p = (sd - soft * (1 - p * p)) / td;
        tx -= p * tx;
        ty -= p * ty;
        dd = tx * tx + ty * ty;
    }
}

// The parent's and the child's angles in radians, in the parent's space.
struct BendAngles {
    float parent, child;
};

// Uniform parent scale: the law of cosines, clamped when out of reach (optionally stretching the parent's
// scales sx, sy to reach) or folded back when too near.
BendAngles solve_uniform(float l1, float l2, float tx, float ty, float dd, float bend, bool stretch, bool uniform,
                         bool volumetric, float alpha, float& sx, float& sy) {
    const float denominator = 2 * l1 * l2, numerator = dd - l1 * l1 - l2 * l2;
    // A child without length makes the quotient ±infinity, which the clamps below take as out of reach or
    // folded back; only 0 / 0, the target exactly at the parent's length, is left straight.
    float cosine = denominator != 0 ? numerator / denominator
                   : numerator > 0  ? 2.0f
                   : numerator < 0  ? -2.0f
                                    : 1.0f;
    float a2;
    if (cosine < -1) {
        cosine = -1;
        a2 = pi * bend;
    } else if (cosine > 1) {
        cosine = 1;
        a2 = 0;
        if (stretch && l1 + l2 > 0)
            stretch_scales((std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1, uniform, volumetric, sx, sy);
    } else {
        a2 = std::acos(cosine) * bend;
    }
    const float a = l1 + l2 * cosine, b = l2 * std::sin(a2);
    return {std::atan2(ty * a - tx * b, tx * a + ty * b), a2};
}

// Non-uniform parent scale: the child's reachable positions form an ellipse. The target is met where a circle
// around the chain's origin crosses it; when it does not, the ellipse's nearest or farthest point is taken.
BendAngles solve_ellipse(float l1, float l2, float psx, float psy, float tx, float ty, float dd, float bend) {
    const float a = psx * l2, b = psy * l2;
    const float aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
    float c = aa * dd + bb * l1 * l1 - aa * bb;
    const float c1 = -2 * bb * l1, c2 = bb - aa;
    const float d = c1 * c1 - 4 * c2 * c;
    if (d >= 0) {
        float q = std::sqrt(d);
        if (c1 < 0) q = -q;
        q = -(c1 + q) * 0.5f;
        // Either root may be undefined for a child without length or a zero parent scale.
        const bool has0 = c2 != 0, has1 = q != 0;
        if (has0 || has1) {
            const float r0 = has0 ? q / c2 : 0, r1 = has1 ? c / q : 0;
            const float r = has0 && (!has1 || std::abs(r0) < std::abs(r1)) ? r0 : r1;
            if (dd >= r * r) {
                const float yy = std::sqrt(dd - r * r) * bend;
                return {ta - std::atan2(yy, r), psx != 0 && psy != 0 ? std::atan2(yy / psy, (r - l1) / psx)
                                                                     : std::atan2(yy * psx, (r - l1) * psy)};
            }
        }
    }
    float minAngle = pi, minX = l1 - a, minDist = minX * minX, minY = 0;
    float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
    if (aa != bb) {
        c = -a * l1 / (aa - bb);
        if (std::abs(c) <= 1) {
            c = std::acos(c);
            const float xx = a * std::cos(c) + l1, yy = b * std::sin(c), dist = xx * xx + yy * yy;
            if (dist < minDist) {
                minAngle = c;
                minDist = dist;
                minX = xx;
                minY = yy;
            }
            if (dist > maxDist) {
                maxAngle = c;
                maxDist = dist;
                maxX = xx;
                maxY = yy;
            }
        }
    }
    if (dd <= (minDist + maxDist) * 0.5f) return {ta - std::atan2(minY * bend, minX), minAngle * bend};
    return {ta - std::atan2(maxY * bend, maxX), maxAngle * bend};
}

}  // namespace

void IkConstraint::update(Skeleton& skeleton, size_t index) {
    const IkConstraint& c = skeleton.ik[index];
    if (c.mix == 0) return;
    const Bone& target = skeleton.bones[c.data.target];
    const float tx = target.worldX, ty = target.worldY;
    if (c.data.bones.size() == 1) {
        apply_one(skeleton, c.data.bones[0], tx, ty, c.compress, c.stretch, c.data.uniform, c.data.volumetric,
                  c.mix);
    } else if (c.data.bones.size() == 2) {
        apply_two(skeleton, c.data.bones[0], c.data.bones[1], tx, ty, c.bendDirection, c.stretch, c.data.uniform,
                  c.data.volumetric, c.softness, c.mix);
    }
}

void IkConstraint::apply_one(Skeleton& skeleton, size_t index, float targetX, float targetY, bool compress,
                             bool stretch, bool uniform, bool volumetric, float alpha) {
    const Bone& bone = skeleton.bones[index];
    const float sx = skeleton.scaleX, sy = skeleton.scaleY;
    // A root's parent space is the skeleton's, scale included, so a mirrored skeleton aims at the target itself
    // rather than at its mirror image.
    float pa = sx, pb = 0, pc = 0, pd = sy, pwx = skeleton.x, pwy = skeleton.y;
    if (bone.parent) {
        const Bone& p = skeleton.bones[*bone.parent];
        pa = p.a;
        pb = p.b;
        pc = p.c;
        pd = p.d;
        pwx = p.worldX;
        pwy = p.worldY;
    }

    float rotationIK = -bone.ashearX - bone.arotation;
    float tx, ty;
    if (bone.data.inherit == Inherit::OnlyTranslation) {
        tx = targetX - bone.worldX;
        ty = targetY - bone.worldY;
        if (sx < 0) tx = -tx;
        if (sy < 0) ty = -ty;
    } else {
        if (bone.data.inherit == Inherit::NoRotationOrReflection) {
            const float s = std::abs(pa * pd - pb * pc) / std::max(pa * pa + pc * pc, 0.0001f);
            // A zero skeleton scale leaves no direction to take; avoid 0 / 0.
            const float sa = sx != 0 ? pa / sx : 0, sc = sy != 0 ? pc / sy : 0;
            pb = -sc * s * sx;
            pd = sa * s * sy;
            rotationIK += std::atan2(sc, sa) * radDeg;
        }
        const float det = pa * pd - pb * pc;
        if (std::abs(det) <= 0.0001f) {
            tx = ty = 0;
        } else {
            const float x = targetX - pwx, y = targetY - pwy;
            // Aim from the bone's own origin, not its parent's.
            tx = (x * pd - y * pb) / det - bone.ax;
            ty = (y * pa - x * pc) / det - bone.ay;
        }
    }
    rotationIK += std::atan2(ty, tx) * radDeg;
    if (bone.ascaleX < 0) rotationIK += 180;
    rotationIK = wrap_degrees(rotationIK);

    float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
    if (compress || stretch) {
        if (bone.data.inherit == Inherit::NoScale || bone.data.inherit == Inherit::NoScaleOrReflection) {
            tx = targetX - bone.worldX;
            ty = targetY - bone.worldY;
        }
        const float b = bone.data.length * bone.ascaleX;
        if (b > 0.0001f) {
            const float dd = std::sqrt(tx * tx + ty * ty);
            if ((compress && b > dd) || (stretch && dd > b))
                stretch_scales((dd / b - 1) * alpha + 1, uniform, volumetric, scaleX, scaleY);
        }
    }
    Bone::update_world_transform_with(skeleton, index, bone.ax, bone.ay, bone.arotation + rotationIK * alpha,
                                      scaleX, scaleY, bone.ashearX, bone.ashearY);
}

void IkConstraint::apply_two(Skeleton& skeleton, size_t parentIndex, size_t childIndex, float targetX,
                             float targetY, int32_t bendDirection, bool stretch, bool uniform, bool volumetric,
                             float softness, float alpha) {
    const Bone& parent = skeleton.bones[parentIndex];
    const Bone& child = skeleton.bones[childIndex];
    const float bend = float(bendDirection);
    const float px = parent.ax, py = parent.ay;
    float sx = parent.ascaleX, sy = parent.ascaleY;  // the parent's scales as passed on, signed
    const ChainScales k = chain_scales(parent, child);

    const float cx = child.ax;
    float cy, cwx, cwy;
    const bool uniformParent = std::abs(k.psx - k.psy) <= 0.0001f;
    if (uniformParent && !stretch) {
        cy = child.ay;
        cwx = parent.a * cx + parent.b * cy + parent.worldX;
        cwy = parent.c * cx + parent.d * cy + parent.worldY;
    } else {
        cy = 0;
        cwx = parent.a * cx + parent.worldX;
        cwy = parent.c * cx + parent.worldY;
    }

    const ParentSpace space = ParentSpace::of(skeleton, parent);
    float dx, dy;
    space.to_local(cwx, cwy, px, py, dx, dy);
    const float l1 = std::sqrt(dx * dx + dy * dy);
    const float l2 = child.data.length * k.csx;
    if (l1 < 0.0001f) {
        apply_one(skeleton, parentIndex, targetX, targetY, false, stretch, false, volumetric, alpha);
        Bone::update_world_transform_with(skeleton, childIndex, cx, cy, 0, child.ascaleX, child.ascaleY,
                                          child.ashearX, child.ashearY);
        return;
    }

    float tx, ty;
    space.to_local(targetX, targetY, px, py, tx, ty);
    float dd = tx * tx + ty * ty;
    if (softness != 0) soften_target(softness * k.psx * (k.csx + 1) * 0.5f, l1, l2 * k.psx, tx, ty, dd);

    const BendAngles angles =
        uniformParent ? solve_uniform(l1, l2 * k.psx, tx, ty, dd, bend, stretch, uniform, volumetric, alpha, sx, sy)
                      : solve_ellipse(l1, l2, k.psx, k.psy, tx, ty, dd, bend);

    const float os = std::atan2(cy, cx) * k.s2;
    const float parentRotation = parent.arotation;
    const float a1 = wrap_degrees((angles.parent - os) * radDeg + k.os1 - parentRotation);
    Bone::update_world_transform_with(skeleton, parentIndex, px, py, parentRotation + a1 * alpha, sx, sy, 0, 0);

    const float childRotation = child.arotation;
    const float a2 = wrap_degrees(((angles.child + os) * radDeg - child.ashearX) * k.s2 + k.os2 - childRotation);
    Bone::update_world_transform_with(skeleton, childIndex, cx, cy, childRotation + a2 * alpha, child.ascaleX,
                                      child.ascaleY, child.ashearX, child.ashearY);
}

}  // namespace rw
