/*
 * Cuts triangles against a clipping polygon, keeping the parts inside it or, in inverse mode, the
 * parts outside. clip_start turns an attachment into convex, clockwise, closed pieces, either one
 * hull or ear-clipped triangles merged by decompose_into. clip_triangles then runs its triangles
 * against those pieces and fills the clipped lists, and clip_end drops pieces and output. clip_one
 * and cut_outside rely on the pieces being clockwise and closed, which the last loops of
 * clip_start settle. The working lists live in the Clipper and are overwritten freely, so one
 * Clipper serves one clip at a time.
 */
#include "render/clipping.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/skeleton.h"

namespace rw {

namespace {

using Polygons = std::vector<std::vector<float>>;

// Positive when a -> b -> c turns clockwise (y up).
float area(float ax, float ay, float bx, float by, float cx, float cy) {
    // The value is twice the signed triangle area: (0,0), (0,1), (1,0) goes up and then down to
    // the right and gives 1; the reverse order gives -1.
    return ax * (cy - by) + bx * (ay - cy) + cx * (by - ay);
}

// The turn test of area reduced to a sign, 1 for clockwise and -1 for counterclockwise. Three
// points on a line give 1, so a straight corner fits a clockwise outline but breaks a
// counterclockwise one.
int winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    return (p2y - p1y) * (p3x - p1x) - (p2x - p1x) * (p3y - p1y) >= 0 ? 1 : -1;
}

inline void push2(std::vector<float>& v, float a, float b) {
    v.push_back(a);
    v.push_back(b);
}

// Hands out an empty vector, reusing the capacity of the last spare one if there is any. A null
// pool means the caller keeps no spares and gets a fresh vector.
std::vector<float> take(Polygons* spare) {
    if (!spare || spare->empty()) return {};
    std::vector<float> v = std::move(spare->back());
    spare->pop_back();
    v.clear();
    return v;
}

// Counterpart of take. With a null pool the vector is left untouched, so callers still have to
// remove it from their own list.
void give_back(Polygons* spare, std::vector<float>&& v) {
    if (!spare) return;
    v.clear();
    spare->push_back(std::move(v));
}

// Builds the hull by sweeping the sorted points left to right for the lower chain and back for the
// upper one. The result is counterclockwise and does not repeat its first point. `out` is cleared
// before `points` is read, so the two must not share storage.
void hull_into(std::span<const float> points, std::vector<std::pair<float, float>>& sorted, std::vector<float>& out) {
    sorted.clear();
    out.clear();
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        if (std::isfinite(points[i]) && std::isfinite(points[i + 1])) sorted.emplace_back(points[i], points[i + 1]);
    if (sorted.size() <= 2) {
        for (auto [x, y] : sorted) push2(out, x, y);
        return;
    }
    // Ordering by x, then y, is what lets one sweep build a chain. Equal points end up side by
    // side, which std::unique needs to remove them.
    std::stable_sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    auto cross = [](std::pair<float, float> o, std::pair<float, float> a, std::pair<float, float> p) {
        return (a.first - o.first) * (p.second - o.second) - (a.second - o.second) * (p.first - o.first);
    };
    // The chain is kept in `out` as flat pairs; chainStart marks where the upper chain begins.
    auto push_chain = [&](std::pair<float, float> p, size_t chainStart) {
        // A chain needs two points before a third can make a turn, hence the four floats. The
        // middle point goes unless the turn is strictly to the left, so points along a straight
        // side vanish: (0,0), (1,0), (2,0) keeps only the two ends.
        while (out.size() >= chainStart + 4) {
            const size_t n = out.size();
            if (cross({out[n - 4], out[n - 3]}, {out[n - 2], out[n - 1]}, p) > 0) break;
            out.resize(n - 2);
        }
        push2(out, p.first, p.second);
    };
    for (const auto& p : sorted) push_chain(p, 0);
    // The rightmost point is also the first of the upper chain, so it is dropped here to avoid
    // having it twice; the last resize does the same for the leftmost point. If only one distinct
    // point was left, both cuts together leave the hull empty.
    out.resize(out.size() - 2);
    const size_t upper = out.size();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) push_chain(*it, upper);
    out.resize(out.size() - 2);
}

