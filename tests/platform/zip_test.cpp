/*
 * Checks build_zip and read_zip against each other in memory, then lets the installed unzip judge
 * the same archive. The first case compares names, contents and metadata after a round trip and
 * writes the bytes to a temporary file for unzip. The second gives both functions input they must
 * turn down with a result that tests false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/zip.h"
#include "tests/platform/tool_check.h"

namespace rw {
namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Zip, EntriesInOrderDeflatedDatedAndRegular) {
    const auto a = bytes_of(std::string(5000, 'a')), b = bytes_of("{}"), c = bytes_of("");
    const std::vector<ZipInput> in = {{"hero.json", a}, {"hero.atlas", b}, {"images/page.png", c}};
    auto archive = build_zip(in);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(*build_zip(in), *archive);  // the same input gives the same bytes
    auto entries = read_zip(*archive);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ZipEntryInfo& e = (*entries)[i];
        EXPECT_EQ(e.name, in[i].name);
        EXPECT_EQ(e.bytes, std::vector<uint8_t>(in[i].bytes.begin(), in[i].bytes.end()));
        EXPECT_EQ(e.compression, 8) << e.name;  // deflate
        EXPECT_EQ(e.dos_date, (1 << 5) | 1) << e.name;  // 1980-01-01
        EXPECT_EQ(e.dos_time, 0) << e.name;
        EXPECT_EQ(e.opsys, 3) << e.name;  // Unix
        // The upper 16 bits hold the Unix mode, a regular file with 0644, which unzip lists below
        // as -rw-r--r--.
        EXPECT_EQ(e.external_attributes, 0100644u << 16) << e.name;
    }
    EXPECT_LT(archive->size(), 1000u);  // 5000 equal bytes deflate to a few

    // A skip here loses only the outside check, as the expectations above have already run.
    if (!test::have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    const auto path = std::filesystem::temp_directory_path() / ("rw_zip_" + std::to_string(::getpid()) + ".zip");
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before unzip opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive->data()), std::streamsize(archive->size()));
    const auto test = test::run_tool("unzip -t " + test::shell_quote(path.string()));
    const auto list = test::run_tool("unzip -Z " + test::shell_quote(path.string()));
    std::filesystem::remove(path);
    EXPECT_EQ(test.exit_code, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
    EXPECT_NE(list.output.find("-rw-r--r--"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("80-Jan-01 00:00"), std::string::npos) << list.output;
}

TEST(Zip, RefusesNamesThatCannotBeUnpackedSafely) {
    const auto x = bytes_of("x");
    // Each inner list is one archive; the last is refused for its repeated name.
    for (const auto& names : std::vector<std::vector<std::string>>{{""}, {"/etc/passwd"}, {"a.png", "a.png"}}) {
        std::vector<ZipInput> in;
        for (const auto& n : names) in.push_back({n, x});
        EXPECT_FALSE(build_zip(in)) << names[0];
    }
    EXPECT_FALSE(read_zip(x));
}

}  // namespace
}  // namespace rw
