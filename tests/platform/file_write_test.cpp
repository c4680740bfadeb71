/*
 * Checks that files are replaced whole or not at all, singly, as a group and as a staged folder,
 * and that reading is limited to regular files up to a size. Failures are provoked through
 * set_file_write_fault(), whose callback is told the step and a path and makes the step fail by
 * returning true. The tests then compare the old contents and count the folder's entries, which
 * reveals a temporary left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_write.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

struct FileWriteTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rw_file_write_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The fault outlives the call that sets it, and its lambdas may refer to locals of the
        // test, so it must not outlast that test.
        set_file_write_fault(nullptr);
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string read(const std::string& p) {
        // A missing file reads as an empty string.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // Counts direct entries only, without going into subfolders.
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TEST_F(FileWriteTest, ReplacesTheTargetAndKeepsItsMode) {
    const std::string a = path("a.json");
    put(a, "old");
    ::chmod(a.c_str(), 0640);
    ASSERT_TRUE(write_file_atomic(a, std::string_view("new contents")));
    EXPECT_EQ(read(a), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriteTest, PlantedLinksAreNeverFollowed) {
    const std::string victim = path("victim.txt"), a = path("a.png");
    put(victim, "keep me");
    // The old writer used a fixed "{target}.part"; a link planted there must change nothing.
    fs::create_symlink(victim, a + ".part");
    ASSERT_TRUE(write_file_atomic(a, std::string_view("image")));
    EXPECT_EQ(read(victim), "keep me");
    EXPECT_EQ(read(a), "image");
}

TEST_F(FileWriteTest, EveryFailedStepLeavesTheOldFileAndNoTemporary) {
    for (FileWriteStep step : {FileWriteStep::Create, FileWriteStep::Write, FileWriteStep::Sync, FileWriteStep::Rename}) {
        const std::string a = path("a.json");
        // put() does not go through the hook, so the fault left from the round before cannot stop
        // it from restoring "old".
        put(a, "old");
        set_file_write_fault([step](FileWriteStep s, const std::string&) { return s == step; });
        Status status = write_file_atomic(a, std::string_view("new"));
        EXPECT_FALSE(status) << int(step);
        EXPECT_NE(status.error().find("cannot write " + a), std::string::npos) << status.error();
        EXPECT_EQ(read(a), "old");
        EXPECT_EQ(entries(), 1u) << int(step);
    }
}

TEST_F(FileWriteTest, ATargetThatIsAFolderOrInAMissingFolderFails) {
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "sub" / "inner");
    EXPECT_FALSE(write_file_atomic(path("sub"), std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(dir / "sub" / "inner"));
    EXPECT_FALSE(write_file_atomic(path("none/a.json"), std::string_view("x")));
    // Only "sub" itself counts; a temporary left beside it would make two.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriteTest, AGroupIsStagedWholeBeforeAnyRename) {
    const std::string skel = path("a.json"), atlas = path("a.atlas");
    put(skel, "old skeleton");
    put(atlas, "old atlas");
    const std::vector<FileContents> files = {{skel, {'s'}}, {atlas, {'a'}}};
    // Fails only the second file's write, and the first target must still be untouched. The
    // callback compares against the target's path, not a temporary's.
    set_file_write_fault([&](FileWriteStep s, const std::string& t) { return s == FileWriteStep::Write && t == atlas; });
    EXPECT_FALSE(write_files_atomic(files));
    EXPECT_EQ(read(skel), "old skeleton");
    EXPECT_EQ(read(atlas), "old atlas");
    EXPECT_EQ(entries(), 2u);

    set_file_write_fault(nullptr);
    ASSERT_TRUE(write_files_atomic(files));
    EXPECT_EQ(read(skel), "s");
    EXPECT_EQ(read(atlas), "a");
}

TEST_F(FileWriteTest, AStagedFolderLandsWholeOrNotAtAll) {
    const auto bytes = [](const char* text) {
        return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
    };
    put(path("a.png"), "old a");
    // 244 bytes, close to the 255 that common file systems allow for a name.
    const std::string long_name = std::string(240, 'n') + ".png";  // fits as a name, not with a suffix
    // EXPECT, because a failing ASSERT returns without a value, which a lambda that returns a
    // group cannot do.
    const auto stage = [&] {
        auto group = StagedFolder::open(dir.string());
        EXPECT_TRUE(group) << group.error();
        EXPECT_TRUE(group->add("a.png", bytes("new a")));
        EXPECT_TRUE(group->add("b.png", bytes("b")));
        EXPECT_TRUE(group->add(long_name, bytes("long")));
        return std::move(*group);
    };
    // Every failed step (a write, a sync, the second rename) or a group dropped uncommitted: the folder
    // is as it was, with no staging folder left.
    for (FileWriteStep fail : {FileWriteStep::Sync, FileWriteStep::Rename}) {
        int calls = 0;
        // The counter grows only at the chosen step, so the second of its kind fails. For Rename,
        // one rename has by then gone through, and commit() has to undo it.
        set_file_write_fault([&](FileWriteStep step, const std::string&) { return step == fail && ++calls == 2; });
        StagedFolder group = stage();
        EXPECT_FALSE(group.commit());
        set_file_write_fault(nullptr);
        // Looked at while `group` is still alive: the failed commit() must clean up by itself,
        // without the destructor's help.
        EXPECT_EQ(read(path("a.png")), "old a");
        EXPECT_EQ(entries(), 1u);
    }
    { StagedFolder dropped = stage(); }
    EXPECT_EQ(entries(), 1u);
    set_file_write_fault([](FileWriteStep step, const std::string&) { return step == FileWriteStep::Write; });
    {
        // The inner scope destroys the group before the entries are counted.
        auto group = StagedFolder::open(dir.string());
        ASSERT_TRUE(group);
        EXPECT_FALSE(group->add("c.png", bytes("c")));
    }
    set_file_write_fault(nullptr);
    EXPECT_EQ(entries(), 1u);

    StagedFolder group = stage();
    ASSERT_TRUE(group.commit());
    EXPECT_EQ(read(path("a.png")), "new a");
    EXPECT_EQ(read(path("b.png")), "b");
    EXPECT_EQ(read((dir / long_name).string()), "long");
    // Three files, with the staging folder gone although `group` still exists.
    EXPECT_EQ(entries(), 3u);
}

TEST_F(FileWriteTest, ReadingTakesOnlyRegularFilesWithinTheCap) {
    const std::string a = path("a.bin"), fifo = path("pipe");
    put(a, "12345");
    // The cap is inclusive: 5 bytes pass with a cap of 5 and fail with 4.
    auto whole = read_file_bytes(a, 5);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->size(), 5u);

    auto big = read_file_bytes(a, 4);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "cannot open " + a + ": file larger than 4 bytes");

    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {fifo, dir.string()}) {
        auto r = read_file_bytes(p, 100);  // a FIFO with no writer must not block
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "cannot open " + p + ": not a regular file");
    }
    // Unlike the refusals above, no reason follows the path.
    EXPECT_EQ(read_file_bytes(path("missing"), 100).error(), "cannot open " + path("missing"));
}

}  // namespace
}  // namespace rw
