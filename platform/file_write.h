#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace rw {

// Every file the program writes goes through here: the bytes go to a fresh temporary file created
// exclusively beside the target (never following a planted link), are flushed and synced, and only
// then is the temporary renamed over the target. Any failure removes the temporary and leaves the
// old file as it was.

// A temporary file holding the complete new contents of `target`, not yet in place.
// Destroying it without `commit` removes the temporary.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temp_; }

    // Renames the temporary over the target and syncs the folder.
    Status commit();

private:
    friend Result<StagedFile> stage_file(const std::string& target, std::span<const uint8_t> bytes);
    friend class StreamedFile;

    void discard();
    std::string target_, temp_;
};

Result<StagedFile> stage_file(const std::string& target, std::span<const uint8_t> bytes);

// A temporary beside `target` that is filled piece by piece (an encoder's output) and renamed over
// the target only by `commit`; destroying it uncommitted removes the temporary, so a failure in the
// middle leaves the old file as it was.
class StreamedFile {
public:
    StreamedFile() = default;
    StreamedFile(StreamedFile&& other) noexcept;
    StreamedFile& operator=(StreamedFile&& other) noexcept;
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;
    ~StreamedFile();

    static Result<StreamedFile> open(const std::string& target);
    Status write(std::span<const uint8_t> bytes);
    // Flushes, syncs and renames the temporary over the target.
    Status commit();

private:
    void discard();
    std::string target_, temp_;
    int fd_ = -1;
};

Status write_file_atomic(const std::string& target, std::span<const uint8_t> bytes);
Status write_file_atomic(const std::string& target, std::string_view text);

// Several files that belong together (a skeleton and its atlas): all are staged before any is
// renamed, so a failure while writing leaves every old file untouched.
struct FileContents {
    std::string path;
    std::vector<uint8_t> bytes;
};
Status write_files_atomic(std::span<const FileContents> files);

// Many files for one folder written as one group (the layer images of one import): each is written
// into one staging folder inside the target folder, and `commit` syncs every file, moves them all
// into place and syncs the folder once. Destroying the group uncommitted removes the staging folder with
// everything in it, so a failure before the commit leaves the target folder as it was.
class StagedFolder {
public:
    StagedFolder() = default;
    StagedFolder(StagedFolder&& other) noexcept;
    StagedFolder& operator=(StagedFolder&& other) noexcept;
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;
    ~StagedFolder();

    // The folder must exist.
    static Result<StagedFolder> open(const std::string& folder);
    // Writes the complete contents of the file `name` (one file-name component) of the folder into
    // the staging folder.
    Status add(const std::string& name, std::span<const uint8_t> bytes);
    // Renames every staged file over its target, then syncs the folder. When a rename fails, every
    // target the group had reached is put back as it was.
    Status commit();
    // Commits several groups as one: every file of every group is in place, or none is.
    static Status commit_all(std::span<StagedFolder* const> groups);
    // Removes the staging folders that an interrupted writer left in `folder`.
    static void remove_stale(const std::string& folder);

    const std::string& folder() const { return folder_; }
    // Where the file added as the index-th one is staged, readable until the commit.
    const std::string& staged_path(size_t index) const { return entries_[index].staged; }
    size_t size() const { return entries_.size(); }

private:
    void discard();
    Status sync_staged();
    struct Entry {
        std::string target, staged;
    };
    std::string folder_, staging_;
    std::vector<Entry> entries_;
};

// Creates folders with their missing parents, remembering each one it makes; unless kept, they are
// removed again (once empty, newest first) when this is destroyed: what a failed import or export takes
// back.
class CreatedFolders {
public:
    CreatedFolders() = default;
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    ~CreatedFolders();

    Status create(const std::filesystem::path& folder);
    void keep() { kept_ = true; }

private:
    std::vector<std::filesystem::path> made_;
    bool kept_ = false;
};

// Reads a whole regular file; a folder, FIFO or device is refused without blocking, and a file
// larger than `max_bytes` is refused before reading.
Result<std::vector<uint8_t>> read_file_bytes(const std::string& path, uint64_t max_bytes);

// Tests inject failures here: the hook is asked before each step and fails it by returning true.
enum class FileWriteStep { Create, Write, Sync, Rename };
void set_file_write_fault(std::function<bool(FileWriteStep, const std::string& target)> hook);

}  // namespace rw
