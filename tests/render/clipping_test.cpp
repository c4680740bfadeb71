/*
 * Checks the polygon helpers and the Clipper built on them by comparing vertex lists exactly or,
 * where the split into triangles may vary, by total area. clip_start turns a clipping attachment
 * into closed, clockwise, convex pieces; clip_triangles cuts triangles against them and leaves
 * positions, UVs and indices in the clipper; clip_end makes it inactive again. Most expected areas
 * come from a unit square and a few small triangles, so they can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/clipping.h"
#include "rig.h"

namespace rw {
namespace {

using Floats = std::vector<float>;

// The shoelace sum, with the last point joined back to the first. For kSquareCW the terms are 0,
// -1, -1 and 0, giving an area of -1, so clockwise is negative.
float signed_area(std::span<const float> p) {
    float s = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        s += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    return s / 2;  // positive: counter-clockwise with y up
}

// Total area of the clipper's output triangles.
float output_area(const Clipper& c) {
    float total = 0;
    const auto& v = c.clipped_vertices;
    for (size_t t = 0; t + 2 < c.clipped_triangles.size(); t += 3) {
        const float tri[6] = {v[2 * c.clipped_triangles[t]], v[2 * c.clipped_triangles[t] + 1],
                              v[2 * c.clipped_triangles[t + 1]], v[2 * c.clipped_triangles[t + 1] + 1],
                              v[2 * c.clipped_triangles[t + 2]], v[2 * c.clipped_triangles[t + 2] + 1]};
        // The absolute value keeps triangles of opposite winding from cancelling out.
        total += std::fabs(signed_area(tri));
    }
    return total;
}

// The skeleton is gone when this returns, so the tests work only with what clip_start stored in
// the clipper.
Clipper started(const ClippingAttachment& clip) {
    Skeleton s = test::slots_on_root(1);
    Clipper c;
    Clipper::clip_start(c, s, 0, clip);
    return c;
}

const Floats kSquareCW = {0, 0, 0, 1, 1, 1, 1, 0};
// A 2 by 2 square without its upper right quarter, so its area is 3 and the corner at (1, 1) makes
// it concave.
const Floats kL = {0, 0, 0, 2, 1, 2, 1, 1, 2, 1, 2, 0};  // counter-clockwise would be the reverse
const uint16_t kTri[] = {0, 1, 2};

TEST(Polygon, MakeClockwise) {
    Floats ccw = {0, 0, 1, 0, 1, 1, 0, 1};
    make_clockwise(ccw);
    // Points are reversed as pairs, so x stays ahead of y.
    EXPECT_EQ(ccw, (Floats{0, 1, 1, 1, 1, 0, 0, 0}));
    Floats cw = kSquareCW;
    make_clockwise(cw);
    EXPECT_EQ(cw, kSquareCW);
    Floats flat = {0, 0, 1, 0, 2, 0};  // signed sum 0 is reversed
    make_clockwise(flat);
    EXPECT_EQ(flat, (Floats{2, 0, 1, 0, 0, 0}));
    // Two points also have a signed sum of 0 but keep their order, so polygons of fewer than three
    // points are left alone before the sum matters.
    Floats two = {0, 0, 1, 1};
    make_clockwise(two);
    EXPECT_EQ(two, (Floats{0, 0, 1, 1}));
}

TEST(Polygon, ConvexHull) {
    // Two points come back in the order given; the hull's own ordering starts with larger inputs.
    EXPECT_EQ(convex_hull(Floats{3, 4, 1, 2}), (Floats{3, 4, 1, 2}));
    // Points on one line shrink to the two outermost ones.
    EXPECT_EQ(convex_hull(Floats{0, 0, 3, 3, 1, 1, 2, 2}), (Floats{0, 0, 3, 3}));
    EXPECT_EQ(convex_hull(Floats{0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f, 0, 0}), (Floats{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_TRUE(convex_hull(Floats{5, 5, 5, 5, 5, 5}).empty());
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A point with one non-finite coordinate is dropped whole, which leaves the four corners of
    // the unit square.
    EXPECT_EQ(convex_hull(Floats{nan, 0, 0, 0, 1, 0, inf, 2, 1, 1, 0, nan, 0, 1}), (Floats{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST(Polygon, TriangulateAndDecompose) {
    Clipper scratch;
    EXPECT_EQ(triangulate(scratch, Floats{0, 0, 0, 1, 1, 0}), (std::vector<size_t>{2, 1, 0}));
    const auto square = triangulate(scratch, kSquareCW);
    // The numbers are point numbers, not float offsets: triangle 3, 0, 1 and triangle 3, 2, 1
    // share the diagonal from 3 to 1.
    EXPECT_EQ(square, (std::vector<size_t>{3, 0, 1, 3, 2, 1}));
    const auto pieces = decompose_convex(kSquareCW, square);
    ASSERT_EQ(pieces.size(), 1u);
    // The two triangles join across their shared diagonal because the result is still convex,
    // giving one clockwise square that starts at point 3.
    EXPECT_EQ(pieces[0], (Floats{1, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(triangulate(scratch, Floats{0, 0, 1, 1}).empty());
    // Vertex numbers beyond the polygon are skipped with their triangle.
    EXPECT_EQ(decompose_convex(kSquareCW, std::vector<size_t>{3, 0, 9}).size(), 0u);
}

TEST(Clipper, ConcavePolygonBecomesClockwiseConvexPieces) {
    // Both windings of the L must give clockwise pieces, since the clipper tells inside from
    // outside by the direction of the edges.
    for (bool reversed : {false, true}) {
        Floats l = kL;
        if (reversed) {
            Floats r;
            for (size_t i = l.size(); i >= 2; i -= 2) r.insert(r.end(), {l[i - 2], l[i - 1]});
            l = r;
        }
        const Clipper c = started(test::clipping(l));
        ASSERT_TRUE(c.active);
        ASSERT_GE(c.convex_polygons.size(), 2u) << reversed;
        float total = 0;
        for (const auto& p : c.convex_polygons) {
            // Eight floats are three corners and the repeated first point, the smallest closed
            // piece.
            ASSERT_GE(p.size(), 8u);
            EXPECT_EQ(p[0], p[p.size() - 2]);  // closed
            EXPECT_EQ(p[1], p[p.size() - 1]);
            // Leaves out the closing point, which would give the turn check below an edge of zero
            // length.
            const std::span<const float> open(p.data(), p.size() - 2);
            EXPECT_LT(signed_area(open), 0) << "clockwise";
            const size_t n = open.size() / 2;
            for (size_t i = 0; i < n; ++i) {  // convex: every turn clockwise or straight
                const size_t j = (i + 1) % n, k = (i + 2) % n;
                const float cross = (open[2 * j] - open[2 * i]) * (open[2 * k + 1] - open[2 * i + 1]) -
                                    (open[2 * j + 1] - open[2 * i + 1]) * (open[2 * k] - open[2 * i]);
                EXPECT_LE(cross, 0);
            }
            total += -signed_area(open);
        }
        // The areas add up to the L's own 3; a gap between the pieces or an overlap would change
        // the sum.
        EXPECT_FLOAT_EQ(total, 3);
    }
    // In convex mode the same polygon clips against its hull.
    const Clipper hull = started(test::clipping(kL, std::nullopt, false, true));
    ASSERT_EQ(hull.convex_polygons.size(), 1u);
    // The notch corner (1, 1) lies inside the hull and disappears. The other five corners run
    // clockwise from (0, 2), which is repeated to close the piece.
    EXPECT_EQ(hull.convex_polygons[0], (Floats{0, 2, 1, 2, 2, 1, 2, 0, 0, 0, 0, 2}));
}

TEST(Clipper, TrianglesInsideOutsideAndAcross) {
    Clipper c = started(test::clipping(kSquareCW));
    // Wholly inside: the triangle itself with its own UVs.
    Clipper::clip_triangles(c, Floats{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f}, kTri, Floats{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(c.clipped_vertices, (Floats{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f}));
    EXPECT_EQ(c.clipped_uvs, (Floats{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c.clipped_triangles, (std::vector<uint32_t>{0, 1, 2}));
    // Wholly outside: nothing.
    Clipper::clip_triangles(c, Floats{5, 5, 5, 6, 6, 5}, kTri, Floats{0, 0, 0, 0, 0, 0});
    // The output of the previous call is gone: clip_triangles replaces its results and does not
    // add to them.
    EXPECT_TRUE(c.clipped_vertices.empty());
    EXPECT_TRUE(c.clipped_triangles.empty());
    // Half across the right edge x = 1: the part left of it, fanned from its first point, UVs from the
    // unclipped triangle (u = x / 2, v = y / 2 here).
    const Floats tri = {0, 0, 0, 1, 2, 0};
    Clipper::clip_triangles(c, tri, kTri, Floats{0, 0, 0, 0.5f, 1, 0});
    // The triangle has area 1, and the tip beyond x = 1, with corners (1, 0), (2, 0) and (1, 0.5),
    // takes away 0.25.
    EXPECT_FLOAT_EQ(output_area(c), 0.75f);
    ASSERT_EQ(c.clipped_uvs.size(), c.clipped_vertices.size());
    for (size_t i = 0; i < c.clipped_vertices.size(); i += 2) {
        EXPECT_LE(c.clipped_vertices[i], 1.0f + 1e-6f);
        EXPECT_NEAR(c.clipped_uvs[i], c.clipped_vertices[i] / 2, 1e-6);
        EXPECT_NEAR(c.clipped_uvs[i + 1], c.clipped_vertices[i + 1] / 2, 1e-6);
    }
    // A fan over n points has n - 2 triangles: four points left after the cut give two triangles
    // and 6 indices. This holds only while a single piece produces output.
    EXPECT_EQ(c.clipped_triangles.size(), (c.clipped_vertices.size() / 2 - 2) * 3);
    EXPECT_EQ(c.clipped_triangles[0], 0u);
}

TEST(Clipper, OverlappingAndAdjacentPieces) {
    Clipper c;
    // The pieces are set by hand, without clip_start, so they must already be clockwise and
    // closed.
    c.active = true;
    // Two clockwise, closed squares side by side: [0,1]x[0,1] and [1,2]x[0,1].
    c.convex_polygons = {{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {1, 0, 1, 1, 2, 1, 2, 0, 1, 0}};
    Clipper::clip_triangles(c, Floats{0, 0.1f, 2, 0.1f, 1, 0.9f}, kTri, Floats{0, 0, 1, 0, 0.5f, 1});
    // The base of 2 and the height of 0.8 give an area of 0.8, of which each square holds half;
    // nothing is lost or doubled along the shared edge.
    EXPECT_NEAR(output_area(c), 0.8f, 1e-5);
    // Two fans, each starting at its own first point.
    const size_t first = c.clipped_triangles[0];
    EXPECT_EQ(first, 0u);
    // The first fan uses at least points 0 to 2, so the last index of the second fan lies beyond 3
    // only if its indices are offset by the points before it.
    EXPECT_GT(c.clipped_triangles.back(), 3u);

    // Wholly inside the first of two overlapping pieces: emitted once.
    c.convex_polygons = {{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}};
    Clipper::clip_triangles(c, Floats{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f}, kTri, Floats{1, 2, 3, 4, 5, 6});
    // Emitting the triangle once per piece would draw it twice, which shows when it is
    // translucent.
    EXPECT_EQ(c.clipped_triangles, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(c.clipped_uvs, (Floats{1, 2, 3, 4, 5, 6}));
}

TEST(Clipper, InverseKeepsWhatLiesOutside) {
    Clipper c = started(test::clipping(kSquareCW, std::nullopt, true));
    ASSERT_TRUE(c.inverse);
    Clipper::clip_triangles(c, Floats{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f}, kTri, Floats{0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(c.clipped_triangles.empty());
    Clipper::clip_triangles(c, Floats{5, 5, 5, 6, 6, 5}, kTri, Floats{0, 0, 0, 0, 0, 0});
    // The triangle lies wholly outside and is kept whole, at half of 1 * 1.
    EXPECT_FLOAT_EQ(output_area(c), 0.5f);
    Clipper::clip_triangles(c, Floats{0, 0, 0, 1, 2, 0}, kTri, Floats{0, 0, 0, 0.5f, 1, 0});
    // This is the tip that normal mode cuts off the same triangle: 0.75 there and 0.25 here make
    // up the full area of 1.
    EXPECT_NEAR(output_area(c), 0.25f, 1e-6);
    for (size_t i = 0; i < c.clipped_vertices.size(); i += 2) {
        EXPECT_GE(c.clipped_vertices[i], 1.0f - 1e-6f);
        EXPECT_NEAR(c.clipped_uvs[i], c.clipped_vertices[i] / 2, 1e-6);
    }
}

TEST(Clipper, DegenerateAndNonFinitePolygons) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Floats polygon;
        bool convex;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"empty convex", {}, true},
        {"one point", {0.5f, 0.5f}, false},
        {"one point convex", {0.5f, 0.5f}, true},
        {"odd float count", {0, 0, 0, 1, 1}, false},
        {"collinear", {0, 0, 1, 1, 2, 2, 3, 3}, false},
        {"collinear convex", {0, 0, 1, 1, 2, 2, 3, 3}, true},
        {"coincident", {1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"coincident convex", {1, 1, 1, 1, 1, 1, 1, 1}, true},
        {"nan", {0, 0, nan, 1, 1, 1, 1, 0}, false},
        {"nan convex", {0, 0, nan, 1, 1, 1, 1, 0}, true},
        {"infinite convex", {0, 0, 0, inf, 1, 1, 1, 0}, true},
    };
    // The area is 0.6 * 0.6 / 2 = 0.18. In the convex cases with nan or infinity the finite points
    // alone would form a triangle overlapping this one, so the area of 0 expected in normal mode
    // means that one bad point empties the whole polygon.
    const Floats tri = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f}, uvs = {0, 0, 0, 1, 1, 0};
    for (const Case& k : cases) {
        for (bool inverse : {false, true}) {
            Clipper c = started(test::clipping(k.polygon, std::nullopt, inverse, k.convex));
            // An unusable polygon still starts clipping; if it did not, normal mode would draw
            // everything where it should draw nothing.
            EXPECT_TRUE(c.active) << k.name;
            for (const auto& p : c.convex_polygons) EXPECT_GE(p.size(), 4u) << k.name;
            Clipper::clip_triangles(c, tri, kTri, uvs);
            // Nothing of a degenerate polygon has an inside: normal mode keeps nothing, inverse everything.
            if (inverse)
                EXPECT_NEAR(output_area(c), 0.18f, 1e-6) << k.name;
            else
                EXPECT_EQ(output_area(c), 0) << k.name;
            Clipper::clip_end(c);
            EXPECT_FALSE(c.active);
            EXPECT_TRUE(c.convex_polygons.empty());
        }
    }
}

TEST(Clipper, BadTriangleIndicesAndShortUvsAreSkipped) {
    Clipper c = started(test::clipping(kSquareCW));
    const Floats positions = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.8f, 0.8f};
    // The third triangle, 1, 3, 2, has valid positions but needs the missing UV of vertex 3, and
    // the final 4 does not fill a triangle. Only 0, 1, 2 is left.
    const uint16_t triangles[] = {0, 1, 2, 0, 1, 7, 1, 3, 2, 4};  // a bad index, then a trailing pair
    Clipper::clip_triangles(c, positions, triangles, Floats{0, 0, 0, 1, 1, 0});  // no UV for vertex 3
    EXPECT_EQ(c.clipped_triangles, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(c.clipped_vertices.size(), 6u);
}

TEST(Clipper, StartWhileActiveChangesNothingAndEndResets) {
    Skeleton s = test::slots_on_root(1);
    Clipper c;
    Clipper::clip_start(c, s, 0, test::clipping(kSquareCW, 4));
    // Polygon, end slot and inverse flag all differ from the first start, so the values checked
    // below show whether any of them was overwritten.
    Clipper::clip_start(c, s, 0, test::clipping(Floats{0, 0, 0, 9, 9, 9}, 7, true));
    EXPECT_EQ(c.end_slot, 4u);
    EXPECT_FALSE(c.inverse);
    ASSERT_EQ(c.convex_polygons.size(), 1u);
    Clipper::clip_end(c);
    EXPECT_FALSE(c.active);
    // The end slot is cleared together with the active flag, so a later clip without an end slot
    // cannot inherit this one.
    EXPECT_FALSE(c.end_slot);
    EXPECT_EQ(c.clip_polygon, kSquareCW);  // kept until the next start
}

}  // namespace
}  // namespace rw
