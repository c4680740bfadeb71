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
    float psx = parent.ascaleX, psy = parent.ascaleY;
    float sx = psx, sy = psy;
    float csx = child.ascaleX;
    float os1, s2;
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    float os2;
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }

    const float cx = child.ax;
    float cy, cwx, cwy;
    const bool uniformParent = std::abs(psx - psy) <= 0.0001f;
    if (uniformParent && !stretch) {
        cy = child.ay;
        cwx = parent.a * cx + parent.b * cy + parent.worldX;
        cwy = parent.c * cx + parent.d * cy + parent.worldY;
    } else {
        cy = 0;
        cwx = parent.a * cx + parent.worldX;
        cwy = parent.c * cx + parent.worldY;
    }

    float ppa = skeleton.scaleX, ppb = 0, ppc = 0, ppd = skeleton.scaleY, ppx = skeleton.x, ppy = skeleton.y;
    if (parent.parent) {
        const Bone& pp = skeleton.bones[*parent.parent];
        ppa = pp.a;
        ppb = pp.b;
        ppc = pp.c;
        ppd = pp.d;
        ppx = pp.worldX;
        ppy = pp.worldY;
    }
    const float det = ppa * ppd - ppb * ppc;
    const float id = std::abs(det) <= 0.0001f ? 0 : 1 / det;

    float x = cwx - ppx, y = cwy - ppy;
    const float dx = (x * ppd - y * ppb) * id - px, dy = (y * ppa - x * ppc) * id - py;
    const float l1 = std::sqrt(dx * dx + dy * dy);
    const float l2 = child.data.length * csx;
    if (l1 < 0.0001f) {
        apply_one(skeleton, parentIndex, targetX, targetY, false, stretch, false, volumetric, alpha);
        Bone::update_world_transform_with(skeleton, childIndex, cx, cy, 0, child.ascaleX, child.ascaleY,
                                          child.ashearX, child.ashearY);
        return;
    }

    x = targetX - ppx;
    y = targetY - ppy;
    float tx = (x * ppd - y * ppb) * id - px, ty = (y * ppa - x * ppc) * id - py;
    float dd = tx * tx + ty * ty;
    if (softness != 0) {
        const float soft = softness * psx * (csx + 1) * 0.5f;
        const float td = std::sqrt(dd);
        const float sd = td - l1 - l2 * psx + soft;
        if (sd > 0 && td > 0) {
            float p = soft != 0 ? std::min(1.0f, sd / (2 * soft)) - 1 : 0;
            p = (sd - soft * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }

    float a1, a2;
    if (uniformParent) {
        const float l2s = l2 * psx;
        const float denominator = 2 * l1 * l2s, numerator = dd - l1 * l1 - l2s * l2s;
        // A child without length makes the quotient ±infinity, which the clamps below take as out of reach or
        // folded back; only 0 / 0, the target exactly at the parent's length, is left straight.
        float cosine = denominator != 0 ? numerator / denominator
                       : numerator > 0  ? 2.0f
                       : numerator < 0  ? -2.0f
                                        : 1.0f;
        if (cosine < -1) {
            cosine = -1;
            a2 = pi * bend;
        } else if (cosine > 1) {
            cosine = 1;
            a2 = 0;
            if (stretch && l1 + l2s > 0)
                stretch_scales((std::sqrt(dd) / (l1 + l2s) - 1) * alpha + 1, uniform, volumetric, sx, sy);
        } else {
            a2 = std::acos(cosine) * bend;
        }
        const float a = l1 + l2s * cosine, b = l2s * std::sin(a2);
        a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
    } else {
        const float a = psx * l2, b = psy * l2;
        const float aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
        float c = aa * dd + bb * l1 * l1 - aa * bb;
        const float c1 = -2 * bb * l1, c2 = bb - aa;
        const float d = c1 * c1 - 4 * c2 * c;
        bool solved = false;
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
                    a1 = ta - std::atan2(yy, r);
                    a2 = psx != 0 && psy != 0 ? std::atan2(yy / psy, (r - l1) / psx)
                                              : std::atan2(yy * psx, (r - l1) * psy);
                    solved = true;
                }
            }
        }
        if (!solved) {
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
            if (dd <= (minDist + maxDist) * 0.5f) {
                a1 = ta - std::atan2(minY * bend, minX);
                a2 = minAngle * bend;
            } else {
                a1 = ta - std::atan2(maxY * bend, maxX);
                a2 = maxAngle * bend;
            }
        }
    }

    const float os = std::atan2(cy, cx) * s2;
    const float parentRotation = parent.arotation;
    a1 = wrap_degrees((a1 - os) * radDeg + os1 - parentRotation);
    Bone::update_world_transform_with(skeleton, parentIndex, px, py, parentRotation + a1 * alpha, sx, sy, 0, 0);

    const float childRotation = child.arotation;
    a2 = wrap_degrees(((a2 + os) * radDeg - child.ashearX) * s2 + os2 - childRotation);
    Bone::update_world_transform_with(skeleton, childIndex, cx, cy, childRotation + a2 * alpha, child.ascaleX,
                                      child.ascaleY, child.ashearX, child.ashearY);
}

}  // namespace rw
