/*
 * Moves, turns and optionally stretches a row of bones so that they follow a path attachment. The
 * update first converts the spacing settings into distances between consecutive points, then has
 * the points placed along the path as x, y and rotation triples, and finally fits each bone to its
 * point and the next one. Placement either trusts the attachment's stored curve lengths or
 * measures the curves in world space for even movement. Both variants work in buffers kept in the
 * constraint, whose contents are overwritten on each run. The bones' world transforms have to be
 * current beforehand, and the applied values are derived again afterwards.
 */
#include "core/constraint/path.h"

#include <cmath>

#include "core/skeleton.h"

namespace rw {

namespace {

// Bones with a shorter setup length count as having none, which keeps the divisions by that length
// away from zero.
constexpr float epsilon = 0.00001f;

// The first curve whose cumulative length reaches p, searched from the previous curve in either
// direction so that a point behind its predecessor (negative spacing) still finds its own curve.
size_t find_curve(const std::vector<float>& lengths, size_t count, size_t curve, float p) {
    // count must be at least 1, or count - 1 would wrap around. A length exactly on a boundary
    // belongs to the earlier curve: with lengths 10, 25, 40, p = 25 gives curve 1 and p = 26 gives
    // curve 2.
    if (curve >= count) curve = count - 1;
    while (curve > 0 && p <= lengths[curve - 1]) --curve;
    while (curve + 1 < count && p > lengths[curve]) ++curve;
    return curve;
}

// p as a fraction of its curve; a curve of length 0 gives its start.
float within_curve(const std::vector<float>& lengths, size_t curve, float p) {
    // The table is cumulative, so the previous entry is where this curve starts. With lengths 10
    // and 25, p = 16 on curve 1 gives 6 / 15 = 0.4.
    const float start = curve == 0 ? 0 : lengths[curve - 1];
    const float length = lengths[curve] - start;
    return length != 0 ? (p - start) / length : 0;
}

// Brings a position on a closed path into one lap: on a length of 100, 250 becomes 50 and -30
// becomes 70. The negated test also catches NaN, and returning 0 avoids the NaN that fmod gives
// for a zero length.
float wrap_closed(float p, float pathLength) {
    if (!(pathLength > 0)) return 0;
    p = std::fmod(p, pathLength);
    if (p < 0) p += pathLength;
    return p;
}

// The pose position and the spacing multiplier as lengths along a path of the given length.
struct PathScale {
    float position, multiplier;
};

// Percent values become lengths only here, because the path length is not known when the spaces
// are filled in. A position of 0.25 on a path of 200 becomes 50. Length and Fixed spacing are
// lengths already and keep the multiplier 1.
PathScale scale_to_path(const PathConstraint& pc, float pathLength, size_t n) {
    PathScale scale{pc.position, 1};
    if (pc.data.positionMode == PositionMode::Percent) scale.position *= pathLength;
    if (pc.data.spacingMode == SpacingMode::Percent)
        scale.multiplier = pathLength;
    else if (pc.data.spacingMode == SpacingMode::Proportional)
        scale.multiplier = pathLength / float(n);
    return scale;
}

// pathLength plus the length of one cubic curve (8 floats: start, two handles, end), measured by forward
// differencing in four steps; each step is added to the running total as it is measured.
float add_curve_length(float pathLength, const float* c) {
    const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    // With a step of h = 1/4 the factors are 3h² = 0.1875, 6h³ = 0.09375 and 3h = 0.75, so
    // changing the number of steps means changing all of them. The sum of chords is never longer
    // than the true curve.
    const float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
    const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
    float dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    // The last step adds the pending third difference directly, since ddfx is not needed
    // afterwards.
    dfx += ddfx + dddfx;
    dfy += ddfy + dddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    return pathLength;
}

// The cumulative lengths of the ten sub-segments of one curve; returns the curve's whole length.
float measure_segments(const float* c, std::array<float, 10>& segments) {
    const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    // The same differencing with h = 1/10: 3h² = 0.03, 6h³ = 0.006 and 3h = 0.3.
    const float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
    const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
    float dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
    float length = std::sqrt(dfx * dfx + dfy * dfy);
    segments[0] = length;
    for (size_t k = 1; k < 8; ++k) {
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        length += std::sqrt(dfx * dfx + dfy * dfy);
        segments[k] = length;
    }
    dfx += ddfx;
    dfy += ddfy;
    length += std::sqrt(dfx * dfx + dfy * dfy);
    segments[8] = length;
    dfx += ddfx + dddfx;
    dfy += ddfy + dddfy;
    length += std::sqrt(dfx * dfx + dfy * dfy);
    segments[9] = length;
    return length;
}

// A length p along a measured curve as ten times its curve parameter: the sub-segment it falls in, searched
// from the previous one, plus the fraction within it.
float segment_parameter(const std::array<float, 10>& segments, size_t& segment, float p) {
    while (segment > 0 && p <= segments[segment - 1]) --segment;
    while (segment < 9 && p > segments[segment]) ++segment;
    // With cumulative lengths 2 and 5, p = 3.5 lies in sub-segment 1 and gives 1 + 1.5 / 3 = 1.5,
    // which the caller scales to the curve parameter 0.15. A sub-segment without length yields its
    // start instead of dividing by zero.
    if (segment == 0) return segments[0] != 0 ? p / segments[0] : 0;
    const float prev = segments[segment - 1], length = segments[segment] - prev;
    return float(segment) + (length != 0 ? (p - prev) / length : 0);
}

// Point placement with the attachment's own table of cumulative curve lengths; world holds one window of
// 8 floats: the path start, the path end or the current curve.
bool place_by_length_table(PathConstraint& pc, const Skeleton& skeleton, const PathAttachment& path, size_t n,
                           bool tangents, size_t anchors, size_t curveCount) {
    std::vector<float>& world = pc.world;
    std::vector<float>& positions = pc.positions;
    const auto world_vertices = [&](size_t start, size_t count, size_t offset) {
        compute_world_vertices(path, skeleton, pc.data.target, start, count, world, offset, 2);
    };
    const bool closed = path.closed;
    const std::vector<float>& lengths = path.lengths;
    // A table with fewer entries than curves would be read past its end. Returning false makes the
    // update leave the bones as they are.
    if (lengths.size() < curveCount) return false;
    const size_t last = curveCount - 1;
    const float pathLength = lengths[last];
    if (!std::isfinite(pathLength)) return false;
    auto [position, multiplier] = scale_to_path(pc, pathLength, n);
    world.assign(8, 0);
    // What the window holds: nothing, the path start, the path end, or a curve index.
    constexpr long none = -1, start = -2, end = -3;
    // The markers are negative so that they cannot collide with a curve index. Vertices are
    // transformed again only when the window changes, as neighbouring points often share a curve.
    long window = none;
    size_t curve = 0;
    for (size_t i = 0, o = 0; i < n; ++i, o += 3) {
        const float space = pc.spaces[i] * multiplier;
        // Spaces add up from point to point; the first one is 0, so the first point sits at the
        // position itself.
        position += space;
        float p = position;
        if (closed) {
            p = wrap_closed(p, pathLength);
            curve = 0;
        } else if (p < 0) {
            if (window != start) {
                window = start;
                // Each anchor takes 6 floats: incoming handle, anchor, outgoing handle. Skipping 2
                // floats loads the first anchor and its outgoing handle, which give the direction
                // for extending the path backwards.
                world_vertices(2, 4, 0);
            }
            PathConstraint::add_before_position(p, world, positions, o);
            continue;
        } else if (p > pathLength) {
            if (window != end) {
                window = end;
                // Loads the last anchor's incoming handle and the anchor itself; with 3 anchors
                // these are floats 12 to 15.
                world_vertices(6 * anchors - 6, 4, 0);
            }
            PathConstraint::add_after_position(p - pathLength, world, positions, o);
            continue;
        }
        curve = find_curve(lengths, curveCount, curve, p);
        p = within_curve(lengths, curve, p);
        if (window != long(curve)) {
            window = long(curve);
            if (closed && curve == last) {
                // The closing curve wraps around the vertex list: last anchor and outgoing handle,
                // then the first anchor's incoming handle and the first anchor.
                world_vertices(6 * anchors - 4, 4, 0);
                world_vertices(0, 4, 4);
            } else {
                world_vertices(6 * curve + 2, 8, 0);
            }
        }
        // The fraction of length is used directly as the curve parameter, so speed can vary within
        // a curve. A point with no space before it needs a rotation even without tangents, because
        // the update cannot derive a direction from two coinciding points.
        PathConstraint::add_curve_position(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6],
                                           world[7], positions, o, tangents || (i > 0 && space == 0));
    }
    return true;
}

// Point placement at constant speed: the whole path in world, curve lengths measured here, and each curve
// split into ten sub-segments so that equal spaces cover equal lengths.
bool place_at_constant_speed(PathConstraint& pc, const Skeleton& skeleton, const PathAttachment& path, size_t n,
                             bool tangents, size_t anchors, size_t curveCount) {
    std::vector<float>& world = pc.world;
    std::vector<float>& positions = pc.positions;
    const auto world_vertices = [&](size_t start, size_t count, size_t offset) {
        compute_world_vertices(path, skeleton, pc.data.target, start, count, world, offset, 2);
    };
    const bool closed = path.closed;
    size_t v;
    if (closed) {
        // The list is rotated to begin at the first anchor, and that anchor is repeated at the end
        // so that the closing curve is stored like the others. With 3 anchors v is 20, and the
        // curves start at 0, 6 and 12.
        v = 6 * anchors + 2;
        world.assign(v, 0);
        world_vertices(2, v - 4, 0);
        world_vertices(0, 2, v - 4);
        world[v - 2] = world[0];
        world[v - 1] = world[1];
    } else {
        // The first incoming and the last outgoing handle belong to no curve of an open path,
        // which saves 4 floats.
        v = 6 * anchors - 4;
        world.assign(v, 0);
        world_vertices(2, v, 0);
    }

    pc.curves.resize(curveCount);
    float pathLength = 0;
    for (size_t k = 0; k < curveCount; ++k) {
        // Neighbouring curves share an anchor, so they start 6 floats apart although each one
        // reads 8.
        pathLength = add_curve_length(pathLength, &world[6 * k]);
        pc.curves[k] = pathLength;
    }
    if (!std::isfinite(pathLength)) return false;
    auto [position, multiplier] = scale_to_path(pc, pathLength, n);

    float curveLength = 0;
    // curveCount is not a valid curve index, so the first point on a curve always triggers a
    // measurement.
    size_t curve = 0, measured = curveCount, segment = 0;
    for (size_t i = 0, o = 0; i < n; ++i, o += 3) {
        const float space = pc.spaces[i] * multiplier;
        position += space;
        float p = position;
        if (closed) {
            p = wrap_closed(p, pathLength);
            curve = 0;
        } else if (p < 0) {
            PathConstraint::add_before_position(p, std::span<const float>(world).first(4), positions, o);
            continue;
        } else if (p > pathLength) {
            PathConstraint::add_after_position(p - pathLength, std::span<const float>(world).subspan(v - 4, 4),
                                               positions, o);
            continue;
        }
        curve = find_curve(pc.curves, curveCount, curve, p);
        p = within_curve(pc.curves, curve, p);

        const float* c = &world[6 * curve];
        if (curve != measured) {
            measured = curve;
            curveLength = measure_segments(c, pc.segments);
            // The remembered sub-segment refers to the previous curve's table, so the search
            // starts over.
            segment = 0;
        }
        // The fraction is multiplied by the ten-step length, not the four-step one from the curve
        // table, because the sub-segments were measured in ten steps and the two sums can differ.
        p = segment_parameter(pc.segments, segment, p * curveLength);
        PathConstraint::add_curve_position(p * 0.1f, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], positions, o,
                                           tangents || (i > 0 && space == 0));
    }
    return true;
}

}  // namespace