// Ear clipping: cuts off one corner at a time until three vertices remain, so n vertices give n -
// 2 triangles. The output holds vertex numbers of `polygon`, whatever order the working list uses.
// Fewer than three vertices give no triangles.
void triangulate_into(Clipper& c, std::span<const float> polygon, std::vector<size_t>& out) {
    out.clear();
    size_t n = polygon.size() / 2;
    if (n < 3) return;
    std::vector<size_t>& indices = c.triangulator_indices;
    std::vector<bool>& concave = c.concave_flags;
    float s = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        s += polygon[2 * i] * polygon[2 * j + 1] - polygon[2 * i + 1] * polygon[2 * j];
    }
    indices.resize(n);
    // A positive sum means counterclockwise, and then the numbers are listed backwards. The walk
    // is thus clockwise either way, which is_concave and the ear test below both assume.
    for (size_t i = 0; i < n; ++i) indices[i] = s <= 0 ? i : n - 1 - i;
    concave.resize(n);
    for (size_t i = 0; i < n; ++i) concave[i] = is_concave(i, n, polygon, indices);

    auto px = [&](size_t position) { return polygon[2 * indices[position]]; };
    auto py = [&](size_t position) { return polygon[2 * indices[position] + 1]; };
    while (n > 3) {
        size_t previous = n - 1, i = 0, next = 1;
        while (true) {
            if (!concave[i]) {
                const float p1x = px(previous), p1y = py(previous), p2x = px(i), p2y = py(i), p3x = px(next),
                            p3y = py(next);
                bool ear = true;
                // Only concave vertices need testing, since if any vertex lies in the candidate
                // triangle a concave one does too. The >= also counts a vertex on the triangle's
                // border as a blocker.
                for (size_t ii = (next + 1) % n; ii != previous; ii = (ii + 1) % n) {
                    if (!concave[ii]) continue;
                    const float vx = px(ii), vy = py(ii);
                    if (area(p3x, p3y, p1x, p1y, vx, vy) >= 0 && area(p1x, p1y, p2x, p2y, vx, vy) >= 0 &&
                        area(p2x, p2y, p3x, p3y, vx, vy) >= 0) {
                        ear = false;
                        break;
                    }
                }
                if (ear) break;
            }
            // next wraps to 0 once the last vertex has been tried, so no ear was found. Going back
            // to the nearest vertex that is not concave, or to 0, still removes one vertex per
            // round, which guarantees that the outer loop ends on crossing or degenerate outlines.
            if (next == 0) {
                while (i > 0 && concave[i]) --i;
                break;
            }
            previous = i;
            i = next;
            next = (next + 1) % n;
        }
        out.insert(out.end(), {indices[(n + i - 1) % n], indices[i], indices[(i + 1) % n]});
        indices.erase(indices.begin() + long(i));
        concave.erase(concave.begin() + long(i));
        --n;
        // Removing a corner changes the angle only at its two neighbours, so just these flags are
        // refreshed. n is already reduced: cutting i = 4 of 5 leaves n = 4, before = 3 and after =
        // 0.
        const size_t before = (n + i - 1) % n, after = i == n ? 0 : i;
        concave[before] = is_concave(before, n, polygon, indices);
        concave[after] = is_concave(after, n, polygon, indices);
    }
    if (n == 3) out.insert(out.end(), {indices[2], indices[1], indices[0]});
}

