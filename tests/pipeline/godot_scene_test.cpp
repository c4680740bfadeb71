/*
 * Turns small rigs into Godot scene text with write_godot_scene and looks for exact fragments in
 * it. The golden test calls the writer directly and compares the whole text with a stored scene;
 * the other tests go through scene(), which also checks that the text is well formed. Where a
 * property could match on several nodes, node_block first cuts out the one node that is meant. The
 * expected strings pin property order and number format too, so a change in either shows up here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "godot_fixture.h"
#include "pipeline/godot/scene.h"
#include "platform/file_write.h"
#include "tscn_check.h"

namespace rw {
namespace {

using test::godot_rig;
using test::tscn_well_formed;

// The golden test reads this path and, in update mode, writes it, so both modes work on the same
// file.
const std::string kGolden = std::string(RW_FIXTURES) + "/godot/imp.tscn";

// Fixes the writer's arguments that these tests do not vary; "game" returns in the script path
// that WithoutAnimationsOrPages expects. Without a summary from the caller, the counts go into a
// local one and are dropped. The well-formed check is non-fatal, so the text is returned even when
// it fails.
std::string scene(const std::shared_ptr<const SkeletonData>& d, std::optional<size_t> skin = std::nullopt,
                  const std::vector<std::string>& pages = {}, const std::vector<std::array<float, 2>>& sizes = {},
                  GodotExportSummary* summary = nullptr) {
    GodotExportSummary local;
    std::string text = write_godot_scene(d, skin, 10, true, pages, sizes, false, "game", summary ? *summary : local);
    EXPECT_TRUE(tscn_well_formed(text));
    return text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text from a node's header up to the empty line that ends it.
std::string node_block(const std::string& text, const std::string& header) {
    // A missing header gives an empty string, so an exact comparison with the expected block fails
    // instead of reading from a wrong place.
    const size_t at = text.find(header);
    if (at == std::string::npos) return {};
    // The +1 keeps the line feed of the node's last line but not the empty line after it. For a
    // last node with no empty line behind it, the unsigned length stays huge and substr cuts it at
    // the end of the text.
    return text.substr(at, text.find("\n\n", at) - at + 1);
}

TEST(GodotScene, SmallRigMatchesTheGoldenScene) {
    const auto d = godot_rig(test::small_rig_json());
    GodotExportSummary summary;
    summary.bones = 1;  // counters add up across scenes
    const std::string text = write_godot_scene(d, 0, 10, true, {"imp.png"}, {{64, 64}}, false, "imp", summary);
    EXPECT_TRUE(tscn_well_formed(text));
    // One from the preset counter plus the rig's four bones; a writer that reset the summary would
    // give 4.
    EXPECT_EQ(summary.bones, 5u);
    // One polygon per attachment, shown or not: torso, torso-alt, flare, tail and cape.
    EXPECT_EQ(summary.polygons, 5u);
    // The empty idle animation counts as well as walk.
    EXPECT_EQ(summary.animations, 2u);
    // Setting the variable to any value, even an empty one, rewrites the golden file and returns
    // before the comparison, so a run in this mode says nothing about differences.
    if (std::getenv("RW_UPDATE_GOLDEN")) {
        ASSERT_TRUE(write_file_atomic(kGolden, text));
        return;
    }
    // Binary mode keeps line feeds untranslated, so the comparison is byte for byte on every
    // platform.
    std::ifstream in(kGolden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << kGolden << " (run with RW_UPDATE_GOLDEN=1 to write it)";
    const std::string want((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, want) << "run with RW_UPDATE_GOLDEN=1 after checking the difference by eye";
}

// All three bone names become a_b once ":" and "." are replaced, so the later two get _2 and _3.
// Parents are found by their source names, while the paths are built from the cleaned ones: parent
// "a:b" turns into Skeleton2D/a_b.
TEST(GodotScene, NodeNamesAreUniquePerKind) {
    const auto d = godot_rig(R"({"bones": [{"name": "a:b"}, {"name": "a.b", "parent": "a:b"}, {"name": "a_b", "parent": "a:b"}],
  "slots": [{"name": "a_b", "bone": "a:b"}, {"name": "a/b", "bone": "a:b"}]})");
    const std::string text = scene(d);
    EXPECT_TRUE(has(text, "[node name=\"a_b\" type=\"Bone2D\" parent=\"Skeleton2D\"]"));
    EXPECT_TRUE(has(text, "[node name=\"a_b_2\" type=\"Bone2D\" parent=\"Skeleton2D/a_b\"]"));
    EXPECT_TRUE(has(text, "[node name=\"a_b_3\" type=\"Bone2D\" parent=\"Skeleton2D/a_b\"]"));
    // Slots keep their own set: the first slot is a_b again.
    EXPECT_TRUE(has(text, "[node name=\"a_b\" type=\"Node2D\" parent=\"Slots\"]"));
    // The slash is replaced before the uniqueness check, so "a/b" collides with the first slot and
    // is counted.
    EXPECT_TRUE(has(text, "[node name=\"a_b_2\" type=\"Node2D\" parent=\"Slots\"]"));
}

// Only the resource ids are cleaned and counted. The resource names, the library keys and autoplay
// keep the source names, which are distinct already, and the library links each one to its id.
// Autoplay takes the first animation.
TEST(GodotScene, AnimationIdsAreMadeUnique) {
    const auto d = godot_rig(R"({"bones": [{"name": "root"}], "animations": {"a.b": {}, "a:b": {}}})");
    const std::string text = scene(d);
    EXPECT_TRUE(has(text, "[sub_resource type=\"Animation\" id=\"anim_a_b\"]\nresource_name = \"a.b\""));
    EXPECT_TRUE(has(text, "[sub_resource type=\"Animation\" id=\"anim_a_b_2\"]\nresource_name = \"a:b\""));
    EXPECT_TRUE(has(text, "_data = {\n\"a.b\": SubResource(\"anim_a_b\"),\n\"a:b\": SubResource(\"anim_a_b_2\")\n}\n"));
    EXPECT_TRUE(has(text, "autoplay = \"a.b\"\n"));
}

// Names may hold any character; the scene must still hold none raw but its line feeds.
TEST(GodotScene, ControlCharactersInNamesAreEscaped) {
    const auto d = godot_rig(R"({"skeleton": {"name": "hero\u0000\n"}, "bones": [{"name": "ro\nt\u0001"}],
  "slots": [{"name": "s\u0000", "bone": "ro\nt\u0001", "attachment": "a\tb"}],
  "skins": [{"name": "default", "attachments": {"s\u0000": {"a\tb": {"width": 2, "height": 2}}}}],
  "events": {"e\r": {"string": "say\n\"hi\"\u0000"}},
  "animations": {"walk\nfast\u0000": {"events": [{"time": 0, "name": "e\r"}]}}})");
    const std::string text = scene(d);
    EXPECT_TRUE(has(text, "[node name=\"hero__\" type=\"Node2D\"]"));
    EXPECT_TRUE(has(text, "[node name=\"ro_t_\" type=\"Bone2D\" parent=\"Skeleton2D\"]"));
    EXPECT_TRUE(has(text, "[node name=\"a_b\" type=\"Polygon2D\" parent=\"Slots/s_\"]"));
    EXPECT_TRUE(has(text, "[sub_resource type=\"Animation\" id=\"anim_walk_fast_\"]\nresource_name = \"walk\\nfast\""));
    EXPECT_TRUE(has(text, "\"args\": [\"e\\r\", 0, 0, \"say\\n\\\"hi\\\"\"]"));
    EXPECT_TRUE(has(text, "animation_names = PackedStringArray(\"walk\\nfast\")"));
    // The checker itself refuses what the writer used to produce.
    const auto minimal = [](const std::string& resource, const std::string& name, const std::string& value) {
        // load_steps is the number of resources plus one. Keeping it right here means that a
        // refusal comes from the name, value or id under test and not from a wrong count.
        return "[gd_scene load_steps=" + std::string(resource.empty() ? "1" : "2") + " format=3]\n\n" + resource +
               "[node name=\"" + name + "\" type=\"Node2D\"]\nx = \"" + value + "\"\n";
    };
    const std::string animation = "[sub_resource type=\"Animation\" id=\"anim_a\"]\n\n";
    // The accepted text comes first as a control; each text after it spoils one thing: a raw line
    // feed, a raw NUL, a raw \x01 or a space in an id.
    EXPECT_TRUE(tscn_well_formed(minimal(animation, "a", "a\\nb\\u0000")));
    EXPECT_FALSE(tscn_well_formed(minimal("", "a", "a\nb")));
    // The explicit length of 2 keeps the NUL, where a plain literal would end before it.
    EXPECT_FALSE(tscn_well_formed(minimal("", std::string("a\0", 2), "b")));
    EXPECT_FALSE(tscn_well_formed(minimal("", "a", "\x01")));
    EXPECT_FALSE(tscn_well_formed(minimal("[sub_resource type=\"Animation\" id=\"anim a\"]\n\n", "a", "b")));
}

TEST(GodotScene, BonesComeAfterTheirParentsWithTheirRestLines) {
    // Built by hand so that the child at index 1 names the bone at index 2 as its parent. A scene
    // written in list order would put the child before the node its path runs through.
    SkeletonData d;
    d.bones.resize(3);
    d.bones[0].name = "root";
    d.bones[1].name = "child";
    d.bones[1].parent = 2;
    d.bones[1].x = 5;
    d.bones[1].length = 0.25f;
    d.bones[2].name = "mid";
    d.bones[2].parent = 0;
    d.bones[2].rotation = 90;
    d.bones[2].length = 7;
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    const std::string text = scene(std::make_shared<const SkeletonData>(d));
    EXPECT_LT(text.find("name=\"mid\""), text.find("name=\"child\""));
    // Comparing whole blocks also catches extra lines: the root has no position or rotation line,
    // since both are at their defaults. It has no length set and is written with 1.
    EXPECT_EQ(node_block(text, "[node name=\"root\""),
              "[node name=\"root\" type=\"Bone2D\" parent=\"Skeleton2D\"]\nrest = Transform2D(1, 0, 0, 1, 0, 0)\n"
              "auto_calculate_length_and_angle = false\nlength = 1\nbone_angle = 0.0\n");
    // Godot's y axis points down, so 90 degrees becomes -1.570796. The rest matrix follows: its x
    // axis is (cos, sin) = (0, -1) and its y axis (-sin, cos) = (1, 0). The length 7 is kept as it
    // is.
    EXPECT_EQ(node_block(text, "[node name=\"mid\""),
              "[node name=\"mid\" type=\"Bone2D\" parent=\"Skeleton2D/root\"]\nrotation = -1.570796\n"
              "rest = Transform2D(0, -1, 1, 0, 0, 0)\nauto_calculate_length_and_angle = false\nlength = 7\n"
              "bone_angle = 0.0\n");
    // The length 0.25 is raised to 1, and the path runs through mid although mid is listed later.
    EXPECT_EQ(node_block(text, "[node name=\"child\""),
              "[node name=\"child\" type=\"Bone2D\" parent=\"Skeleton2D/root/mid\"]\nposition = Vector2(5, 0)\n"
              "rest = Transform2D(1, 0, 0, 1, 5, 0)\nauto_calculate_length_and_angle = false\nlength = 1\n"
              "bone_angle = 0.0\n");
}

TEST(GodotScene, WithoutAnimationsOrPages) {
    const auto d = godot_rig(R"({"skeleton": {"name": ""}, "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
  "skins": [{"name": "default", "attachments": {"s": {"r": {"width": 2, "height": 2}}}}]})");
    const std::string text = scene(d);
    // Three steps are the script, the animation library and one more; without pages there is no
    // texture resource. The writer gets no name from the skeleton, so the root node below is
    // called "skeleton".
    EXPECT_TRUE(text.starts_with("[gd_scene load_steps=3 format=3]\n\n[ext_resource type=\"Script\" "
                                 "path=\"res://game/addons/rigwright/rigwright_skeleton.gd\" id=\"script_rigwright\"]\n\n"));
    EXPECT_TRUE(has(text, "[sub_resource type=\"AnimationLibrary\" id=\"lib\"]\n_data = {\n}\n\n"));
    EXPECT_TRUE(has(text, "[node name=\"skeleton\" type=\"Node2D\"]\nscript = ExtResource(\"script_rigwright\")\n"
                          "animation_names = PackedStringArray()\nslider_names = PackedStringArray()\nskin_name = \"\"\n\n"));
    EXPECT_FALSE(has(text, "autoplay"));
    EXPECT_FALSE(has(text, "texture ="));
    // The region's UVs stay in 0..1 without a page.
    EXPECT_TRUE(has(text, "uv = PackedVector2Array(0, 1, 0, 0, 1, 0, 1, 1)\n"));
    // The library is still written and attached under the empty name when it holds no animations.
    EXPECT_TRUE(text.ends_with("\"\": SubResource(\"lib\")\n}\n"));
}

TEST(GodotScene, SkinsMaterialsVisibilityAndDeformedMeshes) {
    // Each slot covers one blend mode. The multiply slot's setup attachment "gone" exists in no
    // skin, and the deform key's two values move only the first vertex of the scr mesh.
    const auto d = godot_rig(R"({"bones": [{"name": "root"}],
  "slots": [{"name": "add", "bone": "root", "attachment": "x", "blend": "additive"},
            {"name": "scr", "bone": "root", "attachment": "x", "blend": "screen"},
            {"name": "mul", "bone": "root", "attachment": "gone", "blend": "multiply"}],
  "skins": [{"name": "default", "attachments": {
               "add": {"x": {"width": 1, "height": 1}, "y": {"width": 3, "height": 3}},
               "scr": {"x": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                             "vertices": [0, 0, 1, 0, 1, 1], "hull": 3}},
               "mul": {"a": {"width": 1, "height": 1}, "b": {"width": 1, "height": 1}}}},
            {"name": "red", "attachments": {"add": {"x": {"width": 9, "height": 9, "color": "ff0000ff"}},
                                            "scr": {"clip": {"type": "clipping", "vertexCount": 3, "vertices": [0, 0, 1, 0, 1, 1]}}}}],
  "animations": {"wobble": {"attachments": {"default": {"scr": {"x": {"deform": [{}, {"time": 1, "vertices": [0, 1]}]}}}}}}})");
    const std::string text = scene(d, 1);
    // The red skin's x shadows the default one; y comes from the default skin; the clipping is left out.
    const std::string x = node_block(text, "[node name=\"x\" type=\"Polygon2D\" parent=\"Slots/add\"]");
    EXPECT_TRUE(has(x, "color = Color(1, 0, 0, 1)\n"));
    // Half of the red skin's width 9 is 4.5; the default skin's x, with width 1, would give 0.5.
    EXPECT_TRUE(has(x, "polygon = PackedVector2Array(-4.5, 4.5, -4.5, -4.5, 4.5, -4.5, 4.5, 4.5)\n"));
    // Equal first and last positions prove that the header occurs once, so the shadowed default x
    // is not written as a second node.
    EXPECT_EQ(text.find("[node name=\"x\" type=\"Polygon2D\" parent=\"Slots/add\"]"),
              text.rfind("[node name=\"x\" type=\"Polygon2D\" parent=\"Slots/add\"]"));
    // y is not the slot's setup attachment, so it starts hidden, but its node must exist for a
    // later switch to show it.
    EXPECT_TRUE(has(text, "[node name=\"y\" type=\"Polygon2D\" parent=\"Slots/add\"]\nvisible = false\n"));
    EXPECT_FALSE(has(text, "clip"));
    // Additive and screen share one material; multiply has its own.
    EXPECT_TRUE(has(text, "[sub_resource type=\"CanvasItemMaterial\" id=\"mat_1\"]\nblend_mode = 1\n\n"
                          "[sub_resource type=\"CanvasItemMaterial\" id=\"mat_3\"]\nblend_mode = 3\n\n"));
    // The script, two materials, one animation and the library make five resources, plus one.
    EXPECT_TRUE(text.starts_with("[gd_scene load_steps=6 format=3]"));
    EXPECT_TRUE(has(node_block(text, "[node name=\"x\" type=\"Polygon2D\" parent=\"Slots/scr\"]"), "material = SubResource(\"mat_1\")"));
    // A setup attachment no considered skin holds: every polygon of the slot is hidden.
    EXPECT_TRUE(has(node_block(text, "[node name=\"a\" type=\"Polygon2D\""), "visible = false\nmaterial = SubResource(\"mat_3\")"));
    EXPECT_TRUE(has(node_block(text, "[node name=\"b\" type=\"Polygon2D\""), "visible = false\n"));
    // The deformed mesh takes its vertices from its polygon track, not from bones.
    const std::string mesh = node_block(text, "[node name=\"x\" type=\"Polygon2D\" parent=\"Slots/scr\"]");
    EXPECT_FALSE(has(mesh, "skeleton ="));
    EXPECT_FALSE(has(mesh, "bones ="));
    // The second pattern is part of the first, so this holds whatever index the track gets.
    EXPECT_TRUE(has(text, "tracks/5/path = NodePath(\"Slots/scr/x:polygon\")") ||
                has(text, "NodePath(\"Slots/scr/x:polygon\")"));
    // A plain region follows its slot's bone rigidly: one bone with weight 1 for each of the four
    // corners. Three steps up from Slots/add/y lead to the scene root, where Skeleton2D sits.
    EXPECT_TRUE(has(node_block(text, "[node name=\"y\""), "skeleton = NodePath(\"../../../Skeleton2D\")\n"
                                                           "bones = [NodePath(\"root\"), PackedFloat32Array(1, 1, 1, 1)]\n"));
    EXPECT_TRUE(has(text, "skin_name = \"red\"\n"));
}

TEST(GodotScene, WeightedMeshesListBonesByFirstAppearance) {
    const auto d = godot_rig(test::small_rig_json());
    const std::string text = scene(d, std::nullopt, {"imp.png"}, {{64, 64}});
    const std::string tail = node_block(text, "[node name=\"tail\" type=\"Polygon2D\"");
    // The triangles are grouped in threes with their indices unchanged. The hull has 3 of the 4
    // vertices, which leaves one internal vertex.
    EXPECT_TRUE(has(tail, "polygons = [PackedInt32Array(0, 1, 3), PackedInt32Array(1, 2, 3)]\n"
                          "internal_vertex_count = 1\n"));
    // The first vertex names bone 3 before bone 1, so tail comes before hip despite its higher
    // index. Each array has one weight per vertex, with 0 where the bone has no influence: hip
    // acts on the first and last vertex only, giving 0.5, 0, 0, 0.25.
    EXPECT_TRUE(has(tail, "bones = [NodePath(\"root/tail\"), PackedFloat32Array(0.5, 1, 1, 0.75), "
                          "NodePath(\"root/hip\"), PackedFloat32Array(0.5, 0, 0, 0.25)]\n"));
    // UVs are scaled to pixels by the page size, so 0.5 on a 64 pixel page becomes 32.
    EXPECT_TRUE(has(tail, "uv = PackedVector2Array(0, 0, 64, 0, 64, 64, 32, 32)\n"));
    EXPECT_TRUE(has(tail, "texture = ExtResource(\"tex_0\")\n"));
}

TEST(GodotScene, PagesTheExportLacksAreNeverNamed) {
    // A sequence without any page: its texture keys hold no texture instead of an undefined one.
    const auto d = godot_rig(R"({"bones": [{"name": "root"}], "slots": [{"name": "eye", "bone": "root", "attachment": "eye"}],
  "skins": [{"name": "default", "attachments": {"eye": {"eye": {"width": 4, "height": 4, "sequence": {"count": 2}}}}}],
  "animations": {"blink": {"attachments": {"default": {"eye": {"eye": {"sequence": [{"mode": "loop", "delay": 0.1}]}}}},
                           "bones": {"root": {"rotate": [{"time": 0.5, "value": 0}]}}}}})");
    const std::string text = scene(d);
    // The texture track is still written; only its values are null, so no key refers to a resource
    // the scene does not define.
    EXPECT_TRUE(has(text, "NodePath(\"Slots/eye/eye:texture\")"));
    EXPECT_TRUE(has(text, "\"values\": [null"));
    EXPECT_FALSE(has(text, "ExtResource(\"tex_"));

    // A region bound to a page beyond the export's pages gets no texture line.
    SkeletonData two = *d;
    // This is a copy, so the edits below reach the skin only through set_attachment.
    auto region = *two.skins[0].get_attachment(0, "eye");
    auto& r = std::get<RegionAttachment>(region.value);
    // Sequence frames take precedence over the region, so the sequence must go for the region's
    // page to count.
    r.sequence.reset();
    AtlasRegion far;
    // The export below has one page, index 0, so page 1 is just past the end.
    far.page = 1;
    r.region = far;
    two.skins[0].set_attachment(0, "eye", region);
    // The blink animation keys the sequence that was just removed, so it is dropped too.
    two.animations.clear();
    const std::string single = scene(std::make_shared<const SkeletonData>(two), std::nullopt, {"one.png"}, {{8, 8}});
    EXPECT_FALSE(has(node_block(single, "[node name=\"eye\" type=\"Polygon2D\""), "texture ="));
}

}  // namespace
}  // namespace rw
