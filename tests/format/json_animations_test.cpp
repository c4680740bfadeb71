/*
 * Pins down how animation JSON is read, which input is rejected with which text, and what the
 * writer puts out. Most tests wrap a small animation with anim, which places it in the shared
 * skeleton built by doc, then pass it through read and inspect the timelines through first or
 * only. The written helper turns the skeleton back into JSON so that the output can be compared as
 * values, regardless of member order. Timelines are picked by position, so the expectations depend
 * on the order in which the reader emits sections and names. Some tests change the skeleton
 * between reading and writing to see which keys survive.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "format/json.h"

using namespace rw;

namespace {

// Bones root and b; slots s, t and u; a default skin with an unweighted mesh m and a region r on s and a
// weighted bounding box w on t; constraints, a slider and an event of each kind; then the given members.
std::string doc(const std::string& members, const char* skinName = "default") {
    // Later expectations use the indices set here: bones root 0 and b 1, slots s 0, t 1 and u 2,
    // events e 0 and f 1. The box on t has 2 vertices but 10 numbers, five per vertex: a bone
    // count, a bone, x, y and a weight. Extra members are joined on with a leading comma, which is
    // left out when there are none.
    return R"({"skeleton": {"spine": "4.2.00"},
        "bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}, {"name": "t", "bone": "b"}, {"name": "u", "bone": "b"}],
        "ik": [{"name": "k", "bones": ["b"], "target": "root"}],
        "transform": [{"name": "tr", "bones": ["b"], "target": "root"}],
        "path": [{"name": "fixed", "bones": ["b"], "target": "t", "positionMode": "fixed", "spacingMode": "length"},
                 {"name": "percent", "bones": ["b"], "target": "t", "spacingMode": "proportional"}],
        "physics": [{"name": "ph", "bone": "b"}],
        "sliders": [{"name": "sl", "animation": "a"}],
        "skins": [{"name": ")" +
           std::string(skinName) + R"(", "attachments": {
            "s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                        "vertices": [0, 0, 10, 0, 10, 10], "hull": 3},
                  "r": {"width": 1, "height": 1}},
            "t": {"w": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 0, 1, 2, 1, 1, 1, 3, 4, 1]}}}}],
        "events": {"e": {"int": 1, "float": 0.5, "string": "def"}, "f": {}})" +
           (members.empty() ? "" : ", " + members) + "}";
}

// The document with one animation "a".
std::string anim(const std::string& animation) { return doc(R"("animations": {"a": )" + animation + "}"); }

// A failed read is recorded without ending the test, because a fatal assertion cannot be used in a
// function that returns a value. The empty skeleton returned then makes first report a failure
// too, instead of indexing an empty list.
SkeletonData read(const std::string& text, float scale = 1) {
    auto r = read_skeleton_json_text(text, nullptr, scale);
    if (!r) ADD_FAILURE() << r.error().display() << "\n" << text;
    return r ? *r : SkeletonData{};
}

// The reference leads into the skeleton, so a temporary one may be passed only if the result is
// used up within the same expression. The static fallback keeps the reference valid when there is
// no animation.
const Animation& first(const SkeletonData& d) {
    static const Animation none;
    if (d.animations.empty()) {
        ADD_FAILURE() << "no animation";
        return none;
    }
    return *d.animations[0];
}

// The only timeline of the animation.
const Timeline& only(const SkeletonData& d) {
    static const Timeline none{EventTimeline{}};
    const Animation& a = first(d);
    if (a.timelines.size() != 1) {
        ADD_FAILURE() << a.timelines.size() << " timelines";
        return none;
    }
    return a.timelines[0];
}

// The written animation "a".
JsonValue written(const SkeletonData& d) { return JsonValue::parse(to_json_text(d))["animations"]["a"]; }

TEST(JsonAnimations, EveryFailureText) {
    std::string bigBox = R"({"type": "boundingbox", "vertexCount": 65536, "vertices": [0)";
    // With the opening 0 this makes 131072 numbers, exactly two for each of the 65536 vertices, so
    // the box counts as unweighted.
    for (int i = 1; i < 131072; ++i) bigBox += ",0";
    bigBox += "]}";
    std::string frames = "[{}";
    // 257 empty frames in all. At 131072 values per frame they would expand to 33685504 values
    // from a fairly short text, which is what the last case expects to be refused.
    for (int i = 1; i < 257; ++i) frames += ",{}";
    frames += "]";
    const std::string tooManyKeys = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {"big": )" + bigBox +
                                    R"(}}}], "animations": {"a": {"attachments": {"default": {"s": {"big": )" + frames +
                                    "}}}}}}";
    // Each pair is the expected text and the document that causes it. Names are looked up before
    // their values are examined, so null, 5 or an empty list under an unknown name still fails.
    // The draw order cases cover a missing slot, a repeated slot, offsets listed out of setup
    // order, one slot moved twice, and a collision: s goes to 0 + 1 = 1 while t stays at 1 + 0 =
    // 1.
    const std::pair<const char*, std::string> cases[] = {
        {"animation slot not found: x", anim(R"({"slots": {"x": null}})")},
        {"animation bone not found: x", anim(R"({"bones": {"x": {}}})")},
        {"animation ik not found: x", anim(R"({"ik": {"x": 5}})")},
        {"animation transform not found: x", anim(R"({"transform": {"x": []}})")},
        {"animation path not found: x", anim(R"({"path": {"x": {}}})")},
        {"animation physics not found: x", anim(R"({"physics": {"x": {}}})")},
        {"animation physics not found: ph",
         R"({"animations": {"a": {"physics": {"ph": {"wind": []}}}}})"},  // no physics constraints at all
        {"animation slider not found: x", anim(R"({"sliders": {"x": 1}})")},
        {"deform skin not found: x", anim(R"({"attachments": {"x": 1}})")},
        {"deform slot not found: x", anim(R"({"attachments": {"default": {"x": 1}}})")},
        {"deform attachment not found: x", anim(R"({"attachments": {"default": {"s": {"x": null}}}})")},
        {"deform attachment not found: w", anim(R"({"deform": {"default": {"s": {"w": []}}}})")},
        {"draw order slot not found: x", anim(R"({"drawOrder": [{"order": ["s", "x", "t"]}]})")},
        {"draw order slot not found: ", anim(R"({"drawOrder": [{"offsets": [{"offset": 1}]}]})")},
        {"event not found: ", anim(R"({"events": [{"time": 1}]})")},
        {"event not found: E", anim(R"({"events": [{"name": "E"}]})")},
        {"draw order is not a permutation of the slots", anim(R"({"drawOrder": [{"order": ["s", "t"]}]})")},
        {"draw order is not a permutation of the slots", anim(R"({"drawOrder": [{"order": ["s", "t", "t"]}]})")},
        {"draw order is not a permutation of the slots",
         anim(R"({"drawOrder": [{"offsets": [{"slot": "t", "offset": 1}, {"slot": "s", "offset": 1}]}]})")},
        {"draw order is not a permutation of the slots",
         anim(R"({"drawOrder": [{"offsets": [{"slot": "s", "offset": 1}, {"slot": "s", "offset": 1}]}]})")},
        {"draw order is not a permutation of the slots",
         anim(R"({"drawOrder": [{"offsets": [{"slot": "s", "offset": 1}, {"slot": "t", "offset": 0}]}]})")},
        {"too many animation key values", tooManyKeys},
    };
    for (const auto& [text, document] : cases) {
        auto r = read_skeleton_json_text(document, nullptr, 1);
        // Fatal, since the next line asks for the error, which exists only on a failed read.
        ASSERT_FALSE(r) << text;
        // The document is cut to 2000 characters because the last case is hundreds of thousands
        // long.
        EXPECT_EQ(r.error().display(), std::string("skeleton: ") + text) << document.substr(0, 2000);
    }
}

TEST(JsonAnimations, AnimationObjects) {
    // Members in byte order; a value that is not an object is an animation without timelines.
    const SkeletonData d = read(doc(R"("animations": {"z": {"bones": {"b": {"rotate": [{"time": 3}]}}}, "a": 5})"));
    ASSERT_EQ(d.animations.size(), 2u);
    EXPECT_EQ(d.animations[0]->name, "a");
    EXPECT_TRUE(d.animations[0]->timelines.empty());
    EXPECT_EQ(d.animations[0]->duration, 0);
    // The duration is the time of the latest key, here the single rotate key at 3.
    EXPECT_EQ(d.animations[1]->duration, 3);
    EXPECT_TRUE(d.animations[1]->has_property(d.animations[1]->timelines[0].property_ids().ids[0]));
    // An animation without timelines is still written, as an empty object, so its name is not
    // lost.
    EXPECT_EQ(JsonValue::parse(to_json_text(d))["animations"]["a"], JsonValue::object());

    // Sections in their fixed order, timelines of one target in byte order of their names.
    const SkeletonData e = read(anim(R"({"events": [], "bones": {"b": {"translate": [], "rotate": [], "scale": []}},
                                        "slots": {"s": {"alpha": []}}, "drawOrder": [], "ik": {"k": []}})"));
    std::vector<TimelineKind> kinds;
    for (const Timeline& t : first(e).timelines) kinds.push_back(t.kind());
    // The input lists events first and ik last, yet slots, bones, constraints, draw order and
    // events come out in that order. The empty lists here still produce timelines.
    EXPECT_EQ(kinds, (std::vector<TimelineKind>{TimelineKind::Alpha, TimelineKind::Rotate, TimelineKind::Scale,
                                                TimelineKind::Translate, TimelineKind::IkConstraint,
                                                TimelineKind::DrawOrder, TimelineKind::Event}));
    const JsonValue w = written(e);
    // Timelines without frames are written as empty arrays, which keeps them present after another
    // read.
    EXPECT_EQ(w["events"], JsonValue::array());
    EXPECT_EQ(w["drawOrder"], JsonValue::array());
    EXPECT_EQ(w["bones"]["b"]["rotate"], JsonValue::array());
}

TEST(JsonAnimations, SlotTimelines) {
    const SkeletonData d = read(anim(R"({"slots": {
        "s": {"rgb": [{"color": "ff000080"}, {"time": 1, "color": "zzz"}], "rgba": 5,
              "alpha": [{"time": 2, "value": 0.5}], "unknown": [{}]},
        "t": {"rgba": [{"color": "#00ff00"}], "rgba2": [{"light": "ffffff80"}], "attachment": [{"time": 0.5}]}}})"));
    const Animation& a = first(d);
    // Three timelines for s and three for t: the unknown name adds nothing, while "rgba" with the
    // value 5 still adds a timeline without frames.
    ASSERT_EQ(a.timelines.size(), 6u);
    EXPECT_EQ(a.timelines[0].kind(), TimelineKind::Alpha);
    EXPECT_EQ(a.timelines[1].kind(), TimelineKind::Rgb);
    // An rgb key ignores the alpha digits of "ff000080", and the unreadable "zzz" falls back to
    // white.
    EXPECT_EQ(a.timelines[1].curves()->values, (std::vector<float>{1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(a.timelines[2].kind(), TimelineKind::Rgba);
    EXPECT_TRUE(a.timelines[2].frames().empty());
    EXPECT_EQ(a.timelines[3].kind(), TimelineKind::Attachment);
    // The leading # is skipped, and alpha is 1 when only six digits are given.
    EXPECT_EQ(a.timelines[4].curves()->values, (std::vector<float>{0, 1, 0, 1}));
    // The light alpha 80 is 128 of 255, and the missing dark color reads as black.
    EXPECT_EQ(a.timelines[5].curves()->values, (std::vector<float>{1, 1, 1, 128 / 255.0f, 0, 0, 0}));
    EXPECT_EQ(a.duration, 2);

    const JsonValue w = written(d);
    // A key that clears the attachment is written with an explicit null name.
    EXPECT_EQ(w["slots"]["t"]["attachment"], JsonValue::parse(R"([{"time": 0.5, "name": null}])"));
    EXPECT_EQ(w["slots"]["t"]["rgba"], JsonValue::parse(R"([{"color": "00ff00ff"}])"));
    EXPECT_EQ(w["slots"]["t"]["rgba2"], JsonValue::parse(R"([{"light": "ffffff80", "dark": "000000"}])"));
    EXPECT_EQ(w["slots"]["s"]["rgba"], JsonValue::array());

    // Channels out of range are clamped; two timelines of one name leave the later.
    SkeletonData e = read(anim("{}"));
    // Animations are held through shared pointers and first gives const access, so the edit is
    // made on a copy that then replaces the original.
    auto animation = std::make_shared<Animation>(first(e));
    ColorTimeline rgb(TimelineKind::Rgb, 0), alpha1(TimelineKind::Alpha, 0), alpha2(TimelineKind::Alpha, 0);
    rgb.curves.set_frame(0, std::vector<float>{1.2f, 0.5f, -1});
    alpha1.curves.set_frame(0, std::vector<float>{0.25f});
    alpha2.curves.set_frame(0, std::vector<float>{0.75f});
    animation->timelines = {Timeline{rgb}, Timeline{alpha1}, Timeline{alpha2}};
    e.animations = {animation};
    // The channel 1.2 is clamped to ff and -1 to 00, and 0.5 * 255 = 127.5 rounds up to 80 in hex.
    // Both alpha timelines target the same member, so 0.75 replaces 0.25.
    EXPECT_EQ(written(e)["slots"]["s"], JsonValue::parse(R"({"rgb": [{"color": "ff8000"}], "alpha": [{"value": 0.75}]})"));
}

TEST(JsonAnimations, BoneTimelines) {
    const SkeletonData d = read(anim(R"({"bones": {"b": {
        "rotate": [{"angle": 30}, {"time": 1, "value": 45}],
        "translate": [{"x": 2}], "scale": [{}], "shearx": [{"value": 4}], "Rotate": [{}]}}})"),
                                0.5f);
    const Animation& a = first(d);
    // "Rotate" is not counted, because timeline names are case-sensitive.
    ASSERT_EQ(a.timelines.size(), 4u);
    // The member name is settled for the whole timeline. The first frame uses "angle", so the
    // second is searched for "angle" too, and its "value" of 45 is passed over in favor of the
    // default 0.
    EXPECT_EQ(a.timelines[0].curves()->values, (std::vector<float>{30, 0}));
    EXPECT_EQ(a.timelines[1].kind(), TimelineKind::Scale);
    // Scale keys default to 1 on both axes and do not take the import scale.
    EXPECT_EQ(a.timelines[1].curves()->values, (std::vector<float>{1, 1}));
    EXPECT_EQ(a.timelines[2].kind(), TimelineKind::ShearX);
    // Translation does take the import scale: 2 * 0.5 = 1. The missing y is 0.
    EXPECT_EQ(a.timelines[3].curves()->values, (std::vector<float>{1, 0}));

    const JsonValue w = written(d);
    EXPECT_FALSE(w.contains("slots"));
    EXPECT_EQ(w["bones"]["b"]["translate"], JsonValue::parse(R"([{"x": 1.0, "y": 0.0}])"));
    EXPECT_EQ(w["bones"]["b"]["scale"], JsonValue::parse(R"([{"x": 1.0, "y": 1.0}])"));
    // The old "angle" is written back as "value", and a time of 0 is left out.
    EXPECT_EQ(w["bones"]["b"]["rotate"], JsonValue::parse(R"([{"value": 30.0}, {"time": 1.0, "value": 0.0}])"));
}

TEST(JsonAnimations, ConstraintTimelines) {
    const SkeletonData d = read(anim(R"({
        "ik": {"k": [{"mix": 0.5}, {"time": 1, "bendPositive": 0}, {"time": 2, "bendPositive": false, "compress": true,
                     "stretch": true, "softness": 3}]},
        "transform": {"tr": [{"translateMix": 0.5}, {"time": 1, "mixX": 0.2}]},
        "path": {"fixed": {"position": [{"value": 10}], "spacing": [{"spacing": 4}, {"time": 1, "spacing": 2, "value": 9}],
                           "mix": [{"mixX": 0.3}]},
                 "percent": {"position": [{"value": 10}], "spacing": [{"value": 4}]}},
        "physics": {"": {"wind": [{"value": 2}]}, "ph": {"mass": [{"value": 4}, {"time": 1, "value": 0}],
                                                         "reset": [{}, {"time": 1}], "speed": [{}]}},
        "sliders": {"sl": {"time": [{"value": 0.5}], "mix": [{}]}}})"),
                                2);
    const Animation& a = first(d);
    // One ik, one transform, five path, three physics and two slider timelines. The physics name
    // "speed" is not recognized and adds none.
    ASSERT_EQ(a.timelines.size(), 12u);
    const auto* ik = a.timelines[0].get<IkConstraintTimeline>();
    ASSERT_NE(ik, nullptr);
    // Values come in pairs of mix and softness. Mix defaults to 1, and softness is a length, so 3
    // becomes 6 at scale 2.
    EXPECT_EQ(ik->curves.values, (std::vector<float>{0.5f, 0, 1, 0, 1, 6}));
    // The flags are bend direction, compress and stretch. The number 0 is not a boolean, so the
    // second frame keeps the default direction 1; only a real false gives -1.
    EXPECT_EQ(ik->flags, (std::vector<IkFrame>{{1, false, false}, {1, false, false}, {-1, true, true}}));
    const auto& transform = *a.timelines[1].curves();
    // "translateMix" in the first frame puts the whole timeline into the old vocabulary. It fills
    // both mixX and mixY with 0.5, and the "mixX" of the second frame is not looked at, leaving
    // that frame at the default 1 throughout.
    EXPECT_EQ(transform.values, (std::vector<float>{1, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(a.timelines[2].curves()->values, (std::vector<float>{1, 0.3f, 1}));  // fixed: mix
    EXPECT_EQ(a.timelines[3].curves()->values, (std::vector<float>{20}));          // fixed: position × scale
    EXPECT_EQ(a.timelines[4].curves()->values, (std::vector<float>{8, 4}));        // "spacing" for every frame
    // Positions and spacings are lengths only in the fixed and length modes. Percent and
    // proportional values pass through unscaled, unlike the 20 and the 8 above.
    EXPECT_EQ(a.timelines[5].curves()->values, (std::vector<float>{10}));          // percent
    EXPECT_EQ(a.timelines[6].curves()->values, (std::vector<float>{4}));           // proportional
    const auto* wind = a.timelines[7].get<PhysicsConstraintTimeline>();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->constraint, std::nullopt);
    EXPECT_EQ(wind->property, PhysicsProperty::Wind);
    const auto* mass = a.timelines[8].get<PhysicsConstraintTimeline>();
    ASSERT_NE(mass, nullptr);
    // Mass is stored as its inverse: 1 / 4 = 0.25. A mass of 0 becomes 1000000 instead of a
    // division by zero, and the writer turns that back into 0.
    EXPECT_EQ(mass->curves.values, (std::vector<float>{0.25f, 1000000}));
    EXPECT_EQ(a.timelines[9].kind(), TimelineKind::PhysicsConstraintReset);
    EXPECT_EQ(a.timelines[10].kind(), TimelineKind::SliderMix);
    EXPECT_EQ(a.timelines[10].curves()->values, (std::vector<float>{1}));
    EXPECT_EQ(a.timelines[11].kind(), TimelineKind::Slider);

    const JsonValue w = written(d);
    // Members equal to their defaults are dropped, so the second frame shrinks to its time.
    // Softness is written as 6 because the writer does not undo the import scale.
    EXPECT_EQ(w["ik"]["k"], JsonValue::parse(R"([{"mix": 0.5}, {"time": 1.0},
        {"time": 2.0, "softness": 6.0, "bendPositive": false, "compress": true, "stretch": true}])"));
    // Transform mixes are written in full even at their defaults, unlike the ik members above.
    EXPECT_EQ(w["transform"]["tr"][0], JsonValue::parse(R"({"mixRotate": 1.0, "mixX": 0.5, "mixY": 0.5,
        "mixScaleX": 1.0, "mixScaleY": 1.0, "mixShearY": 1.0})"));
    EXPECT_EQ(w["path"]["fixed"]["position"], JsonValue::parse(R"([{"value": 20.0}])"));
    EXPECT_EQ(w["physics"][""]["wind"], JsonValue::parse(R"([{"value": 2.0}])"));
    EXPECT_EQ(w["physics"]["ph"]["mass"], JsonValue::parse(R"([{"value": 4.0}, {"time": 1.0, "value": 0.0}])"));
    // Reset keys hold nothing but a time, and it is written even when it is 0.
    EXPECT_EQ(w["physics"]["ph"]["reset"], JsonValue::parse(R"([{"time": 0.0}, {"time": 1.0}])"));
    EXPECT_EQ(w["sliders"]["sl"], JsonValue::parse(R"({"value": [{"value": 0.5}], "mix": [{"value": 1.0}]})"));

    // In 4.x frames mixY defaults to 1, not to mixX.
    const SkeletonData e = read(anim(R"({"transform": {"tr": [{"mixX": 0.3}]}})"));
    EXPECT_EQ(only(e).curves()->values, (std::vector<float>{1, 0.3f, 1, 1, 1, 1}));
}

TEST(JsonAnimations, DeformTimelines) {
    // Picks the i-th timeline as a deform timeline. A wrong index or kind is reported as a failure
    // and gives an empty static one, so callers can keep a reference without testing for null.
    const auto deform = [](const SkeletonData& d, size_t i = 0) -> const DeformTimeline& {
        static const DeformTimeline none;
        const auto* t = i < first(d).timelines.size() ? first(d).timelines[i].get<DeformTimeline>() : nullptr;
        if (!t) ADD_FAILURE() << "no deform timeline " << i;
        return t ? *t : none;
    };
    using V = std::vector<std::vector<float>>;
    // The frames are out of time order on purpose, with one offset before the start, one that runs
    // past the end, a value that is no number and a curve of only three numbers.
    const std::string frames = R"([{"offset": 2, "vertices": [1, 2], "curve": [0.25, 0, 0.75, 1]},
        {"time": 1}, {"time": 0.5, "offset": -1, "vertices": [5, "x", 6, 7]}, {"time": 2, "offset": 5, "vertices": [1, 2],
        "curve": [0.1, 0.2, 0.3]}])";
    for (float scale : {1.0f, 2.0f}) {
        const SkeletonData d = read(anim(R"({"attachments": {"default": {"s": {"m": {"deform": )" + frames + "}}}}}"), scale);
        const DeformTimeline& t = deform(d);
        const float s = scale;
        // Frames are put in time order; the setup vertices are scaled by the mesh reader.
        EXPECT_EQ(t.times, (std::vector<float>{0, 0.5f, 1, 2}));
        // In the frame at 0.5 the "x" is removed first, leaving 5, 6 and 7 for the places -1, 0
        // and 1; the 5 falls outside, so the first vertex becomes (6, 7). In the frame at 2 the
        // values go to places 5 and 6, and place 6 does not exist. The differences are multiplied
        // by the scale just like the setup vertices.
        EXPECT_EQ(t.vertices, (V{{0, 0, 10 * s + s, 2 * s, 10 * s, 10 * s},
                                 {6 * s, 7 * s, 10 * s, 0, 10 * s, 10 * s},
                                 {0, 0, 10 * s, 0, 10 * s, 10 * s},
                                 {0, 0, 10 * s, 0, 10 * s, 10 * s + s}}));
        EXPECT_EQ(t.curves[0], Curve::bezier(0.25f, 0, 0.75f, 1));
        // A curve needs four numbers here; three are read as linear.
        EXPECT_EQ(t.curves[3], Curve::linear());
    }

    // "attachments" wins over "deform", also when it is no object; an array entry is the frame list; a
    // weighted frame without vertices is zeros; frames on a region add nothing.
    EXPECT_TRUE(first(read(anim(R"({"attachments": [], "deform": {"default": {"s": {"m": [{}]}}}})"))).timelines.empty());
    // The unknown skin "nothing" causes no error, because "deform" is not examined once
    // "attachments" is present.
    const SkeletonData e = read(anim(R"({"attachments": {"default": {"t": {"w": [{"time": 1}]}, "s": {"r": [{}]}}},
                                         "deform": {"nothing": 1}})"));
    // Two vertices with one bone each make two influences of x and y, hence four values. A
    // weighted frame holds differences only, with no setup position added.
    EXPECT_EQ(deform(e).vertices, (V{{0, 0, 0, 0}}));
    EXPECT_EQ(first(e).timelines.size(), 1u);

    // Written: setup subtracted, zeros trimmed from both ends, offset of the first value kept.
    const SkeletonData f = read(anim(R"({"attachments": {"default": {"s": {"m": {"deform": [
        {"vertices": [0, 0, 1.5, 0, 2, 0], "curve": "stepped"}, {"time": 1, "vertices": [0.00000001]}, {"time": 2}]}},
        "t": {"w": [{"time": 0.5, "vertices": [1, 0, 0, -1], "curve": [0.5, 0, 0.5, 1]}, {"time": 1}]}}}})"));
    const JsonValue w = written(f);
    // The outer zeros go, the zero between 1.5 and 2 stays, and the offset 2 marks where the list
    // begins. The tiny value in the second frame disappears in rounding, so that frame is written
    // like one without vertices.
    EXPECT_EQ(w["attachments"]["default"]["s"]["m"]["deform"], JsonValue::parse(R"([
        {"offset": 2, "vertices": [1.5, 0.0, 2.0], "curve": "stepped"}, {"time": 1.0}, {"time": 2.0}])"));
    // Nothing is subtracted for the weighted box, and an offset of 0 is left out.
    EXPECT_EQ(w["attachments"]["default"]["t"]["w"]["deform"], JsonValue::parse(R"([
        {"time": 0.5, "vertices": [1.0, 0.0, 0.0, -1.0], "curve": [0.5, 0.0, 0.5, 1.0]}, {"time": 1.0}])"));
}

TEST(JsonAnimations, SequenceTimelines) {
    const SkeletonData d = read(anim(R"({"attachments": {"default": {"s": {"r": {"sequence": [
        {"mode": "Loop", "index": 2.7, "delay": 0.5}, {"time": 1, "mode": "onceReverse", "index": -1}]},
        "m": {"sequence": [], "deform": []}}}}})"));
    // The check for a single timeline matters here: the empty "sequence" and "deform" lists on m
    // add nothing, unlike empty slot or bone lists.
    const Timeline& t = only(d);
    const auto* s = t.get<SequenceTimeline>();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frames.size(), 2u);
    // Mode names must match in case, so "Loop" falls back to hold.
    EXPECT_EQ(s->frames[0].mode, SequenceMode::Hold);
    // A fractional index is cut toward zero, from 2.7 to 2.
    EXPECT_EQ(s->frames[0].index, 2);
    EXPECT_EQ(s->frames[0].delay, 0.5f);
    EXPECT_EQ(s->frames[1].mode, SequenceMode::OnceReverse);
    EXPECT_EQ(s->frames[1].index, -1);
    EXPECT_EQ(s->attachment->name(), "r");
    EXPECT_EQ(written(d)["attachments"], JsonValue::parse(R"({"default": {"s": {"r": {"sequence": [
        {"mode": "hold", "index": 2, "delay": 0.5}, {"time": 1.0, "mode": "onceReverse", "index": -1}]}}}})"));
}

TEST(JsonAnimations, DrawOrderTimelines) {
    const std::string slots = R"("slots": [{"name": "A", "bone": "root"}, {"name": "B", "bone": "root"},
                                 {"name": "C", "bone": "root"}, {"name": "D", "bone": "root"}])";
    // Uses its own document of four slots, so A to D are 0 to 3, and gives the orders of the first
    // timeline. No timeline and a timeline without frames both come out as an empty list.
    const auto orders = [&](const std::string& drawOrder) {
        const SkeletonData d = read(R"({"bones": [{"name": "root"}], )" + slots + R"(, "animations": {"a": )" +
                                    drawOrder + "}}");
        const auto* t = d.animations.empty() ? nullptr : d.animations[0]->timelines.empty() ? nullptr
                                                       : d.animations[0]->timelines[0].get<DrawOrderTimeline>();
        return t ? t->orders : std::vector<std::optional<std::vector<size_t>>>{};
    };
    using O = std::vector<std::optional<std::vector<size_t>>>;
    using L = std::vector<size_t>;
    // B starts at 1 and moves to 1 + 2 = 3; the other slots fill the free places in setup order.
    EXPECT_EQ(orders(R"({"drawOrder": [{"offsets": [{"slot": "B", "offset": 2}]}]})"), (O{L{0, 2, 3, 1}}));
    EXPECT_EQ(orders(R"({"drawOrder": [{"offsets": [{"slot": "D", "offset": -3}]}]})"), (O{L{3, 0, 1, 2}}));
    // An offset past the end is clamped to the last place.
    EXPECT_EQ(orders(R"({"drawOrder": [{"offsets": [{"slot": "A", "offset": 9}]}]})"), (O{L{1, 2, 3, 0}}));
    // The lowest 64-bit offset is clamped to the first place, which A already holds, so the order
    // does not change.
    EXPECT_EQ(orders(R"({"drawOrder": [{"offsets": [{"slot": "A", "offset": -9223372036854775808}]}]})"),
              (O{L{0, 1, 2, 3}}));
    // An empty offset list gives the setup order spelled out, while a frame with neither member
    // gives no order at all. The two are kept apart.
    EXPECT_EQ(orders(R"({"drawOrder": [{"offsets": []}, {"time": 1}]})"), (O{L{0, 1, 2, 3}, std::nullopt}));
    // "order" takes precedence, so the unknown slot in "offsets" is not looked up and raises no
    // error. The 7 is skipped as it is not a string.
    EXPECT_EQ(orders(R"({"drawOrder": [{"order": ["C", 7, "A", "D", "B"], "offsets": [{"slot": "x"}]}]})"),
              (O{L{2, 0, 3, 1}}));
    EXPECT_EQ(orders(R"({"draworder": [{"order": ["D", "C", "B", "A"]}]})"), (O{L{3, 2, 1, 0}}));
    // The newer spelling wins by being present, even as an object that yields no frames, so the
    // unknown slot under the old spelling is not reached.
    EXPECT_EQ(orders(R"({"drawOrder": {}, "draworder": [{"order": ["x"]}]})"), O{});

    // Folders: unknown names are skipped without an error.
    const SkeletonData f = read(anim(R"({"drawOrderFolders": {"z": [{"order": ["u", "nobody", "s"]}, {"time": 1}],
                                                               "y": 3}})"));
    const auto* folder = only(f).get<DrawOrderFolderTimeline>();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->folder, "z");
    // A folder order may name just some of the slots; it holds skeleton indices, here u and s. The
    // folder "y", whose value is no list, adds no timeline.
    EXPECT_EQ(folder->orders, (O{L{2, 0}, std::nullopt}));
    EXPECT_EQ(written(f)["drawOrderFolders"], JsonValue::parse(R"({"z": [{"order": ["u", "s"]}, {"time": 1.0}]})"));

    // Written: the names, and an offset for every slot away from its setup place, in draw order.
    const SkeletonData d = read(anim(R"({"drawOrder": [{"order": ["u", "s", "t"]}, {"time": 1, "offsets": []}]})"));
    // An offset is the setup index subtracted from the place in the draw order: u is 0 - 2 = -2, s
    // is 1 - 0 = 1 and t is 2 - 1 = 1. The second frame keeps its explicit order with an empty
    // offset list, so it does not turn into a frame without an order.
    EXPECT_EQ(written(d)["drawOrder"], JsonValue::parse(R"([
        {"order": ["u", "s", "t"], "offsets": [{"slot": "u", "offset": -2}, {"slot": "s", "offset": 1},
                                               {"slot": "t", "offset": 1}]},
        {"time": 1.0, "order": ["s", "t", "u"], "offsets": []}])"));
}

TEST(JsonAnimations, EventTimelines) {
    const SkeletonData d = read(anim(R"({"events": [
        {"name": "e", "time": 0.25, "int": 2}, {"name": "e", "time": 0.5, "string": "", "int": 3.9},
        {"name": "e", "time": 0.75, "int": -2, "float": 1, "volume": 0.5, "balance": 1}, {"name": "f", "int": 4294967297}]})"));
    const auto* t = only(d).get<EventTimeline>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->events.size(), 4u);
    const Event& e = t->events[1];
    // Members absent from the key come from the event's own definition: the string "def" and the
    // float 0.5. Volume is 1 and balance 0 when neither is given.
    EXPECT_EQ(std::tie(e.name, e.string, e.data, e.time, e.int_, e.float_, e.volume, e.balance),
              std::make_tuple("e", "def", size_t{0}, 0.25f, 2, 0.5f, 1.0f, 0.0f));
    // 4294967297 is 2^32 + 1, and only its low 32 bits are kept, which leaves 1.
    EXPECT_EQ(t->events[0].int_, 1);  // "f" at time 0, ordered first
    EXPECT_EQ(t->events[0].data, 1u);
    // The fraction is cut off, so 3.9 becomes 3.
    EXPECT_EQ(t->events[2].int_, 3);
    EXPECT_EQ(t->events[2].string, "");
    EXPECT_EQ(t->events[3].int_, -2);
    // Only what differs from the event's definition is written, so the inherited float 0.5 does
    // not appear on the second key.
    EXPECT_EQ(written(d)["events"], JsonValue::parse(R"([{"name": "f", "int": 1},
        {"time": 0.25, "name": "e", "int": 2}, {"time": 0.5, "name": "e", "int": 3, "string": ""},
        {"time": 0.75, "name": "e", "int": -2, "float": 1.0, "volume": 0.5, "balance": 1.0}])"));
}

TEST(JsonAnimations, DiscreteFramesAreOrderedOnRead) {
    const SkeletonData d = read(anim(R"({
        "slots": {"s": {"attachment": [{"time": 2, "name": "late"}, {"time": 1, "name": "early"}, {"time": 1, "name": "tie"}]}},
        "ik": {"k": [{"time": 2, "mix": 0.2, "bendPositive": false}, {"time": 1, "mix": 0.1, "compress": true},
                     {"time": 2.0000001, "mix": 0.3, "stretch": true}]},
        "physics": {"ph": {"reset": [{"time": 3}, {"time": 1}]}},
        "attachments": {"default": {"s": {"m": {"deform": [{"time": 1.5}, {"time": 0.5}],
                                                "sequence": [{"time": 1, "index": 1}, {"index": 2}]}}}},
        "drawOrder": [{"time": 1}, {"time": 0, "order": ["u", "t", "s"]}],
        "drawOrderFolders": {"f": [{"time": 1}, {"order": ["s"]}]},
        "events": [{"time": 2, "name": "e"}, {"time": 1, "name": "f"}]})"));
    const Animation& a = first(d);
    ASSERT_EQ(a.timelines.size(), 8u);
    const auto* attachment = a.timelines[0].get<AttachmentTimeline>();
    EXPECT_EQ(attachment->times, (std::vector<float>{1, 1, 2}));
    // Keys at the same time keep their document order, and both remain.
    EXPECT_EQ(attachment->names, (std::vector<std::optional<std::string>>{"early", "tie", "late"}));
    // IK flags stay with their frame, also with the frame that replaced another.
    const auto* ik = a.timelines[1].get<IkConstraintTimeline>();
    // 2.0000001 rounds to 2 as a float, so the two ik keys share one time. In this timeline the
    // later key replaces the earlier one, where the attachment timeline keeps both.
    EXPECT_EQ(ik->curves.times, (std::vector<float>{1, 2}));
    EXPECT_EQ(ik->curves.values, (std::vector<float>{0.1f, 0, 0.3f, 0}));
    EXPECT_EQ(ik->flags, (std::vector<IkFrame>{{1, true, false}, {1, false, true}}));
    EXPECT_EQ(a.timelines[2].get<PhysicsResetTimeline>()->times, (std::vector<float>{1, 3}));
    // For one attachment the sequence timeline comes ahead of the deform one, which is not the
    // byte order used for slots and bones.
    const auto* sequence = a.timelines[3].get<SequenceTimeline>();
    EXPECT_EQ(sequence->times, (std::vector<float>{0, 1}));
    EXPECT_EQ(sequence->frames[0].index, 2);
    EXPECT_EQ(a.timelines[4].get<DeformTimeline>()->times, (std::vector<float>{0.5f, 1.5f}));
    const auto* drawOrder = a.timelines[5].get<DrawOrderTimeline>();
    EXPECT_EQ(drawOrder->times, (std::vector<float>{0, 1}));
    EXPECT_EQ(drawOrder->orders[0], (std::vector<size_t>{2, 1, 0}));
    EXPECT_EQ(a.timelines[6].get<DrawOrderFolderTimeline>()->orders[0], (std::vector<size_t>{0}));
    const auto* events = a.timelines[7].get<EventTimeline>();
    EXPECT_EQ(events->times, (std::vector<float>{1, 2}));
    EXPECT_EQ(events->events[0].name, "f");
    // The latest key of any timeline decides, here the physics reset at 3.
    EXPECT_EQ(a.duration, 3);
}

TEST(JsonAnimations, DefaultSkinIsWrittenUnderItsWrittenName) {
    const SkeletonData d = read(doc(R"("animations": {"a": {"attachments": {"base": {"s": {"m": [{"vertices": [1]}],
                                                                                         "r": {"sequence": [{}]}}}}}})",
                                    "base"));
    // The skin keeps its own name in memory; only the written text uses "default", for the skin
    // and for the animation keys alike.
    ASSERT_EQ(d.skins[0].name, "base");
    ASSERT_EQ(first(d).timelines.size(), 2u);
    const std::string text = to_json_text(d);
    const SkeletonData again = read(text);
    // Both timelines coming back shows that the two names agree, since a skin name that is not
    // found makes the read fail.
    ASSERT_EQ(first(again).timelines.size(), 2u);
    EXPECT_EQ(JsonValue::parse(text)["animations"]["a"]["attachments"].begin().key(), "default");
}

TEST(JsonAnimations, OrphanedKeysAreLeftOutOnWrite) {
    SkeletonData d = read(anim(R"({"slots": {"u": {"alpha": [{}]}},
        "attachments": {"default": {"s": {"m": [{"vertices": [1]}], "r": {"sequence": [{}]}}, "t": {"w": [{}]}}},
        "events": [{"name": "e"}, {"name": "f", "time": 1}], "ik": {"k": []}, "sliders": {"sl": {"mix": []}},
        "drawOrder": [{"order": ["u", "t", "s"]}]})"));
    // The mesh, the region and event "f" are removed, event "e" renamed, slot u, the IK constraint and the
    // slider dropped, and a key added for a bone that never was; the keys stay in the animation.
    d.skins[0].remove_attachment(0, "m");
    d.skins[0].remove_attachment(0, "r");
    d.events[0].name = "renamed";
    d.events.pop_back();
    // Removes u, the last slot, so s and t keep their indices 0 and 1. The draw order key still
    // holds index 2.
    d.slots.pop_back();
    d.ik.clear();
    d.sliders.clear();
    auto edited = std::make_shared<Animation>(first(d));
    // The skeleton has two bones, so index 99 has no name to be written under.
    BoneTimeline rotate(TimelineKind::Rotate, 99);
    rotate.curves.set_frame(0, std::vector<float>{1});
    edited->timelines.push_back(Timeline{rotate});
    d.animations = {edited};
    const std::string text = to_json_text(d);
    auto again = read_skeleton_json_text(text, nullptr, 1);
    // Reading again is a real test, because a leftover name for a removed slot, constraint or
    // event would be an error.
    ASSERT_TRUE(again) << again.error().display() << "\n" << text;
    const JsonValue w = JsonValue::parse(text)["animations"]["a"];
    // The event is written under its new name, so names come from the definition and not from the
    // key. The draw order u, t, s loses u, and the offsets are worked out for what remains: t is 0
    // - 1 = -1 and s is 1 - 0 = 1.
    EXPECT_EQ(w, JsonValue::parse(R"({"attachments": {"default": {"t": {"w": {"deform": [{}]}}}},
        "events": [{"name": "renamed"}], "drawOrder": [{"order": ["t", "s"], "offsets": [{"slot": "t", "offset": -1},
        {"slot": "s", "offset": 1}]}]})"));
}

TEST(JsonAnimations, DrawOrderKeysOfSlotsSharingANameKeepOnlyTheirTime) {
    // Offsets can key such a skeleton, but no "order" written by name could read back as every slot once.
    const SkeletonData d = read(R"({"bones": [{"name": "root"}], "slots": [{"name": "A", "bone": "root"},
        {"name": "A", "bone": "root"}], "animations": {"a": {"drawOrder": [{"time": 1, "offsets": [{"slot": "A", "offset": 1}]}]}}})");
    // The name finds the first slot A, which moves from 0 to 1 and leaves place 0 to the second.
    EXPECT_EQ(only(d).get<DrawOrderTimeline>()->orders[0], (std::vector<size_t>{1, 0}));
    const std::string text = to_json_text(d);
    ASSERT_TRUE(read_skeleton_json_text(text, nullptr, 1));
    // Without "order" or "offsets" the key reads back as a frame with no explicit order, so the
    // time survives and the swap does not.
    EXPECT_EQ(JsonValue::parse(text)["animations"]["a"]["drawOrder"], JsonValue::parse(R"([{"time": 1.0}])"));
}

}  // namespace
