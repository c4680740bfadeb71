// Every fixture and demo, and small documents where two skins hold same-named vertex attachments with
// deform keys: open, save as JSON and as .rwt, reopen; the reopened documents show what the first one
// showed, and saving them again gives the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/json.h"
#include "format/rwt_skeleton.h"
#include "format/skel_binary.h"
#include "tests/format/pose_probe.h"

namespace rw::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// None for a file the loader refuses (the hostile fixtures).
std::optional<SkeletonData> open(const fs::path& path) {
    const std::vector<uint8_t> bytes = file_bytes(path);
    const std::string ext = path.extension().string();
    auto read = ext == ".rwt"    ? read_rwt_skeleton(bytes, nullptr, 1)
                : ext == ".skel" ? load_skel(bytes, nullptr, 1)
                                 : read_skeleton_json_text(std::string(bytes.begin(), bytes.end()), nullptr, 1);
    if (!read) return std::nullopt;
    return std::move(*read);
}

void expect_round_trip(const SkeletonData& opened) {
    const std::string text = to_json_text(opened);
    auto fromJson = read_skeleton_json_text(text, nullptr, 1);
    ASSERT_TRUE(fromJson.ok()) << fromJson.error().message;
    const std::vector<uint8_t> binary = write_rwt_skeleton(opened, true);
    auto fromRwt = read_rwt_skeleton(binary, nullptr, 1);
    ASSERT_TRUE(fromRwt.ok()) << fromRwt.error().message;
    EXPECT_EQ(first_pose_difference(opened, *fromJson), "") << "JSON";
    EXPECT_EQ(first_pose_difference(opened, *fromRwt), "") << ".rwt";
    EXPECT_TRUE(to_json_text(*fromJson) == text) << "a second JSON save differs";
    EXPECT_TRUE(write_rwt_skeleton(*fromRwt, true) == binary) << "a second .rwt save differs";
}

TEST(FileRoundTrip, EveryFixtureAndDemoReopensAsItWasShown) {
    std::vector<fs::path> files;
    for (const char* root : {RW_FIXTURES, RW_SOURCE_DIR "/assets/demo"})
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".json" || ext == ".rwt" || ext == ".skel"))
                files.push_back(entry.path());
        }
    std::sort(files.begin(), files.end());
    size_t opened = 0;
    for (const fs::path& file : files) {
        auto document = open(file);
        if (!document) continue;
        ++opened;
        SCOPED_TRACE(file.string());
        expect_round_trip(*document);
    }
    EXPECT_GT(opened, 10u);
}

// Skins default and a hold a path p, a bounding box and a clipping of the same names in the same slots, with
// other vertex counts; animation bend deforms a's, and default's box has keys of its own.
constexpr const char* kSameNames = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "t", "bone": "root", "attachment": "p"}, {"name": "b", "bone": "root", "attachment": "box"},
            {"name": "c", "bone": "root", "attachment": "clip"}],
  "skins": [
    {"name": "default", "attachments": {
      "t": {"p": {"type": "path", "vertexCount": 6, "vertices": [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5], "lengths": [9, 9]}},
      "b": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 5, 0, 0, 5]}},
      "c": {"clip": {"type": "clipping", "vertexCount": 3, "vertices": [0, 0, 6, 0, 0, 6]}}}},
    {"name": "a", "attachments": {
      "t": {"p": {"type": "path", "vertexCount": 9,
                  "vertices": [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8], "lengths": [9, 9, 9]}},
      "b": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 5, 0, 5, 5, 0, 5]}},
      "c": {"clip": {"type": "clipping", "vertexCount": 4, "vertices": [0, 0, 6, 0, 6, 6, 0, 6]}}}}
  ],
  "animations": {"bend": {"attachments": {
    "a": {"t": {"p": {"deform": [{"time": 0}, {"time": 1, "offset": 10, "vertices": [3, 4, 5, 6, 7, 8, 9, 10]}]}},
          "b": {"box": {"deform": [{"time": 0.5, "vertices": [1, 1, 2, 2, 3, 3, 4, 4]}]}},
          "c": {"clip": {"deform": [{"time": 0.5, "offset": 2, "vertices": [-1, -2]}]}}},
    "default": {"b": {"box": {"deform": [{"time": 0.25, "vertices": [9, 9, 9]}]}}}}}}
})";