// Merges ear-clipping triangles into convex polygons appended to `polys`; vertex numbers outside the polygon
// are skipped with their triangle.
void decompose_into(std::span<const float> polygon, std::span<const size_t> triangles, Polygons& polys,
                    std::vector<std::vector<size_t>>& idx, Polygons* spare) {
    // polys may already hold pieces of the caller; everything below touches only those from
    // `first` on. idx[k] lists the vertex numbers of polys[first + k], and count tells how many
    // idx entries belong to this call, as older ones may remain from earlier use.
    const size_t first = polys.size();
    size_t count = 0;
    auto start_polygon = [&]() -> std::vector<size_t>& {
        polys.push_back(take(spare));
        if (idx.size() <= count) idx.emplace_back();
        idx[count].clear();
        return idx[count++];
    };
    const size_t points = polygon.size() / 2;
    std::optional<size_t> fanBase, lastIndex;
    int currentWinding = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const size_t t1 = triangles[t], t2 = triangles[t + 1], t3 = triangles[t + 2];
        if (t1 >= points || t2 >= points || t3 >= points) continue;
        size_t second = t2, third = t3;
        // Turns round a triangle that shares the fan's last diagonal but lists it the other way.
        // For a clockwise square, triangulate_into gives 3,0,1 and 3,2,1; the second is read as
        // 3,1,2 and extends the fan to 3,0,1,2.
        if (fanBase == t1 && lastIndex == t3 && lastIndex != t2) std::swap(second, third);
        const float x1 = polygon[2 * t1], y1 = polygon[2 * t1 + 1];
        const float x2 = polygon[2 * second], y2 = polygon[2 * second + 1];
        const float x3 = polygon[2 * third], y3 = polygon[2 * third + 1];
        if (fanBase == t1 && lastIndex == second && count > 0) {
            std::vector<float>& cur = polys.back();
            const size_t o = cur.size();
            // Adding a point changes the corner at the old last point and the one at the first
            // point. Both must turn the same way as the fan's first triangle, or the polygon would
            // stop being convex.
            const int w1 = winding(cur[o - 4], cur[o - 3], cur[o - 2], cur[o - 1], x3, y3);
            const int w2 = winding(x3, y3, cur[0], cur[1], cur[2], cur[3]);
            if (w1 == currentWinding && w2 == currentWinding) {
                push2(cur, x3, y3);
                idx[count - 1].push_back(third);
                lastIndex = third;
                continue;
            }
        }
        // The triangle cannot continue the current fan, so it starts a new polygon and becomes the
        // fan that the next triangles are compared with.
        std::vector<size_t>& numbers = start_polygon();
        polys.back().insert(polys.back().end(), {x1, y1, x2, y2, x3, y3});
        numbers.insert(numbers.end(), {t1, second, third});
        fanBase = t1;
        lastIndex = third;
        currentWinding = winding(x1, y1, x2, y2, x3, y3);
    }

    // Second pass: a lone triangle that sits on the closing edge of another polygon is folded into
    // it if both affected corners keep their turn. Nothing is added to polys here, so the
    // references into it stay valid.
    for (size_t i = 0; i < count; ++i) {
        // An empty list marks a polygon already folded into another; its points are gone, so
        // reading the last two would run out of bounds.
        if (idx[i].empty()) continue;
        std::vector<float>& poly = polys[first + i];
        const size_t firstNumber = idx[i].front(), lastNumber = idx[i].back();
        const size_t o = poly.size();
        float prev2x = poly[o - 4], prev2y = poly[o - 3], prevx = poly[o - 2], prevy = poly[o - 1];
        const int w = winding(prev2x, prev2y, prevx, prevy, poly[0], poly[1]);
        for (size_t j = 0; j < count;) {
            if (j == i || idx[j].size() != 3 || idx[j][0] != firstNumber || idx[j][1] != lastNumber) {
                ++j;
                continue;
            }
            std::vector<float>& other = polys[first + j];
            // The point and its number are copied out before the donor's lists are cleared. The
            // cleared lists then mark the donor as used up.
            const float xx = other[4], xy = other[5];
            if (winding(prev2x, prev2y, prevx, prevy, xx, xy) == w &&
                winding(xx, xy, poly[0], poly[1], poly[2], poly[3]) == w) {
                const size_t number = idx[j][2];
                other.clear();
                idx[j].clear();
                push2(poly, xx, xy);
                idx[i].push_back(number);
                prev2x = prevx, prev2y = prevy, prevx = xx, prevy = xy;
                j = 0;
                continue;
            }
            ++j;
        }
    }

    // Swapping moves the emptied vectors to the tail with their capacity intact, and the ones kept
    // stay in order. The tail then goes to the spare pool.
    size_t kept = first;
    for (size_t r = first; r < polys.size(); ++r)
        if (!polys[r].empty()) std::swap(polys[kept++], polys[r]);
    while (polys.size() > kept) {
        give_back(spare, std::move(polys.back()));
        polys.pop_back();
    }
}

