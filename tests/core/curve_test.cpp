#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/animation/curve.h"

using namespace rw;

namespace {

CurveTimeline two_keys(Curve curve, float y0 = 0, float y1 = 10, float t0 = 0, float t1 = 1) {
    CurveTimeline t(1);
    t.set_frame(t0, std::vector<float>{y0}, std::vector<Curve>{curve});
    t.set_frame(t1, std::vector<float>{y1});
    return t;
}

// The bezier's value at a time, solved in double precision far below the runtime's tolerance.
double reference_bezier(double time, double t0, double cx1, double cx2, double t1, double y0, double cy1, double cy2,
                        double y1) {
    double lo = 0, hi = 1, s = 0.5;
    for (int i = 0; i < 200; ++i) {
        s = (lo + hi) / 2;
        const double u = 1 - s;
        const double x = u * u * u * t0 + 3 * u * u * s * cx1 + 3 * u * s * s * cx2 + s * s * s * t1;
        (x < time ? lo : hi) = s;
    }
    const double u = 1 - s;
    return u * u * u * y0 + 3 * u * u * s * cy1 + 3 * u * s * s * cy2 + s * s * s * y1;
}

TEST(Curve, EvaluatesEachKindAgainstHandValues) {
    struct Case {
        const char* name;
        Curve curve;
        float time, expected, tolerance;
    };
    const Case cases[] = {
        {"linear quarter", Curve::linear(), 0.25f, 2.5f, 0},
        {"linear on the first key", Curve::linear(), 0, 0, 0},
        {"stepped holds", Curve::stepped(), 0.99f, 0, 0},
        {"stepped on the next key", Curve::stepped(), 1, 10, 0},
        // x(s) = s with these control times, so s = 0.25 and y = 10 (3 u s^2 + s^3) = 1.5625.
        {"bezier ease", Curve::bezier(1.0f / 3, 0, 2.0f / 3, 10), 0.25f, 1.5625f, 0.0002f},
        // Control points on the straight line give the linear value within the time tolerance.
        {"bezier on the line", Curve::bezier(0.3f, 3, 0.6f, 6), 0.7f, 7, 0.0002f},
        {"before the first key", Curve::bezier(0.5f, 100, 0.5f, 100), -5, 0, 0},
        {"after the last key", Curve::bezier(0.5f, 100, 0.5f, 100), 5, 10, 0},
    };
    for (const Case& c : cases) {
        const CurveTimeline t = two_keys(c.curve);
        EXPECT_NEAR(t.value_at(c.time, 0), c.expected, c.tolerance) << c.name;
    }
}

TEST(Curve, BezierBisectionMeetsItsTolerance) {
    // A bezier whose values follow its times returns the time itself, within the 0.00001 stop of the solve.
    const CurveTimeline same = two_keys(Curve::bezier(0, 0, 1, 1), 0, 1);
    for (float time = 0.01f; time < 1; time += 0.037f) EXPECT_NEAR(same.value_at(time, 0), time, 0.00001f) << time;

    // A strongly curved key pair against a double-precision solve: the error stays within what the
    // 0.00001 stop on the time allows (the value changes at most about 4 times faster than the time here).
    const CurveTimeline eased = two_keys(Curve::bezier(1.8f, -3, 2.1f, 12), 2, 8, 1, 3);
    for (float time = 1.02f; time < 3; time += 0.05f) {
        const double expected = reference_bezier(time, 1, 1.8, 2.1, 3, 2, -3, 12, 8);
        EXPECT_NEAR(eased.value_at(time, 0), expected, 0.0002) << time;
    }
}

TEST(Curve, EmptyTimelineAndChannels) {
    CurveTimeline empty(3);
    EXPECT_EQ(empty.value_at(1, 0), 0);
    float out[4] = {7, 7, 7, 7};
    empty.values_at(1, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 7);  // beyond the channel count

    CurveTimeline t(2);
    t.set_frame(0, std::vector<float>{0, 100}, std::vector<Curve>{Curve::linear(), Curve::stepped()});
    t.set_frame(2, std::vector<float>{4, 200});
    float two[3] = {-1, -1, -1};
    t.values_at(1, two);
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(two[1], 100);
    EXPECT_EQ(two[2], -1);
    float one[1] = {-1};
    t.values_at(1, one);  // shorter output: only the channels it has room for
    EXPECT_EQ(one[0], 2);
    EXPECT_EQ(t.value_at(1, 5), 0);  // a channel the timeline does not have
}

TEST(Curve, SetFrameMergesInsertsAndRemoves) {
    CurveTimeline t(2);
    EXPECT_EQ(t.set_frame(1, std::vector<float>{1, 1}), 0u);
    EXPECT_EQ(t.set_frame(3, std::vector<float>{3, 3}), 1u);
    EXPECT_EQ(t.set_frame(0, std::vector<float>{0, 0}), 0u);  // before all keys
    EXPECT_EQ(t.set_frame(4, std::vector<float>{4, 4}), 3u);  // after all keys
    EXPECT_EQ(t.set_frame(2, std::vector<float>{2, 2}, std::vector<Curve>{Curve::stepped()}), 2u);
    EXPECT_EQ(t.times, (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(t.values, (std::vector<float>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
    // Fewer curves than channels: the rest are linear.
    EXPECT_EQ(t.curves[4], Curve::stepped());
    EXPECT_EQ(t.curves[5], Curve::linear());

    // Within 0.000001 of a key: that key is overwritten and keeps its stored time.
    EXPECT_EQ(t.set_frame(2.0000005f, std::vector<float>{9, 8}, std::vector<Curve>{Curve::linear(), Curve::stepped()}),
              2u);
    EXPECT_EQ(t.times.size(), 5u);
    EXPECT_EQ(t.times[2], 2.0f);
    EXPECT_EQ(t.values[4], 9);
    EXPECT_EQ(t.values[5], 8);
    EXPECT_EQ(t.curves[4], Curve::linear());
    EXPECT_EQ(t.curves[5], Curve::stepped());
    // Just outside the tolerance a new key is inserted.
    EXPECT_EQ(t.set_frame(2.00001f, std::vector<float>{5, 5}), 3u);
    EXPECT_EQ(t.times.size(), 6u);

    t.remove_frame(3);
    t.remove_frame(0);
    EXPECT_EQ(t.times, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(t.values, (std::vector<float>{1, 1, 9, 8, 3, 3, 4, 4}));
    EXPECT_EQ(t.curves.size(), 8u);

    CurveTimeline single(1);
    single.set_frame(1, std::vector<float>{1});
    single.remove_frame(0);
    single.remove_frame(0);  // past the end: nothing
    EXPECT_TRUE(single.times.empty());
    EXPECT_TRUE(single.values.empty());
    EXPECT_TRUE(single.curves.empty());
}

TEST(Curve, ListsThatDisagreeAreNeverReadPastTheirEnd) {
    CurveTimeline t(2);
    t.times = {0, 1, 2};
    t.values = {0, 0, 10, 10};  // two frames of values only
    t.curves = {{}, {}, {}, {}};
    EXPECT_EQ(t.value_at(5, 0), 10);
    EXPECT_EQ(t.value_at(0.5f, 1), 5);
    // Writing a frame repairs the lists.
    t.set_frame(3, std::vector<float>{3, 3});
    EXPECT_EQ(t.values.size(), t.times.size() * 2);
}

TEST(Curve, FractionForDeformCurves) {
    EXPECT_FLOAT_EQ(curve_fraction(Curve::linear(), 1.5f, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(curve_fraction(Curve::linear(), 3, 1, 2), 2);  // not clamped
    EXPECT_EQ(curve_fraction(Curve::linear(), 1.5f, 2, 2), 0);
    EXPECT_EQ(curve_fraction(Curve::stepped(), 1.9f, 1, 2), 0);
    // Control times at thirds: s = 0.5, fraction = 3 u^2 s 0 + 3 u s^2 1 + s^3 = 0.5.
    EXPECT_NEAR(curve_fraction(Curve::bezier(4.0f / 3, 0, 5.0f / 3, 1), 1.5f, 1, 2), 0.5f, 0.00002f);
    EXPECT_NEAR(curve_fraction(Curve::bezier(4.0f / 3, 0, 5.0f / 3, 1), 1.25f, 1, 2), 0.15625f, 0.00002f);
}

TEST(Curve, KeyIndexBisectsWithinTheList) {
    const std::vector<float> times{0, 1, 1, 2, 5};
    EXPECT_EQ(key_index(times, 0), 0u);
    EXPECT_EQ(key_index(times, 0.99f), 0u);
    EXPECT_EQ(key_index(times, 1), 2u);  // the last of equal times
    EXPECT_EQ(key_index(times, 4.9f), 3u);
    EXPECT_EQ(key_index(times, 5), 4u);
    EXPECT_EQ(key_index(times, 50), 4u);
    EXPECT_EQ(key_index(times, NAN), 0u);
    const std::vector<float> unordered{0, 9, 1, 8, 2, 3};
    for (float t = 0; t < 10; t += 0.5f) EXPECT_LT(key_index(unordered, t), unordered.size());
    EXPECT_EQ(key_index(std::vector<float>{}, 1), 0u);
}

}  // namespace