// Extends the path in a straight line before its first anchor. w holds that anchor and then its
// handle, and p is negative: anchor (0, 0), handle (10, 0) and p = -5 give (-5, 0) with rotation
// 0.
void PathConstraint::add_before_position(float p, std::span<const float> w, std::span<float> out, size_t o) {
    const float r = std::atan2(w[3] - w[1], w[2] - w[0]);
    out[o] = w[0] + p * std::cos(r);
    out[o + 1] = w[1] + p * std::sin(r);
    out[o + 2] = r;
}

// Here w holds the handle first and the last anchor second, and p is the distance beyond that
// anchor.
void PathConstraint::add_after_position(float p, std::span<const float> w, std::span<float> out, size_t o) {
    const float r = std::atan2(w[3] - w[1], w[2] - w[0]);
    out[o] = w[2] + p * std::cos(r);
    out[o + 1] = w[3] + p * std::sin(r);
    out[o + 2] = r;
}

void PathConstraint::add_curve_position(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2,
                                        float x2, float y2, std::span<float> out, size_t o, bool tangents) {
    // NaN is handled like 0, so the point falls on the curve's start instead of spreading NaN to
    // the bones.
    if (p == 0 || std::isnan(p)) {
        out[o] = x1;
        out[o + 1] = y1;
        out[o + 2] = std::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    const float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[o] = x;
    out[o + 1] = y;
    if (tangents) {
        // Close to the start, the two points subtracted below nearly coincide and their direction
        // would be mostly rounding error, so the handle's direction is used. Otherwise the tangent
        // runs from the quadratic point of the first three control points to the curve point.
        if (p < 0.001f)
            out[o + 2] = std::atan2(cy1 - y1, cx1 - x1);
        else
            out[o + 2] = std::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
    }
}

bool PathConstraint::compute_world_positions(const Skeleton& skeleton, const PathAttachment& path, size_t n,
                                             bool tangents) {
    // The two extra floats are for tangent mode, where n equals the bone count and the update
    // still reads x and y of a point after the last bone. Their zeros do not affect the result
    // there.
    positions.assign(3 * n + 2, 0);
    const size_t anchors = path.world_length() / 6;
    // A closed path has one more curve, leading from the last anchor back to the first.
    const size_t curveCount = path.closed ? anchors : (anchors > 0 ? anchors - 1 : 0);
    // Too few anchors for one curve: there is no path to follow.
    if (curveCount == 0) return false;
    return path.constantSpeed ? place_at_constant_speed(*this, skeleton, path, n, tangents, anchors, curveCount)
                              : place_by_length_table(*this, skeleton, path, n, tangents, anchors, curveCount);
}

void PathConstraint::update(Skeleton& skeleton, size_t index) {
    PathConstraint& pc = skeleton.path[index];
    const PathConstraintData& data = pc.data;
    const Slot& slot = skeleton.slots[data.target];
    const PathAttachment* path = slot.attachment ? slot.attachment->get<PathAttachment>() : nullptr;
    if (!path) return;
    if (pc.mixRotate == 0 && pc.mixX == 0 && pc.mixY == 0) return;
    const Bone* slotBone = skeleton.slot_bone(data.target);
    const size_t boneCount = data.bones.size();
    if (!slotBone || boneCount == 0) return;

    const bool tangents = data.rotateMode == RotateMode::Tangent;
    const bool scale = data.rotateMode == RotateMode::ChainScale;
    // Tangent mode takes the direction from the point itself; the other modes aim each bone at the
    // next point and so need one more.
    const size_t n = tangents ? boneCount : boneCount + 1;
    pc.spaces.assign(n, 0);
    if (scale) pc.lengths.assign(boneCount, 0);
    const float spacing = pc.spacing;

    // The setup length as it appears in the world, stretched by the length of the bone's x axis.
    const auto world_length = [&](const Bone& bone) {
        const float L = bone.data.length, x = L * bone.a, y = L * bone.c;
        return std::sqrt(x * x + y * y);
    };
    switch (data.spacingMode) {
    case SpacingMode::Percent:
        if (scale)
            for (size_t i = 0; i < boneCount; ++i) pc.lengths[i] = world_length(skeleton.bones[data.bones[i]]);
        for (size_t i = 1; i < n; ++i) pc.spaces[i] = spacing;
        break;
    case SpacingMode::Proportional: {
        float sum = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            const Bone& bone = skeleton.bones[data.bones[i]];
            if (bone.data.length < epsilon) {
                if (scale) pc.lengths[i] = 0;
                pc.spaces[i + 1] = spacing;
            } else {
                const float length = world_length(bone);
                if (scale) pc.lengths[i] = length;
                pc.spaces[i + 1] = length;
                sum += length;
            }
        }
        if (sum > 0) {
            // Example with n = 4, spacing 1 and lengths adding up to 100: the factor is 0.04, so a
            // bone of 30 gets 1.2. On a path of 200 the later multiplier is 50, giving 60, which
            // is the bone's 30% share of the path.
            const float factor = float(n) / sum * spacing;
            for (size_t i = 1; i < n; ++i) pc.spaces[i] *= factor;
        }
        break;
    }
    case SpacingMode::Length:
    case SpacingMode::Fixed:
        for (size_t i = 0; i + 1 < n; ++i) {
            const Bone& bone = skeleton.bones[data.bones[i]];
            const float L = bone.data.length;
            if (L < epsilon) {
                if (scale) pc.lengths[i] = 0;
                pc.spaces[i + 1] = spacing;
            } else {
                const float length = world_length(bone);
                if (scale) pc.lengths[i] = length;
                // length / L carries the bone's world scale over to the spacing. With L = 100,
                // length = 200 and spacing = 10, Length mode gives 110 * 2 = 220 and Fixed mode
                // gives 20.
                pc.spaces[i + 1] = (data.spacingMode == SpacingMode::Length ? spacing + L : spacing) * length / L;
            }
        }
        break;
    }

    // No bone has been changed up to here, so a failed placement leaves the pose intact.
    if (!pc.compute_world_positions(skeleton, *path, n, tangents)) return;
    const std::vector<float>& positions = pc.positions;

    float boneX = positions[0], boneY = positions[1];
    float offsetRotation = data.rotation;
    bool tip;
    if (offsetRotation == 0) {
        tip = data.rotateMode == RotateMode::Chain;
    } else {
        tip = false;
        // On a mirrored slot bone the determinant is negative, and the offset has to turn the
        // other way to look the same relative to the path.
        offsetRotation *= slotBone->a * slotBone->d > slotBone->b * slotBone->c ? degRad : -degRad;
    }
    // boneX and boneY are where this bone starts, and q is the index of the point after it.
    for (size_t i = 0, q = 3; i < boneCount; ++i, q += 3) {
        Bone& bone = skeleton.bones[data.bones[i]];
        bone.worldX += (boneX - bone.worldX) * pc.mixX;
        bone.worldY += (boneY - bone.worldY) * pc.mixY;
        const float x = positions[q], y = positions[q + 1], dx = x - boneX, dy = y - boneY;
        if (scale && pc.lengths[i] != 0) {
            // Only the x axis is stretched. A bone of length 50 spanning 75 at mix 0.5 gets (1.5 -
            // 1) * 0.5 + 1 = 1.25.
            const float s = (std::sqrt(dx * dx + dy * dy) / pc.lengths[i] - 1) * pc.mixRotate + 1;
            bone.a *= s;
            bone.c *= s;
        }
        boneX = x;
        boneY = y;
        if (pc.mixRotate > 0) {
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            float r;
            if (tangents)
                r = positions[q - 1];
            else if (pc.spaces[i + 1] == 0)
                r = positions[q + 2];
            else
                r = std::atan2(dy, dx);
            // From an absolute direction, r becomes the turn still missing from the bone's current
            // x axis.
            r -= std::atan2(c, a);
            if (tip) {
                const float cs = std::cos(r), sn = std::sin(r), length = bone.data.length;
                // At full mix the next bone starts at this bone's real tip instead of the path
                // point, so the chain stays joined even where the bone's length does not match the
                // spacing. This uses r before it is scaled by the mix.
                boneX += (length * (cs * a - sn * c) - dx) * pc.mixRotate;
                boneY += (length * (sn * a + cs * c) - dy) * pc.mixRotate;
            } else {
                r += offsetRotation;
            }
            // Without this a partial mix could take the long way round: 270 degrees at mix 0.5
            // would turn by 135 instead of -45.
            if (r > pi)
                r -= pi2;
            else if (r < -pi)
                r += pi2;
            r *= pc.mixRotate;
            const float cs = std::cos(r), sn = std::sin(r);
            // The turn is applied in world space from the copies taken above, so no entry is
            // computed from one already overwritten.
            bone.a = cs * a - sn * c;
            bone.b = cs * b - sn * d;
            bone.c = sn * a + cs * c;
            bone.d = sn * b + cs * d;
        }
        // The world values were edited directly, so code reading the applied pose, such as the IK
        // solver, would otherwise see old values. The result is relative to the parent's current
        // world transform, so a parent in the same list has to come before its child.
        Bone::update_applied_transform(skeleton, data.bones[i]);
    }
}

}  // namespace rw