// Clips one triangle against one convex, clockwise, closed polygon; the result lands in clip_output.
bool clip_one(Clipper& c, float x1, float y1, float x2, float y2, float x3, float y3,
              const std::vector<float>& polygon) {
    std::vector<float>& input = c.clip_input;
    std::vector<float>& output = c.clip_output;
    // The triangle is stored closed, as four points, so that consecutive pairs cover its three
    // sides without wrapping. Later rounds restore this form by repeating the first output point.
    input.resize(8);
    input[0] = x1, input[1] = y1, input[2] = x2, input[3] = y2, input[4] = x3, input[5] = y3, input[6] = x1,
    input[7] = y1;
    bool cut = false;
    // Each round cuts the shape left by the previous edge, with input and output trading places.
    // What survives every edge is the overlap of the triangle and the polygon.
    for (size_t e = 0; e + 3 < polygon.size(); e += 2) {
        const float edgeX = polygon[e], edgeY = polygon[e + 1], edgeX2 = polygon[e + 2], edgeY2 = polygon[e + 3];
        const float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
        output.clear();
        // For a clockwise polygon, inside is to the right of the edge: the edge (0,0) to (0,1)
        // accepts x > 0. The test is strict, so a point on the edge counts as outside and the
        // triangle is reported as cut.
        auto inside = [&](float x, float y) { return deltaX * (y - edgeY2) > deltaY * (x - edgeX2); };
        auto intersect = [&](float ax, float ay, float bx, float by) {
            const float c0 = by - ay, c2 = bx - ax;
            const float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
            // A side nearly parallel to the edge has no stable crossing, and the division below
            // would blow up, so the edge's start point is used instead.
            if (std::fabs(s) <= 0.000001f) {
                push2(output, edgeX, edgeY);
                return;
            }
            // ua is the position along the clipping edge. For the edge (0,0) to (0,2) and a side
            // from (-1,1) to (1,1), s is -4 and ua is -2 / -4 = 0.5, which gives (0,1).
            const float ua = (c2 * (edgeY - ay) - c0 * (edgeX - ax)) / s;
            push2(output, edgeX + (edgeX2 - edgeX) * ua, edgeY + (edgeY2 - edgeY) * ua);
        };
        for (size_t i = 0; i + 3 < input.size(); i += 2) {
            const float ax = input[i], ay = input[i + 1], bx = input[i + 2], by = input[i + 3];
            const bool aIn = inside(ax, ay), bIn = inside(bx, by);
            if (aIn && bIn) {
                push2(output, bx, by);
            } else if (aIn) {
                intersect(ax, ay, bx, by);
                cut = true;
            } else if (bIn) {
                intersect(ax, ay, bx, by);
                push2(output, bx, by);
                cut = true;
            } else {
                cut = true;
            }
        }
        // Nothing is left, so the triangle lies outside. The caller tells this from a partial cut
        // by the empty clip_output.
        if (output.empty()) return true;
        push2(output, output[0], output[1]);
        std::swap(input, output);
    }
    // The loop's last swap left the result in input, so it is moved back, and the closing point is
    // dropped because the caller wants an open outline.
    std::swap(input, output);
    output.resize(output.size() - 2);
    return cut;
}

