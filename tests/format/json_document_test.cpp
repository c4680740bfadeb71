/*
 * Exercises whole skeleton documents in both directions: text is read into SkeletonData, checked
 * field by field, then written with to_json_text and parsed again to check the written form. Small
 * helpers build the documents around a fixed set of two bones and two slots, so the indices 0 and
 * 1 in the expectations refer to those. Reading applies a scale to lengths, and writing does not
 * undo it, so a second read uses scale 1. Reading also sets the global LEGACY_JSON, which outlives
 * the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json.h"

using namespace rw;

namespace {

// Bones root and b, slots s (on root) and t (on b), then the given members.
std::string doc(const std::string& members) {
    // Document order gives the indices: root is bone 0 and b is bone 1, while s is slot 0 and t is
    // slot 1. Empty members must add no comma, or the text would not parse.
    return R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}, {"name": "t", "bone": "b"}])" +
           (members.empty() ? "" : ", " + members) + "}";
}

// One default skin holding the given entries under slot s.
std::string skin(const std::string& entries) {
    return doc(R"("skins": [{"name": "default", "attachments": {"s": {)" + entries + "}}}]");
}

SkeletonData read(const std::string& text, float scale = 1) {
    // A failed read is recorded without ending the test, because GoogleTest's fatal assertions
    // need a function that returns void. The caller then gets an empty skeleton.
    auto r = read_skeleton_json_text(text, nullptr, scale);
    if (!r) ADD_FAILURE() << r.error().display() << "\n" << text;
    return r ? *r : SkeletonData{};
}

// Going through text means that comparisons see the rounded, printed numbers and the omitted keys,
// not the values in memory.
JsonValue written(const SkeletonData& d) { return JsonValue::parse(to_json_text(d)); }

const Attachment& only_entry(const SkeletonData& d) {
    // Static, so that the returned reference stays valid on the failure path. On the normal path
    // the reference points into d, which has to outlive it.
    static const Attachment none;
    if (d.skins.empty() || d.skins[0].attachments.empty()) {
        ADD_FAILURE() << "no attachment";
        return none;
    }
    return *d.skins[0].attachments.begin()->second;
}

struct FailureCase {
    const char* text;
    // The document to read; text above holds the message without the "skeleton: " prefix that the
    // loop adds.
    std::string document;
};

// Builds eleven regions, r00 to r10, of 100000 frames each. The first ten add up to exactly a
// million, which is accepted, so r10 is the one refused. The zero padding matters because entries
// are visited in key order: without it r10 would come right after r1, and r9 would be the
// eleventh.
std::string many_sequences() {
    std::string entries;
    for (int i = 0; i <= 10; ++i)
        entries += (i ? ", " : "") + std::string("\"r") + (i < 10 ? "0" : "") + std::to_string(i) +
                   R"(": {"sequence": {"count": 100000}})";
    return skin(entries);
}

TEST(JsonDocument, EveryFailureText) {
    // Two linked meshes that name each other as parent. The walk from a reaches b and returns to
    // a, and the message names the entry it started from.
    const std::string linkA = R"("a": {"type": "linkedmesh", "parent": "b"}, "b": {"type": "linkedmesh", "parent": "a"})";
    // Names are looked up within their own kind: an ik target or physics bone called "s" fails
    // because s is a slot, and a path target "b" fails because b is a bone. A bone's parent has to
    // come earlier in the list. Where two things are wrong, as with bone "zz" and target "nope",
    // the bones are reported first. A name that is not a text, or an element that is not an
    // object, counts as having no name.
    const FailureCase cases[] = {
        {"bone without name", R"({"bones": [{"parent": "x"}]})"},
        {"bone without name", R"({"bones": [3]})"},
        {"parent bone not found: later", R"({"bones": [{"name": "a", "parent": "later"}, {"name": "later"}]})"},
        {"slot without name", R"({"bones": [{"name": "a"}], "slots": [{"bone": "a"}]})"},
        {"slot without bone", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": 1}]})"},
        {"slot bone not found: x", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})"},
        {"ik without name", doc(R"("ik": [{"bones": ["b"], "target": "root"}])")},
        {"ik without bones (k)", doc(R"("ik": [{"name": "k", "target": "root"}])")},
        {"ik target not found (k)", doc(R"("ik": [{"name": "k", "bones": ["b"], "target": "s"}])")},
        {"constraint bone not found: zz", doc(R"("ik": [{"name": "k", "bones": ["zz"], "target": "nope"}])")},
        {"transform constraint without name", doc(R"("transform": [{"name": 1}])")},
        {"transform target not found (t)", doc(R"("transform": [{"name": "t", "bones": ["b"]}])")},
        {"physics constraint without name", doc(R"("physics": [[]])")},
        {"physics bone not found (p)", doc(R"("physics": [{"name": "p", "bone": "s"}])")},
        {"physics fps out of range (p)", doc(R"("physics": [{"name": "p", "bone": "b", "fps": 1e39}])")},
        {"physics fps out of range (p)", doc(R"("physics": [{"name": "p", "bone": "b", "fps": 100000}])")},
        {"path constraint without name", doc(R"("path": [{}])")},
        {"path target slot not found (p)", doc(R"("path": [{"name": "p", "bones": [], "target": "b"}])")},
        {"skin bone not found: x", doc(R"("skins": [{"bones": ["x"]}])")},
        {"skin ik not found: x", doc(R"("skins": [{"ik": ["x"]}])")},
        {"skin transform not found: x", doc(R"("skins": [{"transform": ["x"]}])")},
        {"skin path not found: x", doc(R"("skins": [{"path": ["x"]}])")},
        {"skin physics not found: x", doc(R"("skins": [{"physics": ["x"]}])")},
        {"skin slot not found: u", doc(R"("skins": [{"attachments": {"u": 5}}])")},
        {"linked mesh skin not found: other", skin(R"("a": {"type": "mesh", "parent": "p", "skin": "other"})")},
        {"linked mesh parent not found: p", skin(R"("a": {"type": "mesh", "parent": "p"})")},
        {"linked mesh parent is not a mesh: p", skin(R"("a": {"type": "mesh", "parent": "p"}, "p": {})")},
        {"linked mesh slot not found: u", skin(R"("a": {"type": "mesh", "parent": "p", "slot": "u"})")},
        {"linked mesh cycle: a", skin(linkA)},
        {"linked mesh cycle: a", skin(R"("a": {"type": "linkedmesh", "parent": "a"})")},
        {"clipping end slot not found: u", skin(R"("c": {"type": "clipping", "end": "u"})")},
        {"weighted vertex references unknown bone",
         skin(R"("m": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 7, 0, 0, 1]})")},
        {"weighted vertex list ends early",
         skin(R"("m": {"type": "boundingbox", "vertexCount": 1, "vertices": [2, 0, 0, 0, 1]})")},
        {"weighted vertex list ends early",
         skin(R"("m": {"type": "mesh", "uvs": [0, 0], "vertices": [1e30, 0, 0, 0, 1, 0]})")},
        {"vertex count out of range: c", skin(R"("c": {"type": "clipping", "vertexCount": -1})")},
        {"vertex count out of range: c", skin(R"("c": {"type": "path", "vertexCount": 65537})")},
        {"mesh uvs of odd length: m", skin(R"("m": {"type": "mesh", "uvs": [0, 0, 1]})")},
        {"mesh triangles not a multiple of 3: m",
         skin(R"("m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1]})")},
        {"triangle index out of range: m",
         skin(R"("m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]})")},
        {"mesh hull out of range: m", skin(R"("m": {"type": "mesh", "uvs": [0, 0], "vertices": [0, 0], "hull": -1})")},
        {"sequence count out of range: r", skin(R"("r": {"sequence": {"count": 1e12}})")},
        {"sequence count out of range: r10", many_sequences()},  // a million frames in all is the limit
        {"sequence digits out of range: r", skin(R"("r": {"sequence": {"count": 1, "digits": 100000}})")},
    };
    for (const FailureCase& c : cases) {
        auto r = read_skeleton_json_text(c.document, nullptr, 1);
        ASSERT_FALSE(r) << c.text;
        // The document is printed on a mismatch because several rows expect the same message and
        // the text alone would not identify the row.
        EXPECT_EQ(r.error().display(), std::string("skeleton: ") + c.text) << c.document;
    }
}

TEST(JsonDocument, NotAnObjectReadsEmpty) {
    // A member of the wrong type is treated like a missing one, so none of these texts is an
    // error.
    for (const char* text : {"[1, 2]", "3", "{}", R"({"bones": {}, "slots": 5, "skins": "x", "events": []})"}) {
        const SkeletonData d = read(text, 0.5f);
        EXPECT_TRUE(d.bones.empty() && d.slots.empty() && d.skins.empty() && d.events.empty()) << text;
        EXPECT_EQ(d.fps, 30);
        // The default of 100 is multiplied by the scale: 100 * 0.5 = 50.
        EXPECT_EQ(d.referenceScale, 50);
        EXPECT_EQ(d.defaultSkin, std::nullopt);
        EXPECT_FALSE(LEGACY_JSON);
    }
}

TEST(JsonDocument, LegacyFlagFromVersion) {
    // The "spine" text decides when there is one, so "4.1" wins over a "rigwright" of "1.5". A
    // "spine" that is a number is passed over, and "2.0" under "rigwright" then makes the document
    // legacy. A bare "3" does not.
    const std::pair<const char*, bool> cases[] = {
        {R"({"spine": "3.8.99"})", true},           {R"({"spine": "4.2.1"})", false},
        {R"({"spine": "3"})", false},                {R"({"spine": 3.8, "rigwright": "2.0"})", true},
        {R"({"rigwright": "1.5", "spine": "4.1"})", false},
    };
    for (auto [header, legacy] : cases) {
        // The skeleton is discarded; the call is made for its effect on the global flag.
        read(R"({"skeleton": )" + std::string(header) + "}");
        EXPECT_EQ(LEGACY_JSON, legacy) << header;
    }
    // The flag stays as the read set it, also when the read fails later.
    EXPECT_FALSE(read_skeleton_json_text(R"({"skeleton": {"spine": "3.8"}, "bones": [1]})", nullptr, 1));
    EXPECT_TRUE(LEGACY_JSON);
}

TEST(JsonDocument, HeaderBonesAndSlots) {
    // Enum names are case-sensitive, so "NoScale" falls back to Normal while "noScale" is
    // recognized. A color that cannot be parsed leaves the default, here the 0.61 gray of bones,
    // and two bones may share a name.
    const SkeletonData d = read(R"({"skeleton": {"fps": 0, "x": 3},
        "bones": [{"name": "a", "x": 10, "transform": "NoScale"}, {"name": "a", "parent": null, "transform": "noScale",
                   "color": "##FF000080"}, {"name": "c", "color": "fff"}],
        "slots": [{"name": "s", "bone": "a", "dark": "ff000080", "color": "ff0000", "blend": "normal"}]})",
                                2);
    EXPECT_EQ(d.fps, 0);
    EXPECT_EQ(d.x, 6);
    // Reference scale, header position and bone position are all multiplied by 2 on reading: 100
    // becomes 200, 3 becomes 6 and 10 becomes 20.
    EXPECT_EQ(d.referenceScale, 200);
    EXPECT_EQ(d.bones[0].x, 20);
    EXPECT_EQ(d.bones[0].inherit, Inherit::Normal);
    EXPECT_EQ(d.bones[1].inherit, Inherit::NoScale);
    EXPECT_EQ(d.bones[1].parent, std::nullopt);
    EXPECT_EQ(d.bones[1].color, (Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(d.bones[2].color, (Color{0.61f, 0.61f, 0.61f, 1}));
    EXPECT_EQ(d.slots[0].bone, 0u);  // the first bone named a
    // The alpha of a dark color is dropped: the input ends in 80, yet alpha reads as 1 and the
    // written form has six digits.
    EXPECT_EQ(d.slots[0].dark, (Color{1, 0, 0, 1}));
    EXPECT_EQ(d.slots[0].color, (Color{1, 0, 0, 1}));

    // w is const, and nlohmann's const operator[] requires the key to exist, so absent keys are
    // tested with contains.
    const JsonValue w = written(d);
    // The fps of 0 is kept in memory but written as 30.
    EXPECT_EQ(w["skeleton"]["fps"], 30.0);
    EXPECT_EQ(w["skeleton"]["hash"], "14650fb0739d0383");
    EXPECT_FALSE(w["skeleton"].contains("name"));
    EXPECT_EQ(w["skeleton"]["spine"], "4.1.00");
    EXPECT_EQ(w["skeleton"]["rigwright"], "0.6.3");
    // The written x is the scaled 20, not the document's 10.
    EXPECT_EQ(w["bones"][0]["x"], 20.0);
    EXPECT_EQ(w["bones"][1]["transform"], "noScale");
    EXPECT_EQ(w["slots"][0]["dark"], "ff0000");
    EXPECT_FALSE(w["slots"][0].contains("blend"));
    // Both containers are written even when they are empty.
    EXPECT_TRUE(w["skins"].is_array() && w["skins"].empty());
    EXPECT_TRUE(w["animations"].is_object());

    SkeletonData named;
    named.name = "abc";
    EXPECT_EQ(written(named)["skeleton"]["hash"], "e16801510db89efd");
}

TEST(JsonDocument, Constraints) {
    // Elements that are not texts are skipped in a bone list, so [3, "b"] gives only bone 1. In a
    // mapping list, however, the 7 stays as a mapping with all defaults, which keeps the count at
    // 2.
    const SkeletonData d = read(doc(R"(
        "ik": [{"name": "i", "bones": [3, "b"], "target": "root", "bendPositive": false, "softness": 3, "order": -3},
               {"name": "j", "bones": ["b"], "target": "root", "bendPositive": 0, "order": 2.9}],
        "transform": [{"name": "t", "bones": ["b"], "target": "root", "mixX": 0.5, "mixScaleX": 0.25, "x": 5,
                       "sourceLocal": false, "mappings": [7, {"from": "scalex", "to": "shearY"}]},
                      {"name": "u", "bones": [], "target": "root", "rotateMix": null, "scaleMix": 0.5, "mixRotate": 0.1,
                       "sourceLocal": false}],
        "physics": [{"name": "p", "bone": "b", "fps": -5, "mass": 0}, {"name": "q", "bone": "b", "fps": 30}],
        "path": [{"name": "a", "target": "s", "positionMode": "fixed", "position": 4, "spacingMode": "proportional",
                  "spacing": 3},
                 {"name": "c", "target": "s", "positionMode": "Fixed", "position": 4, "spacingMode": "fixed",
                  "spacing": 3, "rotateMode": "chain"}])"),
                                2);
    EXPECT_EQ(d.ik[0].bones, (std::vector<size_t>{1}));
    EXPECT_EQ(d.ik[0].bendDirection, -1);
    // 0 is a number and not a boolean, so bendPositive keeps its default of true and the direction
    // is 1.
    EXPECT_EQ(d.ik[1].bendDirection, 1);
    EXPECT_EQ(d.ik[0].softness, 6);
    EXPECT_EQ(d.ik[0].order, -3);
    // Orders are cut towards zero, 2.9 to 2, and may be negative.
    EXPECT_EQ(d.ik[1].order, 2);
    const auto& t = d.transform[0];
    // mixY and mixScaleY are missing in the document and take the values of mixX and mixScaleX,
    // not a fixed default.
    EXPECT_EQ(t.mixY, 0.5f);
    EXPECT_EQ(t.mixScaleY, 0.25f);
    EXPECT_EQ(t.x, 10);
    ASSERT_EQ(t.mappings.size(), 2u);
    EXPECT_EQ(t.mappings[0].from, TransformProperty::Rotate);
    EXPECT_EQ(t.mappings[0].toMax, 1);
    EXPECT_TRUE(t.mappings[0].clamp);
    // "scalex" is not a known property because of its case, so it becomes Rotate as well.
    EXPECT_EQ(t.mappings[1].from, TransformProperty::Rotate);
    EXPECT_EQ(t.mappings[1].to, TransformProperty::ShearY);
    const auto& u = d.transform[1];
    // The mere presence of "rotateMix" takes precedence over "mixRotate": its null reads as the
    // default 1, and the 0.1 is ignored. The single "scaleMix" sets both scale axes.
    EXPECT_EQ(u.mixRotate, 1);
    EXPECT_EQ(u.mixScaleX, 0.5f);
    EXPECT_EQ(u.mixScaleY, 0.5f);
    // An fps of -5 is raised to 1, which gives a step of 1 second.
    EXPECT_EQ(d.physics[0].step, 1);
    // A mass of 0 would make the inverse infinite, so a large finite value stands in for it.
    EXPECT_EQ(d.physics[0].massInverse, 1000000);
    EXPECT_EQ(d.physics[0].limit, 10000);
    EXPECT_EQ(d.physics[1].step, 1 / 30.0f);
    // Position and spacing are lengths only in some modes, and only then are they scaled. Fixed
    // position gives 4 * 2 = 8, while proportional spacing stays 3. For the second path "Fixed" is
    // not recognized, so its position is a percentage and stays 4, while its fixed spacing becomes
    // 6.
    EXPECT_EQ(d.path[0].position, 8);
    EXPECT_EQ(d.path[0].spacing, 3);
    EXPECT_EQ(d.path[1].positionMode, PositionMode::Percent);
    EXPECT_EQ(d.path[1].position, 4);
    EXPECT_EQ(d.path[1].spacing, 6);

    const JsonValue w = written(d);
    EXPECT_EQ(w["ik"][0]["bendPositive"], false);
    EXPECT_FALSE(w["ik"][1].contains("bendPositive"));
    EXPECT_EQ(w["ik"][0]["order"], -3);
    EXPECT_EQ(w["transform"][0]["mixX"], 0.5);
    // mixY is compared with the constraint's own mixX when written, and since both are 0.5 it is
    // left out.
    EXPECT_FALSE(w["transform"][0].contains("mixY"));
    EXPECT_EQ(w["transform"][0]["sourceLocal"], false);
    EXPECT_EQ(w["transform"][0]["mappings"][0], JsonValue::parse(R"({"from": "rotate", "to": "rotate", "fromMin": 0.0,
        "fromMax": 1.0, "toMin": 0.0, "toMax": 1.0, "clamp": true})"));
    // sourceLocal is false here too, but it is written only along with mappings, and this
    // constraint has none.
    EXPECT_FALSE(w["transform"][1].contains("sourceLocal"));
    EXPECT_EQ(w["transform"][1]["bones"], JsonValue::array());
    EXPECT_EQ(w["physics"][0]["fps"], 1.0);
    // The inverse of 1000000 is 0.000001, which rounds to 0.0 at four decimals, so the original
    // mass comes back.
    EXPECT_EQ(w["physics"][0]["mass"], 0.0);
    EXPECT_EQ(w["physics"][1]["fps"], 30.0);
    EXPECT_EQ(w["path"][1]["positionMode"], "percent");
    EXPECT_EQ(w["path"][1]["rotateMode"], "chain");

    // Mixes written against the constraint's own mixX come back unchanged.
    SkeletonData again = read(to_json_text(d));
    EXPECT_EQ(again.physics[0].massInverse, d.physics[0].massInverse);
    EXPECT_EQ(again.physics[1].step, d.physics[1].step);
    EXPECT_EQ(again.transform[0].mixY, 0.5f);
}

TEST(JsonDocument, EventsAndSliders) {
    // The events object is walked in key order, so a comes before b whatever the document order.
    // Entry d is not an object and still becomes an event with defaults.
    const SkeletonData d = read(doc(R"(
        "events": {"b": {"int": -5}, "a": {"int": 3.7, "volume": 0.5}, "c": {"int": "x", "audio": "s.wav",
                   "volume": 0.5}, "d": 4},
        "sliders": [5, {"name": "s", "bone": "nobody", "property": "x", "offset": 3},
                    {"name": "r", "bone": "b", "property": "shearX", "min": 0, "max": 1, "default": 0}])"));
    ASSERT_EQ(d.events.size(), 4u);
    EXPECT_EQ(d.events[0].name, "a");
    // 3.7 is cut to 3, and the text "x" in event c reads as 0.
    EXPECT_EQ(d.events[0].int_, 3);
    EXPECT_EQ(d.events[1].int_, -5);
    EXPECT_EQ(d.events[2].int_, 0);
    // The slider given as 5 is kept under a default name.
    EXPECT_EQ(d.sliders[0].name, "slider");
    // An unknown bone is tolerated for a slider, unlike for a constraint, where it fails the read.
    EXPECT_EQ(d.sliders[1].bone, std::nullopt);
    EXPECT_EQ(d.sliders[2].bone, 1u);
    EXPECT_EQ(d.sliders[2].property, TransformProperty::Rotate);

    const JsonValue w = written(d);
    // Volume is written only for an event with an audio path. Event a has none, so its 0.5 is lost
    // and the volume reads back as 1; event c keeps its value.
    EXPECT_FALSE(w["events"]["a"].contains("volume"));
    EXPECT_EQ(w["events"]["b"]["int"], -5);
    EXPECT_FALSE(w["events"]["c"].contains("int"));
    EXPECT_EQ(w["events"]["c"]["volume"], 0.5);
    EXPECT_EQ(read(to_json_text(d)).events[0].volume, 1);
    // Property and offset have a use only with a bone, so all three are left out together.
    EXPECT_FALSE(w["sliders"][1].contains("bone") || w["sliders"][1].contains("property") ||
                 w["sliders"][1].contains("offset"));
    EXPECT_EQ(w["sliders"][2], JsonValue::parse(R"({"name": "r", "animation": "", "min": 0.0, "max": 1.0,
        "default": 0.0, "additive": false, "bone": "b", "property": "rotate"})"));

    SkeletonData twice;
    // Events are written as an object keyed by name, so of two events with one name the later
    // replaces the earlier.
    twice.events = {EventData{"hit", "first", {}, 1, 0, 1, 0}, EventData{"hit", "second", {}, 2, 0, 1, 0}};
    EXPECT_EQ(written(twice)["events"], JsonValue::parse(R"({"hit": {"int": 2, "string": "second"}})"));
}

TEST(JsonDocument, Skins) {
    {
        // A name that is no text and a missing name both give "default". With two such skins, the
        // first becomes the default skin.
        const SkeletonData d = read(doc(R"("skins": [{"name": 3}, {}])"));
        ASSERT_EQ(d.skins.size(), 2u);
        EXPECT_EQ(d.skins[1].name, "default");
        EXPECT_EQ(d.defaultSkin, 0u);
    }
    {
        const SkeletonData d = read(doc(R"("skins": [{"name": "a"}, {"name": "b"}])"));
        // Without a skin called "default", the first one takes the role and is written under that
        // name, so "a" does not survive the trip.
        EXPECT_EQ(d.defaultSkin, 0u);
        const JsonValue w = written(d);
        EXPECT_EQ(w["skins"][0], JsonValue::parse(R"({"name": "default", "attachments": {}})"));
        EXPECT_EQ(read(to_json_text(d)).skins[0].name, "default");
    }
    {
        const SkeletonData d = read(doc(R"("skins": [{"name": "a"}, {"name": "default"}])"));
        EXPECT_EQ(d.defaultSkin, 1u);
        // The default skin is written first although it was read at index 1.
        EXPECT_EQ(written(d)["skins"][0]["name"], "default");
    }
    {
        // Skins may also be an object keyed by name, which is visited in key order, so default
        // precedes zeta. The 4 under slot t contributes no attachment.
        const SkeletonData d = read(doc(R"("skins": {"zeta": {}, "default": {"s": {"x": {}}, "t": 4}})"));
        ASSERT_EQ(d.skins.size(), 2u);
        EXPECT_EQ(d.skins[0].name, "default");
        EXPECT_EQ(d.skins[1].name, "zeta");
        EXPECT_EQ(d.defaultSkin, 0u);
        EXPECT_EQ(d.skins[0].attachments.size(), 1u);
    }
    {
        const SkeletonData d = read(doc(R"("physics": [{"name": "p", "bone": "b"}],
            "skins": [{"name": "default", "physics": ["p", 3]}])"));
        // A skin refers to a constraint by kind and index, resolved from the name on reading and
        // turned back into it on writing. The 3 is skipped because it is not a text.
        EXPECT_EQ(d.skins[0].constraints, (std::vector<ConstraintRef>{{ConstraintKind::Physics, 0}}));
        EXPECT_EQ(written(d)["skins"][0]["physics"], JsonValue::parse(R"(["p"])"));
    }
}

TEST(JsonDocument, AttachmentDefaultsAndWrittenForms) {
    {
        // Name and path both fall back to the entry's key. The default size of 32 is scaled like a
        // given one: 32 * 0.5 = 16.
        const SkeletonData d = read(skin(R"("head": {})"), 0.5f);
        const auto* r = only_entry(d).get<RegionAttachment>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, "head");
        EXPECT_EQ(r->path, "head");
        EXPECT_EQ(r->width, 16);
        EXPECT_EQ(r->sequence, std::nullopt);
        EXPECT_EQ(written(d)["skins"][0]["attachments"]["s"]["head"], JsonValue::parse(R"({"width": 16.0, "height": 16.0})"));
    }
    {
        const SkeletonData d = read(skin(R"("r": {"width": 0, "color": "red"})"));
        EXPECT_EQ(only_entry(d).get<RegionAttachment>()->width, 0);
        EXPECT_EQ(only_entry(d).get<RegionAttachment>()->color, Color{});
        // A width of 0 has to be written out, because a missing width would read back as 32.
        EXPECT_EQ(read(to_json_text(d)).skins[0].attachments.begin()->second->get<RegionAttachment>()->width, 0);
    }
    {
        // Sixteen uv numbers make eight vertices. "skinnedmesh" is read as a mesh, and so is a
        // "linkedmesh" without a parent. The unknown type "sprite" is dropped without an error,
        // which leaves five of the six entries.
        const SkeletonData d = read(skin(R"("m": {"type": "skinnedmesh", "uvs": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "hull": 7.9,
            "vertices": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}, "n": {"type": "linkedmesh", "uvs": [0, 0], "vertices": [1, 2]},
            "x": {"type": "sprite"}, "bb": {"type": "boundingbox"}, "p": {"type": "path"}, "q": {"type": "path",
            "constantSpeed": false})"));
        ASSERT_EQ(d.skins[0].attachments.size(), 5u);
        const JsonValue w = written(d)["skins"][0]["attachments"]["s"];
        EXPECT_EQ(w["m"]["type"], "mesh");
        EXPECT_EQ(w["m"]["hull"], 7);
        EXPECT_FALSE(w["m"].contains("vertexCount"));
        // The hull is stored as a count of coordinates, two per vertex: 7.9 is cut to 7 and
        // doubled to 14, and writing halves it again.
        EXPECT_EQ(d.skins[0].get_attachment(0, "m")->get<MeshAttachment>()->hull, 14u);
        EXPECT_EQ(w["n"]["type"], "mesh");
        EXPECT_EQ(w["n"]["vertices"], JsonValue::parse("[1.0, 2.0]"));
        EXPECT_FALSE(w["bb"].contains("color"));
        EXPECT_EQ(d.skins[0].get_attachment(0, "bb")->get<BoundingBoxAttachment>()->color, (Color{0.38f, 0.94f, 0, 1}));
        EXPECT_FALSE(w["p"].contains("constantSpeed"));
        EXPECT_EQ(w["p"]["lengths"], JsonValue::array());
        EXPECT_EQ(w["q"]["constantSpeed"], false);
    }
    {
        // An end that is not a text counts as absent, whereas an unknown slot name would fail the
        // read.
        const SkeletonData d = read(skin(R"("c": {"type": "clipping", "end": "t"}, "d": {"type": "clipping", "end": 1})"));
        const JsonValue w = written(d)["skins"][0]["attachments"]["s"];
        EXPECT_EQ(w["c"]["end"], "t");
        EXPECT_FALSE(w["d"].contains("end"));
    }
}

TEST(JsonDocument, VerticesAndSequences) {
    // Count and vertices are passed as JSON text so that a case can hold values of the wrong type.
    auto box = [](const std::string& count, const std::string& vertices, float scale) {
        return read(skin(R"("v": {"type": "boundingbox", "vertexCount": )" + count + R"(, "vertices": )" + vertices + "}"),
                    scale);
    };
    {
        // Six numbers equal two per vertex for three vertices, so the list is taken as plain
        // positions and each is scaled.
        const SkeletonData d = box("3", "[0, 0, 10, 0, 10, 10]", 2);
        const auto* b = only_entry(d).get<BoundingBoxAttachment>();
        EXPECT_EQ(b->vertices, (std::vector<float>{0, 0, 20, 0, 20, 20}));
        EXPECT_EQ(b->bones, std::nullopt);
        EXPECT_EQ(b->worldVerticesLength, 6u);
    }
    {
        // Ten numbers do not match two vertices, so the list is weighted: a bone count, then bone
        // index, x, y and weight for each bone. Counts and indices go to bones, the rest to
        // vertices. Positions are scaled, 5 to 10, but weights are not.
        const SkeletonData d = box("2", "[1, 0, 5, 5, 1, 1, 0, 3, 4, 1]", 2);
        const auto* b = only_entry(d).get<BoundingBoxAttachment>();
        EXPECT_EQ(b->bones, (std::vector<uint32_t>{1, 0, 1, 0}));
        EXPECT_EQ(b->vertices, (std::vector<float>{10, 10, 1, 6, 8, 1}));
        EXPECT_EQ(b->worldVerticesLength, 4u);
        const JsonValue w = written(d)["skins"][0]["attachments"]["s"]["v"];
        EXPECT_EQ(w["vertexCount"], 2);
        EXPECT_EQ(w["vertices"], JsonValue::parse("[1, 0, 10.0, 10.0, 1.0, 1, 0, 6.0, 8.0, 1.0]"));
    }
    {
        // The "x" is removed before the length is compared. The four numbers left are exactly two
        // per vertex, so the list is not weighted.
        const SkeletonData d = box("2", R"([0, "x", 0, 10, 0])", 1);
        EXPECT_EQ(only_entry(d).get<BoundingBoxAttachment>()->bones, std::nullopt);
    }
    {
        // A bone count of -3 reads as 0 and 2.7 as 2, which gives a vertex without bones followed
        // by one with two. Reading runs to the end of the list, so two vertices result although
        // the count says 1.
        const SkeletonData d = box("1", "[-3, 2.7, 0, 0, 0, 1, 0, 0, 0, 1]", 1);
        EXPECT_EQ(only_entry(d).get<BoundingBoxAttachment>()->bones, (std::vector<uint32_t>{0, 2, 0, 0}));
    }
    // The four numbers are the region count, start, digits and setup index. The key being present
    // is enough to create a sequence, even when it is null or true, and a negative count gives no
    // regions.
    const std::pair<const char*, std::array<int64_t, 4>> sequences[] = {
        {R"({"count": 3})", {3, 1, 0, 0}},
        {"null", {0, 1, 0, 0}},
        {"true", {0, 1, 0, 0}},
        {R"({"count": -2, "start": -4, "digits": 3, "setup": 9})", {0, -4, 3, 9}},
    };
    for (const auto& [sequence, expected] : sequences) {
        const SkeletonData d = read(skin(R"("r": {"sequence": )" + std::string(sequence) + "}"));
        const auto& s = only_entry(d).get<RegionAttachment>()->sequence;
        ASSERT_TRUE(s.has_value()) << sequence;
        EXPECT_EQ((std::array<int64_t, 4>{static_cast<int64_t>(s->regions.size()), s->start, s->digits, s->setupIndex}),
                  expected)
            << sequence;
        // The start is written even when it equals the default of 1.
        EXPECT_EQ(written(d)["skins"][0]["attachments"]["s"]["r"]["sequence"]["start"], expected[1]);
    }
}

TEST(JsonDocument, LinkedMeshes) {
    const std::string parent = R"("p": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 4, 0, 4, 4],
        "triangles": [0, 1, 2], "width": 8, "height": 9})";
    {
        // The link names no skin, so the parent is looked up in the default skin, in slot s and
        // not in the child's own slot t. "deform" is accepted as another name for "timelines", the
        // one used when writing.
        const SkeletonData d = read(doc(R"("skins": [{"name": "default", "attachments": {"s": {)" + parent + R"(}}},
            {"name": "armor", "attachments": {"t": {"cape": {"type": "linkedmesh", "parent": "p", "slot": "s",
             "deform": false, "width": 1}}}}])"));
        const auto* cape = d.skins[1].get_attachment(1, "cape")->get<MeshAttachment>();
        // With timelines off, the mesh gets a key of its own, made from skin name, slot index and
        // entry key.
        EXPECT_EQ(cape->deformKey, name_hash("armor/1/cape"));
        EXPECT_FALSE(cape->timelines);
        // The parent's size replaces the child's own width of 1, just as its triangles are taken
        // over.
        EXPECT_EQ(cape->width, 8);
        EXPECT_EQ(cape->triangles, (std::vector<uint16_t>{0, 1, 2}));
        const JsonValue w = written(d)["skins"][1]["attachments"]["t"]["cape"];
        EXPECT_EQ(w, JsonValue::parse(R"({"type": "linkedmesh", "parent": "p", "slot": "s", "timelines": false,
            "width": 8.0, "height": 9.0})"));
    }
    {
        // A parent stored under a key other than its name, and a child in another skin than its parent.
        const SkeletonData d = read(doc(R"("skins": [{"name": "default", "attachments": {"s": {"k": {"type": "mesh",
            "name": "shown", "uvs": [0, 0], "vertices": [0, 0]}}}},
            {"name": "x", "attachments": {"s": {"c": {"type": "mesh", "parent": "k"}}}},
            {"name": "y", "attachments": {"t": {"d": {"type": "mesh", "parent": "c", "skin": "x", "slot": "s"}}}}])"));
        const JsonValue w = written(d)["skins"];
        // The parent is written by its key "k" and not by its name "shown", because reading looks
        // it up by key.
        EXPECT_EQ(w[1]["attachments"]["s"]["c"]["parent"], "k");
        EXPECT_EQ(w[2]["attachments"]["t"]["d"]["skin"], "x");
        const SkeletonData again = read(to_json_text(d));
        // Comparing texts covers the entire document: a second pass through reading and writing
        // must change nothing.
        EXPECT_EQ(to_json_text(again), to_json_text(d));
        // The length of 2 comes from k through two links, d to c and c to k.
        EXPECT_EQ(again.skins[2].get_attachment(1, "d")->get<MeshAttachment>()->worldVerticesLength, 2u);
    }
}

}  // namespace
