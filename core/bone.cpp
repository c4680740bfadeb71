/*
 * Turns a bone's local pose into a world matrix and position, and works back from an edited world
 * matrix to a local pose. The forward direction stores its inputs in the applied fields and
 * combines them with the parent's world values, so the parent has to be up to date first. The
 * inherit mode selects how much of the parent's matrix reaches the bone. The backward direction
 * has its own branch for each of those modes, so a change to a mode's formula has to be made in
 * both.
 */
#include <cmath>

#include "core/skeleton.h"

namespace rw {

void Bone::update_world_transform_with(Skeleton& skeleton, size_t index, float x, float y, float rotation,
                                       float scaleX, float scaleY, float shearX, float shearY) {
    Bone& bone = skeleton.bones[index];
    bone.ax = x;
    bone.ay = y;
    bone.arotation = rotation;
    bone.ascaleX = scaleX;
    bone.ascaleY = scaleY;
    bone.ashearX = shearX;
    bone.ashearY = shearY;

    const float sx = skeleton.scaleX, sy = skeleton.scaleY;
    float rx = (rotation + shearX) * degRad;
    float ry = (90 + rotation + shearY) * degRad;
    // The columns (la, lc) and (lb, ld) are the bone's x and y axes before the parent is applied.
    // With rotation 90, no shear and scale 1 they are (0, 1) and (-1, 0).
    float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
    float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;

    // A root has no parent matrix, so the skeleton's scale and position take that place.
    if (!bone.parent) {
        bone.a = la * sx;
        bone.b = lb * sx;
        bone.c = lc * sy;
        bone.d = ld * sy;
        bone.worldX = x * sx + skeleton.x;
        bone.worldY = y * sy + skeleton.y;
        return;
    }

    const Bone& p = skeleton.bones[*bone.parent];
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // The position goes through the full parent matrix in every mode; the switch below decides
    // only the axes.
    bone.worldX = pa * x + pb * y + p.worldX;
    bone.worldY = pc * x + pd * y + p.worldY;

    switch (bone.data.inherit) {
    case Inherit::Normal:
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        return;
    case Inherit::OnlyTranslation:
        bone.a = la * sx;
        bone.b = lb * sx;
        bone.c = lc * sy;
        bone.d = ld * sy;
        return;
    case Inherit::NoRotationOrReflection: {
        float s = pa * pa + pc * pc;
        float prx;
        // s is the squared length of the parent's x axis, so the limit corresponds to a length of
        // 0.01. The y axis is rebuilt at right angles to x with length |det| / |x|, where the
        // absolute value drops a reflection. For a parent turned by 90 degrees, prx is 90 and a
        // child with rotation 0 gets rx = -90, which ends as a = 1, c = 0: the parent's turn is
        // gone.
        if (s > 0.0001f) {
            s = std::abs(pa * pd - pb * pc) / s;
            pa /= sx;
            pc /= sy;
            pb = pc * s;
            pd = pa * s;
            prx = std::atan2(pc, pa) * radDeg;
        } else {
            pa = 0;
            pc = 0;
            prx = 90 - std::atan2(pd, pb) * radDeg;
        }
        rx = (rotation + shearX - prx) * degRad;
        ry = (rotation + shearY - prx + 90) * degRad;
        la = std::cos(rx) * scaleX;
        lb = std::cos(ry) * scaleY;
        lc = std::sin(rx) * scaleX;
        ld = std::sin(ry) * scaleY;
        bone.a = (pa * la - pb * lc) * sx;
        bone.b = (pa * lb - pb * ld) * sx;
        bone.c = (pc * la + pd * lc) * sy;
        bone.d = (pc * lb + pd * ld) * sy;
        return;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {
        const float r = rotation * degRad, cr = std::cos(r), sr = std::sin(r);
        float za = (pa * cr + pb * sr) / sx;
        float zc = (pc * cr + pd * sr) / sy;
        float s = std::sqrt(za * za + zc * zc);
        // Normalising removes the parent's scale from the rotated x direction. A nearly zero
        // vector is not inverted, which avoids dividing by zero.
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // The determinant is compared with the sign that the skeleton's scale alone would give, so
        // only a reflection coming from the bones flips the y axis.
        if (bone.data.inherit == Inherit::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))) s = -s;
        const float r2 = halfPi + std::atan2(zc, za);
        const float zb = std::cos(r2) * s, zd = std::sin(r2) * s;
        // The rotation is already contained in za and zc, so only shear and scale are applied
        // here.
        la = std::cos(shearX * degRad) * scaleX;
        lb = std::cos((90 + shearY) * degRad) * scaleY;
        lc = std::sin(shearX * degRad) * scaleX;
        ld = std::sin((90 + shearY) * degRad) * scaleY;
        bone.a = (za * la + zb * lc) * sx;
        bone.b = (za * lb + zb * ld) * sx;
        bone.c = (zc * la + zd * lc) * sy;
        bone.d = (zc * lb + zd * ld) * sy;
        return;
    }
    }
}