// Replaces the pieces by their parts outside one convex, clockwise, closed polygon.
void cut_outside(Clipper& c, const std::vector<float>& polygon) {
    c.next_pieces.clear();
    c.next_piece_starts.clear();
    for (size_t p = 0; p < c.piece_starts.size(); ++p) {
        const size_t begin = c.piece_starts[p];
        const size_t end = p + 1 < c.piece_starts.size() ? c.piece_starts[p + 1] : c.pieces.size();
        c.rest.assign(c.pieces.begin() + long(begin), c.pieces.begin() + long(end));
        for (size_t e = 0; e + 3 < polygon.size(); e += 2) {
            const float ex0 = polygon[e], ey0 = polygon[e + 1];
            const float ex = polygon[e + 2] - ex0, ey = polygon[e + 3] - ey0;
            // Positive on the outer side of a clockwise edge. Points exactly on the edge go to
            // both halves, so the halves share the cut line without a gap.
            auto d = [&](float x, float y) { return (y - ey0) * ex - (x - ex0) * ey; };
            c.outer.clear();
            c.inner.clear();
            const size_t m = c.rest.size() / 2;
            for (size_t a = 0; a < m; ++a) {
                const size_t b = (a + 1) % m;
                const float ax = c.rest[2 * a], ay = c.rest[2 * a + 1], bx = c.rest[2 * b], by = c.rest[2 * b + 1];
                const float da = d(ax, ay), db = d(bx, by);
                if (da >= 0) push2(c.outer, ax, ay);
                if (da <= 0) push2(c.inner, ax, ay);
                if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
                    // Share of the way from a to b at which the distance reaches zero: da = 3 and
                    // db = -1 give 0.75.
                    const float t = da / (da - db);
                    const float cx = ax + (bx - ax) * t, cy = ay + (by - ay) * t;
                    push2(c.outer, cx, cy);
                    push2(c.inner, cx, cy);
                }
            }
            if (c.outer.size() >= 6) {
                c.next_piece_starts.push_back(c.next_pieces.size());
                c.next_pieces.insert(c.next_pieces.end(), c.outer.begin(), c.outer.end());
            }
            // Fewer than three points means no area is left on the inner side, so the remaining
            // edges have nothing to cut.
            if (c.inner.size() < 6) break;
            std::swap(c.rest, c.inner);
        }
    }
    std::swap(c.pieces, c.next_pieces);
    std::swap(c.piece_starts, c.next_piece_starts);
}

// Drops points equal to their predecessor (wrapping); false when fewer than three remain or the piece is flat.
bool tidy_piece(std::vector<float>& p) {
    // n counts the points kept so far. The write position never passes the read position, so the
    // list can be compacted in place.
    size_t n = 0;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        if (n > 0 && p[i] == p[2 * n - 2] && p[i + 1] == p[2 * n - 1]) continue;
        p[2 * n] = p[i], p[2 * n + 1] = p[i + 1];
        ++n;
    }
    while (n > 1 && p[0] == p[2 * n - 2] && p[1] == p[2 * n - 1]) --n;
    p.resize(2 * n);
    if (n < 3) return false;
    float s = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        s += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    return s != 0;
}

}  // namespace

// Starts the area sum with the side from last to first point, then adds the others; a negative sum
// is already clockwise. Otherwise whole points are swapped end for end, so x stays before y:
// (0,0), (1,0), (0,1) sums to 1 and becomes (0,1), (1,0), (0,0).
void make_clockwise(std::span<float> polygon) {
    const size_t n = polygon.size() / 2;
    if (n < 3) return;
    const size_t last = 2 * (n - 1);
    float s = polygon[last] * polygon[1] - polygon[0] * polygon[last + 1];
    for (size_t i = 0; i < last; i += 2) s += polygon[i] * polygon[i + 3] - polygon[i + 2] * polygon[i + 1];
    if (s < 0) return;
    for (size_t i = 0, j = last; i < j; i += 2, j -= 2) {
        std::swap(polygon[i], polygon[j]);
        std::swap(polygon[i + 1], polygon[j + 1]);
    }
}

std::vector<float> convex_hull(std::span<const float> points) {
    std::vector<std::pair<float, float>> sorted;
    std::vector<float> out;
    hull_into(points, sorted, out);
    return out;
}

// index is a position in `indices`, not a vertex number, and vertexCount must be at least 1.
// Straight corners are not concave, while a NaN area is, because the comparison is negated. Vertex
// numbers beyond the polygon read as (0,0).
bool is_concave(size_t index, size_t vertexCount, std::span<const float> polygon, std::span<const size_t> indices) {
    auto point = [&](size_t position, float& x, float& y) {
        const size_t v = indices[position];
        x = 2 * v + 1 < polygon.size() ? polygon[2 * v] : 0;
        y = 2 * v + 1 < polygon.size() ? polygon[2 * v + 1] : 0;
    };
    float px, py, cx, cy, nx, ny;
    point((vertexCount + index - 1) % vertexCount, px, py);
    point(index, cx, cy);
    point((index + 1) % vertexCount, nx, ny);
    return !(area(px, py, cx, cy, nx, ny) >= 0);
}

