#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "format/json.h"
#include "json_fixtures.h"

using namespace rw;
using rw::test::fixture;
using rw::test::read_ok;

namespace {

// to_json_text prints the frame lists of numeric timelines straight from the skeleton; the text must be
// the one the document value prints.
void expect_text_of_document(const SkeletonData& d) {
    const std::string streamed = to_json_text(d);
    const std::string printed = print_json(write_skeleton_json(d));
    ASSERT_FALSE(streamed.empty());
    EXPECT_EQ(streamed, printed);
}

TEST(JsonText, FixturesPrintAsTheirDocument) {
    for (const char* name : {"rich.json", "legacy_3x.json", "animations.json", "legacy_38_animations.json"}) {
        SCOPED_TRACE(name);
        auto d = read_skeleton_json_text(fixture(name), nullptr, 1);
        ASSERT_TRUE(d) << d.error().display();
        expect_text_of_document(*d);
    }
}

// Frames the readers never produce: non-finite values, a colour list short of channels, many channels
// under few keys, odd IK flags, a frame at time 0 with every curve kind.
TEST(JsonText, UnusualFramesPrintAsTheirDocument) {
    SkeletonData d;
    d.bones.push_back(BoneData{});
    d.bones[0].name = "root";
    SlotData slot;
    slot.name = "slot";
    d.slots.push_back(slot);
    IkConstraintData ik;
    ik.name = "ik";
    ik.bones = {0};
    d.ik.push_back(ik);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<Timeline> timelines;
    BoneTimeline translate(TimelineKind::Translate, 0);
    translate.curves.set_frame(0, std::vector<float>{inf, nan},
                               std::vector<Curve>{Curve::bezier(0.1f, inf, 0.2f, -0.00004f), Curve::linear()});
    translate.curves.set_frame(0.5f, std::vector<float>{-0.03125f, 1e12f}, std::vector<Curve>{Curve::stepped(), Curve::stepped()});
    translate.curves.set_frame(1, std::vector<float>{1, 2});
    timelines.push_back(Timeline{std::move(translate)});

    ColorTimeline rgba2(TimelineKind::Rgba2, 0);
    rgba2.curves.set_frame(0.25f, std::vector<float>{2, -1, nan, 0.5f, 0.1f, 0.2f, 0.3f}, std::vector<Curve>(7, Curve::linear()));
    rgba2.curves.set_frame(0.75f, std::vector<float>{1, 1, 1, 1, 0, 0, 0}, std::vector<Curve>(7, Curve::linear()));
    timelines.push_back(Timeline{std::move(rgba2)});
    ColorTimeline shortRgb(TimelineKind::Rgb, 0);
    shortRgb.curves = CurveTimeline(2);
    shortRgb.curves.set_frame(0, std::vector<float>{1, 1});
    timelines.push_back(Timeline{std::move(shortRgb)});
    ColorTimeline alpha(TimelineKind::Alpha, 0);
    alpha.curves = CurveTimeline(3);  // more channels than "value" names
    alpha.curves.set_frame(0, std::vector<float>{0.5f, 9, 9}, std::vector<Curve>(3, Curve::linear()));
    alpha.curves.set_frame(1, std::vector<float>{1, 9, 9}, std::vector<Curve>(3, Curve::linear()));
    timelines.push_back(Timeline{std::move(alpha)});

    IkConstraintTimeline ikt;
    ikt.curves.set_frame(0, std::vector<float>{1, 0}, std::vector<Curve>{Curve::bezier(0.1f, 1, 0.2f, 0.5f), Curve::linear()});
    ikt.curves.set_frame(1, std::vector<float>{0.5f, 2});
    ikt.flags = {IkFrame{-1, true, true}};  // fewer flags than frames
    timelines.push_back(Timeline{std::move(ikt)});

    BoneTimeline empty(TimelineKind::Rotate, 0);
    timelines.push_back(Timeline{std::move(empty)});

    d.animations.push_back(std::make_shared<const Animation>(Animation("odd", std::move(timelines), 1)));
    expect_text_of_document(d);

    // The document itself keeps the frames as values, never the printer's stand-ins.
    const JsonValue document = write_skeleton_json(d);
    const JsonValue& frames = document["animations"]["odd"]["bones"]["root"]["translate"];
    ASSERT_TRUE(frames.is_array());
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0]["x"].is_null());
    EXPECT_TRUE(document["animations"]["odd"]["slots"]["slot"]["rgb"].empty());
}

}  // namespace