void Bone::update_applied_transform(Skeleton& skeleton, size_t index) {
    Bone& bone = skeleton.bones[index];
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;

    if (!bone.parent) {
        bone.ax = bone.worldX - skeleton.x;
        bone.ay = bone.worldY - skeleton.y;
        bone.arotation = std::atan2(c, a) * radDeg;
        bone.ascaleX = std::sqrt(a * a + c * c);
        bone.ascaleY = std::sqrt(b * b + d * d);
        bone.ashearX = 0;
        // Same sign as for child bones, so world -> applied -> world is the identity for roots too.
        bone.ashearY = -std::atan2(a * b + c * d, a * d - b * c) * radDeg;
        return;
    }

    const Bone& p = skeleton.bones[*bone.parent];
    const float sx = skeleton.scaleX, sy = skeleton.scaleY;
    const float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // Multiplying by the inverse parent matrix turns the world offset into parent coordinates. For
    // a parent scaled by 2, pid is 0.25 and dx = 10 gives ax = 10 * (2 * 0.25) = 5.
    float pid = 1 / (pa * pd - pb * pc);
    const float dx = bone.worldX - p.worldX, dy = bone.worldY - p.worldY;
    bone.ax = dx * (pd * pid) - dy * (pb * pid);
    bone.ay = dy * (pa * pid) - dx * (pc * pid);

    float ra, rb, rc, rd, o = 0;
    if (bone.data.inherit == Inherit::OnlyTranslation) {
        ra = a;
        rb = b;
        rc = c;
        rd = d;
    } else {
        float ia, ib, ic, id;
        switch (bone.data.inherit) {
        case Inherit::NoRotationOrReflection: {
            const float s = std::abs(pa * pd - pb * pc) / std::max(pa * pa + pc * pc, 0.00000001f);
            const float sa = pa / sx, sc = pc / sy;
            // These are the y axis entries that the forward branch uses, with the minus sign and
            // the skeleton scale already included.
            const float pb2 = -sc * s * sx, pd2 = sa * s * sy;
            const float pid2 = 1 / (pa * pd2 - pb2 * pc);
            ia = pd2 * pid2;
            ib = pb2 * pid2;
            ic = pc * pid2;
            id = pa * pid2;
            // The forward branch subtracts the parent's angle from the rotation, so it is added
            // back through o.
            o = std::atan2(sc, sa) * radDeg;
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: {
            const float r = bone.rotation * degRad, cr = std::cos(r), sr = std::sin(r);
            float za = (pa * cr + pb * sr) / sx;
            float zc = (pc * cr + pd * sr) / sy;
            float s = std::sqrt(za * za + zc * zc);
            if (s > 0.00001f) s = 1 / s;
            za *= s;
            zc *= s;
            s = std::sqrt(za * za + zc * zc);
            // pid has the sign of the parent's determinant, which makes this the same reflection
            // test as in the forward branch.
            if (bone.data.inherit == Inherit::NoScale && ((pid < 0) != ((sx < 0) != (sy < 0)))) s = -s;
            const float r2 = halfPi + std::atan2(zc, za);
            const float zb = std::cos(r2) * s, zd = std::sin(r2) * s;
            const float A = za * sx, B = zb * sx, C = zc * sy, D = zd * sy;
            const float pid3 = 1 / (A * D - B * C);
            ia = D * pid3;
            ib = B * pid3;
            ic = C * pid3;
            id = A * pid3;
            // The basis already contains this rotation, so the angle found below is only what goes
            // beyond it.
            o = bone.rotation;
            break;
        }
        default:
            ia = pd * pid;
            ib = pb * pid;
            ic = pc * pid;
            id = pa * pid;
            break;
        }
        ra = ia * a - ib * c;
        rb = ia * b - ib * d;
        rc = id * c - ic * a;
        rd = id * d - ic * b;
    }

    // Rotation and shearX both turn the x axis and cannot be told apart in a matrix, so the whole
    // turn is counted as rotation.
    bone.ashearX = 0;
    bone.ascaleX = std::sqrt(ra * ra + rc * rc);
    if (bone.ascaleX > 0.0001f) {
        const float det = ra * rd - rb * rc;
        bone.ascaleY = det / bone.ascaleX;
        bone.ashearY = -std::atan2(ra * rb + rc * rd, det) * radDeg;
        bone.arotation = o + std::atan2(rc, ra) * radDeg;
    } else {
        // A collapsed x axis has no direction to measure, so the rotation is derived from the y
        // axis instead.
        bone.ascaleX = 0;
        bone.ascaleY = std::sqrt(rb * rb + rd * rd);
        bone.ashearY = 0;
        bone.arotation = o + 90 - std::atan2(rd, rb) * radDeg;
    }
}

}  // namespace rw