// Overwrites only triangulator_indices and concave_flags of the scratch clipper.
std::vector<size_t> triangulate(Clipper& scratch, std::span<const float> polygon) {
    std::vector<size_t> out;
    triangulate_into(scratch, polygon, out);
    return out;
}

std::vector<std::vector<float>> decompose_convex(std::span<const float> polygon, std::span<const size_t> triangles) {
    Polygons polys;
    std::vector<std::vector<size_t>> idx;
    decompose_into(polygon, triangles, polys, idx, nullptr);
    return polys;
}

void Clipper::clip_start(Clipper& c, const Skeleton& skeleton, size_t slot, const ClippingAttachment& clip) {
    // While one clip is active a further start is ignored. The flag is set before the polygon is
    // checked, so an unusable polygon still leaves a clip active with no pieces: normal mode then
    // outputs nothing and inverse mode keeps every accepted triangle whole.
    if (c.active) return;
    c.active = true;
    c.inverse = clip.inverse;
    c.end_slot = clip.end;
    c.clip_polygon.resize(clip.world_length());
    compute_world_vertices(clip, skeleton, slot, 0, clip.world_length(), c.clip_polygon, 0, 2);
    if (c.clip_polygon.size() % 2) c.clip_polygon.pop_back();
    // A polygon with a non-finite point has no defined inside: it counts as having no points.
    for (float f : c.clip_polygon)
        if (!std::isfinite(f)) {
            c.clip_polygon.clear();
            break;
        }
    for (auto& p : c.convex_polygons) give_back(&c.spare_polygons, std::move(p));
    c.convex_polygons.clear();

    if (clip.convexHull) {
        // The hull is built in rest because hull_into may not write to its own input.
        hull_into(c.clip_polygon, c.hull_points, c.rest);
        std::swap(c.clip_polygon, c.rest);
        make_clockwise(c.clip_polygon);
        // An empty hull (no points, or all coincident) is no polygon.
        if (c.clip_polygon.size() < 2) return;
        c.convex_polygons.push_back(take(&c.spare_polygons));
        c.convex_polygons.back().assign(c.clip_polygon.begin(), c.clip_polygon.end());
    } else {
        make_clockwise(c.clip_polygon);
        triangulate_into(c, c.clip_polygon, c.triangles);
        decompose_into(c.clip_polygon, c.triangles, c.convex_polygons, c.polygon_indices, &c.spare_polygons);
        if (c.convex_polygons.empty()) return;
    }
    // Repeated points would make zero-length edges, which bound nothing, and a flat piece has no inside;
    // dropping them keeps inverse mode from emitting the same part once per such edge.
    size_t kept = 0;
    for (size_t i = 0; i < c.convex_polygons.size(); ++i) {
        std::vector<float>& p = c.convex_polygons[i];
        if (!tidy_piece(p)) continue;
        make_clockwise(p);
        push2(p, p[0], p[1]);
        if (kept != i) std::swap(c.convex_polygons[kept], p);
        ++kept;
    }
    // Rejected pieces were swapped to the tail, so their storage goes back to the pool. Each piece
    // kept was tidied before being closed, since tidy_piece would remove the repeated point again.
    while (c.convex_polygons.size() > kept) {
        give_back(&c.spare_polygons, std::move(c.convex_polygons.back()));
        c.convex_polygons.pop_back();
    }
}

// Also empties the output of the last clip, so it must be used before this call. Pieces return to
// the pool for the next clip_start.
void Clipper::clip_end(Clipper& c) {
    c.active = false;
    c.end_slot.reset();
    for (auto& p : c.convex_polygons) give_back(&c.spare_polygons, std::move(p));
    c.convex_polygons.clear();
    c.clipped_vertices.clear();
    c.clipped_uvs.clear();
    c.clipped_triangles.clear();
}