TEST(FileRoundTrip, SameNamedVertexAttachmentsKeepTheirDeformInTheirSkin) {
    auto document = read_skeleton_json_text(kSameNames, nullptr, 1);
    ASSERT_TRUE(document.ok()) << document.error().message;
    expect_round_trip(*document);
    // The path's keys stay a's, all 18 values of them.
    const std::string text = to_json_text(*document);
    auto again = read_skeleton_json_text(text, nullptr, 1);
    ASSERT_TRUE(again.ok());
    size_t paths = 0;
    for (const Timeline& t : again->animations[0]->timelines)
        if (const auto* d = t.get<DeformTimeline>(); d && d->attachment->get<PathAttachment>()) {
            ++paths;
            EXPECT_EQ(d->attachment.get(), again->skins[1].get_attachment(0, "p").get());
            ASSERT_EQ(d->vertices[1].size(), 18u);
            EXPECT_EQ(d->vertices[1][17], 8.0f + 10);
        }
    EXPECT_EQ(paths, 1u);
}

TEST(FileRoundTrip, OlderSkinObjectsKeepTheirDeformOnEverySave) {
    // The same document in the layout of 3.8: skins as an object, deform keys under "deform".
    const std::string old = R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "t", "bone": "root", "attachment": "p"}],
      "skins": {
        "default": {"t": {"p": {"type": "path", "vertexCount": 2, "vertices": [0, 0, 1, 1], "lengths": [9]}}},
        "a": {"t": {"p": {"type": "path", "vertexCount": 3, "vertices": [0, 0, 1, 1, 2, 2], "lengths": [9]}}}
      },
      "animations": {"bend": {"deform": {"a": {"t": {"p": [{"time": 1, "vertices": [1, 2, 3, 4, 5, 6]}]}}}}}
    })";
    auto document = read_skeleton_json_text(old, nullptr, 1);
    ASSERT_TRUE(document.ok()) << document.error().message;
    expect_round_trip(*document);
    auto second = read_skeleton_json_text(to_json_text(*document), nullptr, 1);
    ASSERT_TRUE(second.ok());
    expect_round_trip(*second);
    EXPECT_EQ(to_json_text(*second).find("\"default\": {\n          \"t\""), std::string::npos);
}

TEST(FileRoundTrip, AnAttachmentSharedByMergedSkinsKeepsItsKeysInEach) {
    // After a merge skin b holds default's very mesh m (and box), so the keys deform it under b too.
    auto document = read_skeleton_json_text(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}, {"name": "b", "bone": "root", "attachment": "box"}],
      "skins": [
        {"name": "default", "attachments": {
          "s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 8, 0, 0, 8],
                      "hull": 3}},
          "b": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 5, 0, 0, 5]}}}},
        {"name": "b", "attachments": {}}
      ],
      "animations": {"wave": {"attachments": {"default": {
        "s": {"m": {"deform": [{"time": 0}, {"time": 0.25, "vertices": [1, 2, 3, 4, 5, 6, 7, 8]}]}},
        "b": {"box": {"deform": [{"time": 0.5, "vertices": [2, 2]}]}}}}}}
    })", nullptr, 1);
    ASSERT_TRUE(document.ok()) << document.error().message;
    document->skins[1].add_skin(document->skins[0]);
    expect_round_trip(*document);
    auto reopened = read_skeleton_json_text(to_json_text(*document), nullptr, 1);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened->animations[0]->timelines.size(), 4u);  // m and box, once per skin
}

}  // namespace
}  // namespace rw::test
