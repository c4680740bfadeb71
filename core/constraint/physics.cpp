/*
 * Makes a bone lag, swing and stretch like a mass on a damped spring. An update turns the bone's
 * movement since the last one into offsets, runs the fixed steps that the elapsed time holds, and
 * writes the mixed offsets into the bone's world matrix. Translation goes first, since rotation
 * and scale measure their drag from the translated position. Offsets, velocities and leftover time
 * stay in the constraint between calls, so Pose mode can show the same offsets again without
 * advancing them.
 */
#include "core/constraint/physics.h"

#include <algorithm>
#include <cmath>

#include "core/skeleton.h"

namespace rw {

namespace {

float clamp(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// Beyond this an offset or velocity only shows a simulation that diverged (a stiff spring on a light mass
// over a long step): it starts again from rest rather than carrying infinities into the pose.
constexpr float maxState = 1e15f;

// The test is negated so that NaN, which fails the comparison, resets too. Both go to zero
// together, or a kept velocity would drive the offset away again.
void settle(float& offset, float& velocity) {
    if (!(std::abs(offset) <= maxState && std::abs(velocity) <= maxState)) offset = velocity = 0;
}

// The parameters as the step uses them: inertia and damping are fractions, strength cannot be negative,
// and the mass is at least the smallest the editor offers (0.1), so no value makes the step explode at once.
struct StepParameters {
    float inertia, strength, damping, massInverse;
};

StepParameters step_parameters(const PhysicsConstraint& pc) {
    return {clamp(pc.inertia, 0, 1), clamp(pc.strength, 0, maxState), clamp(pc.damping, 0, 1),
            clamp(pc.massInverse, 0, 10)};
}

}  // namespace

// The last bone, posed and tip positions may stay stale: the next simulating update sees the reset
// flag and overwrites them before they are read.
void PhysicsConstraint::reset_simulation(float skeletonTime) {
    remaining = 0;
    lastTime = skeletonTime;
    reset = true;
    xOffset = xVelocity = yOffset = yVelocity = 0;
    rotateOffset = rotateVelocity = scaleOffset = scaleVelocity = 0;
}

void PhysicsConstraint::update(Skeleton& skeleton, size_t index, PhysicsMode mode) {
    PhysicsConstraint& pc = skeleton.physics[index];
    if (pc.mix == 0 || mode == PhysicsMode::None) return;
    const PhysicsConstraintData& data = pc.data;
    const bool x = data.x > 0, y = data.y > 0, rotateOrShearX = data.rotate > 0 || data.shearX > 0,
               scaleX = data.scaleX > 0;
    Bone& bone = skeleton.bones[data.bone];
    const float l = bone.data.length;
    const float f = skeleton.data->referenceScale > 0 ? skeleton.data->referenceScale : 100;
    const float mix = pc.mix;

    if (mode == PhysicsMode::Pose) {
        if (x) bone.worldX += pc.xOffset * mix * data.x;
        if (y) bone.worldY += pc.yOffset * mix * data.y;
    } else {
        if (mode == PhysicsMode::Reset) pc.reset_simulation(skeleton.time);

        // A step below this would let a huge fps run an unbounded number of iterations.
        const float step = data.step >= minStep ? data.step : minStep;
        // Time that fills no whole step waits in `remaining`: with a step of 0.02 and 0.05
        // elapsed, two steps run and 0.01 carries over.
        float delta = skeleton.time - pc.lastTime;
        if (!(delta > 0)) delta = 0;  // a clock going backwards or a NaN time adds nothing
        // Time beyond maxSteps steps is dropped: a long pause must not stall the update.
        pc.remaining = std::min(pc.remaining + delta, step * float(maxSteps));
        pc.lastTime = skeleton.time;
        // Taken before any offset is added, so that inertia reacts to the incoming pose and not to
        // the simulation's own displacement.
        const float bx = bone.worldX, by = bone.worldY;

        if (pc.reset) {
            pc.reset = false;
            pc.lastBoneX = bx;
            pc.lastBoneY = by;
        } else {
            const StepParameters p = step_parameters(pc);
            const float i = p.inertia;
            // A negative or NaN limit bounds every push to nothing.
            float qx = pc.data.limit * delta * std::abs(skeleton.scaleX);
            // The limit acts as a speed: 5000 over 0.02 s at scale 1 lets the bone's movement push
            // an offset by at most 100 units.
            float qy = pc.data.limit * delta * std::abs(skeleton.scaleY);
            if (!(qx > 0)) qx = 0;
            if (!(qy > 0)) qy = 0;
            float df = 0;
            bool dampingComputed = false;

            if (x || y) {
                if (x) {
                    // The push is opposite to the movement, so the bone trails: going from 10 to
                    // 14 with inertia 0.5 adds -2 to the offset.
                    pc.xOffset += clamp((pc.lastBoneX - bx) * i, -qx, qx);
                    pc.lastBoneX = bx;
                }
                if (y) {
                    pc.yOffset += clamp((pc.lastBoneY - by) * i, -qy, qy);
                    pc.lastBoneY = by;
                }
                float t = pc.remaining;
                if (t >= step) {
                    // Damping is the share of velocity kept per 1/60 s, and the exponent adapts it
                    // to the step: 0.9 with a step of 1/30 keeps 0.81.
                    df = std::pow(p.damping, 60 * step);
                    dampingComputed = true;
                    const float m = p.massInverse * step, e = p.strength, w = pc.wind * f, g = pc.gravity * f;
                    do {
                        if (x) {
                            // Velocity changes before the offset that uses it, which keeps the
                            // spring steadier. From rest at offset -2, with no wind, strength 100,
                            // mass inverse 1 and step 0.02, velocity becomes 4 and the offset
                            // -1.92.
                            pc.xVelocity += (w - pc.xOffset * e) * m;
                            pc.xOffset += pc.xVelocity * step;
                            pc.xVelocity *= df;
                        }
                        if (y) {
                            pc.yVelocity -= (g + pc.yOffset * e) * m;
                            pc.yOffset += pc.yVelocity * step;
                            pc.yVelocity *= df;
                        }
                        t -= step;
                    } while (t >= step);
                    settle(pc.xOffset, pc.xVelocity);
                    settle(pc.yOffset, pc.yVelocity);
                    // Rotation and scale must run the same steps from the same `remaining`, so it
                    // is spent here only when they are off.
                    if (!rotateOrShearX && !scaleX) pc.remaining = t;
                }
                if (x) bone.worldX += pc.xOffset * mix * data.x;
                if (y) bone.worldY += pc.yOffset * mix * data.y;
            }

            if (rotateOrShearX || scaleX) {
                const float ca = std::atan2(bone.c, bone.a);
                float cs, sn, mr = 0;
                const float dx = clamp(pc.lastPosedX - bone.worldX, -qx, qx);
                const float dy = clamp(pc.lastPosedY - bone.worldY, -qy, qy);
                if (rotateOrShearX) {
                    mr = (data.rotate + data.shearX) * mix;
                    // The old tip seen from the bone's new origin gives the angle that would hold
                    // the tip in place. Subtracting the bone's angle and the offset already held
                    // leaves the new lag.
                    float r = std::atan2(dy + pc.tipY, dx + pc.tipX) - ca - pc.rotateOffset * mr;
                    // Wraps the lag into (-pi, pi], so crossing the half turn causes no full spin:
                    // 4 becomes about -2.28.
                    pc.rotateOffset += (r - pi2 * std::ceil(r / pi2 - 0.5f)) * i;
                    r = pc.rotateOffset * mr + ca;
                    cs = std::cos(r);
                    sn = std::sin(r);
                    if (scaleX) {
                        // Dividing by the world length makes the offset a ratio: a drag of 5 on a
                        // length of 50 at inertia 1 adds 0.1. A zero length adds nothing.
                        const float s = l * std::sqrt(bone.a * bone.a + bone.c * bone.c);
                        if (s > 0) pc.scaleOffset += (dx * cs + dy * sn) * i / s;
                    }
                } else {
                    cs = std::cos(ca);
                    sn = std::sin(ca);
                    const float s = l * std::sqrt(bone.a * bone.a + bone.c * bone.c);
                    if (s > 0) pc.scaleOffset += (dx * cs + dy * sn) * i / s;
                }

                float t = pc.remaining;
                if (t >= step) {
                    if (!dampingComputed) df = std::pow(p.damping, 60 * step);
                    const float m = p.massInverse * step, e = p.strength, w = pc.wind, g = pc.gravity;
                    if (rotateOrShearX) {
                        const float h = l / f;
                        // The exit comes before the sine and cosine are renewed, as they only
                        // serve a following step, whose forces must use the angle just reached.
                        for (;;) {
                            t -= step;
                            if (scaleX) {
                                pc.scaleVelocity += (w * cs - g * sn - pc.scaleOffset * e) * m;
                                pc.scaleOffset += pc.scaleVelocity * step;
                                pc.scaleVelocity *= df;
                            }
                            // Only the force across the bone turns it: without wind, a level bone
                            // takes gravity in full and an upright one none.
                            pc.rotateVelocity -= ((w * sn + g * cs) * h + pc.rotateOffset * e) * m;
                            pc.rotateOffset += pc.rotateVelocity * step;
                            pc.rotateVelocity *= df;
                            if (t < step) break;
                            const float r = pc.rotateOffset * mr + ca;
                            cs = std::cos(r);
                            sn = std::sin(r);
                        }
                    } else {
                        do {
                            t -= step;
                            pc.scaleVelocity += (w * cs - g * sn - pc.scaleOffset * e) * m;
                            pc.scaleOffset += pc.scaleVelocity * step;
                            pc.scaleVelocity *= df;
                        } while (t >= step);
                    }
                    settle(pc.rotateOffset, pc.rotateVelocity);
                    settle(pc.scaleOffset, pc.scaleVelocity);
                }
                pc.remaining = t;
            }
        }
        // Stored with the translation offsets included, because the next update compares posed
        // positions with posed positions.
        pc.lastPosedX = bone.worldX;
        pc.lastPosedY = bone.worldY;
    }

    if (rotateOrShearX) {
        const float o = pc.rotateOffset * mix;
        float r;
        // With shear, the y axis turns by the rotate share only and the x axis by both: offset 0.1
        // at full mix with rotate 1 and shearX 0.5 turns them by 0.1 and 0.15.
        if (data.shearX > 0) {
            r = 0;
            if (data.rotate > 0) {
                r = o * data.rotate;
                const float s = std::sin(r), c = std::cos(r), b = bone.b;
                bone.b = c * b - s * bone.d;
                bone.d = s * b + c * bone.d;
            }
            r += o * data.shearX;
            const float s = std::sin(r), c = std::cos(r), a = bone.a;
            bone.a = c * a - s * bone.c;
            bone.c = s * a + c * bone.c;
        } else {
            r = o * data.rotate;
            const float s = std::sin(r), c = std::cos(r), a = bone.a, b = bone.b;
            bone.a = c * a - s * bone.c;
            bone.c = s * a + c * bone.c;
            bone.b = c * b - s * bone.d;
            bone.d = s * b + c * bone.d;
        }
    }
    if (scaleX) {
        const float s = 1 + data.scaleX * (mix * pc.scaleOffset);
        bone.a *= s;
        bone.c *= s;
    }
    // The tip must include this update's rotation and stretch, since the next one measures lag
    // from it. Pose mode leaves that history alone.
    if (mode != PhysicsMode::Pose) {
        pc.tipX = l * bone.a;
        pc.tipY = l * bone.c;
    }
    Bone::update_applied_transform(skeleton, data.bone);
}

}  // namespace rw