void Clipper::clip_triangles(Clipper& c, std::span<const float> positions, std::span<const uint16_t> triangles,
                             std::span<const float> uvs) {
    c.clipped_vertices.clear();
    c.clipped_uvs.clear();
    c.clipped_triangles.clear();
    const size_t vertexCount = std::min(positions.size() / 2, uvs.size() / 2);
    // Number of vertices written so far and thus the index of the next one. Output vertices are
    // not shared between triangles, so every append must advance k by the points it added.
    uint32_t k = 0;

    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const size_t i1 = triangles[t], i2 = triangles[t + 1], i3 = triangles[t + 2];
        if (i1 >= vertexCount || i2 >= vertexCount || i3 >= vertexCount) continue;
        const float x1 = positions[2 * i1], y1 = positions[2 * i1 + 1];
        const float x2 = positions[2 * i2], y2 = positions[2 * i2 + 1];
        const float x3 = positions[2 * i3], y3 = positions[2 * i3 + 1];
        const float u1 = uvs[2 * i1], v1 = uvs[2 * i1 + 1];
        const float u2 = uvs[2 * i2], v2 = uvs[2 * i2 + 1];
        const float u3 = uvs[2 * i3], v3 = uvs[2 * i3 + 1];

        // Barycentric weights against the unclipped triangle, so clipped points keep the original mapping.
        const float m0 = y2 - y3, m1 = x3 - x2, m2 = x1 - x3, m3 = y3 - y1;
        const float w = 1 / (m0 * m2 + m1 * (y1 - y3));
        auto append_points = [&](std::span<const float> points) {
            const uint32_t count = uint32_t(points.size() / 2);
            for (size_t p = 0; p + 1 < points.size(); p += 2) {
                const float x = points[p], y = points[p + 1];
                const float dx = x - x3, dy = y - y3;
                // At (x1, y1) this gives a = 1, b = 0 and cc = 0, hence exactly the UV of the
                // first corner; points between corners get a blend.
                const float a = (m0 * dx + m1 * dy) * w, b = (m3 * dx + m2 * dy) * w, cc = 1 - a - b;
                push2(c.clipped_vertices, x, y);
                push2(c.clipped_uvs, u1 * a + u2 * b + u3 * cc, v1 * a + v2 * b + v3 * cc);
            }
            // The outline is convex, so a fan from its first point covers it: k = 10 with four
            // points gives 10,11,12 and 10,12,13. Fewer than three points add no triangle.
            for (uint32_t j = 1; j + 1 < count; ++j) {
                c.clipped_triangles.push_back(k);
                c.clipped_triangles.push_back(k + j);
                c.clipped_triangles.push_back(k + j + 1);
            }
            k += count;
        };

        if (!c.inverse) {
            for (const auto& polygon : c.convex_polygons) {
                const bool cut = clip_one(c, x1, y1, x2, y2, x3, y3, polygon);
                // Uncut means strictly inside this piece, so the triangle is passed on with its
                // own UVs and the other pieces are not tried.
                if (!cut) {
                    c.clipped_vertices.insert(c.clipped_vertices.end(), {x1, y1, x2, y2, x3, y3});
                    c.clipped_uvs.insert(c.clipped_uvs.end(), {u1, v1, u2, v2, u3, v3});
                    c.clipped_triangles.insert(c.clipped_triangles.end(), {k, k + 1, k + 2});
                    k += 3;
                    break;
                }
                if (c.clip_output.empty()) continue;
                append_points(c.clip_output);
            }
            continue;
        }

        // Inverse mode starts with the whole triangle as one piece and lets each polygon cut the
        // leftovers of the one before, so the result lies outside them all.
        c.pieces.assign({x1, y1, x2, y2, x3, y3});
        c.piece_starts.assign(1, 0);
        for (const auto& polygon : c.convex_polygons) cut_outside(c, polygon);
        for (size_t p = 0; p < c.piece_starts.size(); ++p) {
            const size_t begin = c.piece_starts[p];
            const size_t end = p + 1 < c.piece_starts.size() ? c.piece_starts[p + 1] : c.pieces.size();
            if (end - begin < 6) continue;
            append_points(std::span<const float>(c.pieces).subspan(begin, end - begin));
        }
    }
}

}  // namespace rw
