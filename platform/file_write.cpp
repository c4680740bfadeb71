/*
 * Puts new content in place by writing it to a temporary on the target's side and renaming it over
 * the target. stage_file writes a whole buffer and yields a StagedFile to commit; StreamedFile
 * takes the bytes in pieces and hands its temporary to a StagedFile at the end; StagedFolder
 * collects many files and moves them in as a group, undoing the moves if one fails. A non-empty
 * temp_ or staging_ marks what an object still has to remove, and discard, also called by the
 * destructors, does so. The rest tracks newly made folders and reads files up to a size limit.
 */
#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace rw {

namespace {

// A function-local static, so the hook exists from its first use, whatever the initialisation
// order of other globals.
std::function<bool(FileWriteStep, const std::string&)>& fault_hook() {
    static std::function<bool(FileWriteStep, const std::string&)> hook;
    return hook;
}

// True makes the caller act as if the step had failed, with an error code the caller picks.
// Without a hook no step is failed this way.
bool injected(FileWriteStep step, const std::string& target) {
    auto& hook = fault_hook();
    return hook && hook(step, target);
}

std::string failure_text(const std::string& target, int error) {
    return "cannot write " + target + ": " + std::strerror(error);
}

// A bare name such as "a.txt" has no parent and yields ".", which can be opened as a folder;
// "out/a.txt" yields "out".
std::string folder_of(const std::string& path) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// Keeps the mode of a file being replaced; a new file gets the usual mode under the umask.
mode_t mode_for(const std::string& target) {
    struct stat st {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and restored at once. With an umask
    // of 022 a new file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// write may take only part of the data, so the loop goes on from where it stopped. On false, errno
// still holds the reason and the caller must read it before another call changes it. Zero bytes
// succeed without a write.
bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

void set_file_write_fault(std::function<bool(FileWriteStep, const std::string&)> hook) {
    fault_hook() = std::move(hook);
}

// The exchange leaves the source's temp_ empty, so only the new object removes or renames the
// temporary.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The temporary held so far is dropped first; overwriting temp_ would lose its name and
        // leave it on disk.
        discard();
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

// Can be called repeatedly: once temp_ is empty there is nothing to unlink. target_ stays, so
// error texts can still name it.
void StagedFile::discard() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

Status StagedFile::commit() {
    // Also the answer to a second commit, since both success and failure empty temp_.
    if (temp_.empty()) return Status::failure("cannot write " + target_ + ": nothing staged");
    if (injected(FileWriteStep::Rename, target_)) {
        discard();
        return Status::failure(failure_text(target_, EIO));
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        // Saved before discard, whose unlink may overwrite errno.
        const int error = errno;
        discard();
        return Status::failure(failure_text(target_, error));
    }
    // The temporary now bears the target's name; clearing temp_ ends the duty to remove it.
    temp_.clear();
    // The rename itself is durable only once the folder is synced.
    const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// On success the temporary is complete, has its final mode and is synced, while the target is
// still untouched. The temporary sits beside the target because rename cannot cross file systems.
Result<StagedFile> stage_file(const std::string& target, std::span<const uint8_t> bytes) {
    using R = Result<StagedFile>;
    if (target.empty()) return R::failure("cannot write: no file name");
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return R::failure(failure_text(target, EISDIR));
    if (injected(FileWriteStep::Create, target)) return R::failure(failure_text(target, EACCES));

    // mkstemp opens with O_CREAT | O_EXCL under a random name, so nothing planted can be followed.
    std::string name = target + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return R::failure(failure_text(target, errno));
    // From here on the object owns the temporary, so an early return removes it.
    StagedFile staged;
    staged.target_ = target;
    staged.temp_ = name;

    // The first error is kept and the later steps are skipped, except close, which runs regardless
    // so that the descriptor is not leaked. Its own error counts only if nothing failed before.
    int error = 0;
    if (injected(FileWriteStep::Write, target)) error = ENOSPC;
    else if (!write_all(fd, bytes.data(), bytes.size())) error = errno;
    // mkostemp creates the file with mode 0600, so the intended mode has to be set explicitly.
    if (!error && ::fchmod(fd, mode_for(target)) != 0) error = errno;
    if (!error && injected(FileWriteStep::Sync, target)) error = EIO;
    // The content must be on disk before the rename, or a crash could leave the new name with
    // missing data.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) return R::failure(failure_text(target, error));  // `staged` removes the temporary
    return staged;
}

// The source is left with no descriptor (-1) and no temporary, so its destructor neither closes
// nor unlinks.
StreamedFile::StreamedFile(StreamedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})), fd_(std::exchange(other.fd_, -1)) {}

StreamedFile& StreamedFile::operator=(StreamedFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

StreamedFile::~StreamedFile() { discard(); }

void StreamedFile::discard() {
    // Resetting fd_ after the close also makes later write and commit calls fail as not open.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

// Creates the temporary next to the target and keeps it open for write. The target does not change
// before commit.
Result<StreamedFile> StreamedFile::open(const std::string& target) {
    using R = Result<StreamedFile>;
    if (target.empty()) return R::failure("cannot write: no file name");
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return R::failure(failure_text(target, EISDIR));
    if (injected(FileWriteStep::Create, target)) return R::failure(failure_text(target, EACCES));
    std::string name = target + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return R::failure(failure_text(target, errno));
    StreamedFile file;
    file.target_ = target;
    file.temp_ = name;
    file.fd_ = fd;
    return file;
}

Status StreamedFile::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) return Status::failure("cannot write " + target_ + ": not open");
    int error = 0;
    if (injected(FileWriteStep::Write, target_)) error = ENOSPC;
    else if (!write_all(fd_, bytes.data(), bytes.size())) error = errno;
    if (error) {
        // One failed piece gives up the whole file: part of it may already be written, so going on
        // would leave a gap or a torn piece.
        discard();
        return Status::failure(failure_text(target_, error));
    }
    return {};
}

// Finishes in the order mode, sync, close, rename. The object ends up closed in each case, so it
// cannot be written to or committed again.
Status StreamedFile::commit() {
    if (fd_ < 0) return Status::failure("cannot write " + target_ + ": not open");
    int error = 0;
    if (::fchmod(fd_, mode_for(target_)) != 0) error = errno;
    if (!error && injected(FileWriteStep::Sync, target_)) error = EIO;
    if (!error && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && !error) error = errno;
    // Set even if close failed, so that discard does not close the same number again, which might
    // by then belong to another file.
    fd_ = -1;
    if (error) {
        discard();
        return Status::failure(failure_text(target_, error));
    }
    // The rest is the staged file's rename and folder sync.
    StagedFile staged;
    staged.target_ = target_;
    // Hands the temporary over, so this object's destructor has nothing left to unlink.
    staged.temp_ = std::exchange(temp_, {});
    return staged.commit();
}

Status write_file_atomic(const std::string& target, std::span<const uint8_t> bytes) {
    auto staged = stage_file(target, bytes);
    if (!staged) return Status::failure(staged.error());
    return staged->commit();
}

Status write_file_atomic(const std::string& target, std::string_view text) {
    return write_file_atomic(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// All files are staged before the first rename, so a failure while writing leaves every target as
// it was. The commits then run in order and stop at the first failure: files renamed before it
// keep their new content, and the remaining temporaries are removed with the vector.
Status write_files_atomic(std::span<const FileContents> files) {
    std::vector<StagedFile> staged;
    staged.reserve(files.size());
    for (const FileContents& file : files) {
        auto s = stage_file(file.path, file.bytes);
        if (!s) return Status::failure(s.error());
        staged.push_back(std::move(*s));
    }
    for (StagedFile& s : staged)
        if (auto status = s.commit(); !status) return status;
    return {};
}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : folder_(std::move(other.folder_)), staging_(std::exchange(other.staging_, {})),
      entries_(std::exchange(other.entries_, {})) {}

StagedFolder& StagedFolder::operator=(StagedFolder&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        staging_ = std::exchange(other.staging_, {});
        entries_ = std::exchange(other.entries_, {});
    }
    return *this;
}

StagedFolder::~StagedFolder() { discard(); }

// The files go first because rmdir removes only an empty folder. Unlinking an entry that has
// already been moved out fails without effect.
void StagedFolder::discard() {
    for (const Entry& e : entries_) ::unlink(e.staged.c_str());
    entries_.clear();
    if (!staging_.empty()) ::rmdir(staging_.c_str());
    staging_.clear();
}

// The staging folder lies inside the destination folder, which keeps the later renames on one file
// system. mkdtemp fills in the X characters in place, so name holds the real path afterwards.
Result<StagedFolder> StagedFolder::open(const std::string& folder) {
    using R = Result<StagedFolder>;
    const std::string base = folder.empty() ? "." : folder;
    std::string name = base + "/.staging.XXXXXX";
    if (!::mkdtemp(name.data())) return R::failure(failure_text(base, errno));
    StagedFolder group;
    group.folder_ = base;
    group.staging_ = name;
    return group;
}

// Writes one file into staging without syncing it; sync_staged does that for the whole group at
// commit. A failed add removes its own file and leaves the earlier entries usable.
Status StagedFolder::add(const std::string& name, std::span<const uint8_t> bytes) {
    const std::string target = folder_ + "/" + name;
    if (staging_.empty()) return Status::failure("cannot write " + target + ": no staging folder");
    if (injected(FileWriteStep::Create, target)) return Status::failure(failure_text(target, EACCES));
    // Staged under a number, so a long name only ever has to fit once, in its own folder.
    std::string staged = staging_ + "/" + std::to_string(entries_.size());
    // The umask may cut the mode given here, which is why fchmod sets it again below.
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_for(target));
    if (fd < 0) return Status::failure(failure_text(target, errno));
    int error = 0;
    if (injected(FileWriteStep::Write, target)) error = ENOSPC;
    else if (!write_all(fd, bytes.data(), bytes.size())) error = errno;
    if (!error && ::fchmod(fd, mode_for(target)) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(staged.c_str());
        return Status::failure(failure_text(target, error));
    }
    // Recorded only once complete. The entry count is also the next file's number, so a number
    // whose add failed is used again.
    entries_.push_back({target, std::move(staged)});
    return {};
}

// Each file is synced before anything is renamed. The syncs run side by side: the file system
// then commits many of them in one journal write, where one after the other each waits for its own.
Status StagedFolder::sync_staged() {
    // The test hook is asked here, on the calling thread, not by the helpers.
    for (const Entry& e : entries_)
        if (injected(FileWriteStep::Sync, e.target)) return Status::failure(failure_text(e.target, EIO));
    // Each worker draws the next index from this counter, so no file is synced twice. After a
    // failure the workers finish their current file and take no more.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::string message;
    const auto work = [&] {
        for (size_t i; !failed && (i = next++) < entries_.size();) {
            const Entry& e = entries_[i];
            int error = 0;
            const int fd = ::open(e.staged.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) error = errno;
            else {
                if (::fsync(fd) != 0) error = errno;
                ::close(fd);
            }
            // exchange returns false only to the first worker that fails, so one message is kept
            // and later failures do not overwrite it.
            if (error && !failed.exchange(true)) {
                std::lock_guard<std::mutex> guard(lock);
                message = failure_text(e.target, error);
            }
        }
    };
    // The calling thread counts as one worker: 3 files start 2 helpers, 20 files start 7, and a
    // single file starts none.
    const size_t threads = std::min<size_t>(entries_.size(), 8);
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers than hoped: the rest is done here.
    }
    work();
    // The helpers use this function's locals by reference, so all must be joined before it
    // returns. It also makes message complete before it is read.
    for (std::thread& t : pool) t.join();
    if (failed) return Status::failure(message);
    return {};
}

Status StagedFolder::commit() {
    StagedFolder* self = this;
    return commit_all(std::span<StagedFolder* const>(&self, 1));
}

// Commits several groups as one: check all, sync all, move the files in, then clean up. If a move
// fails, the moves already made are undone across all groups.
Status StagedFolder::commit_all(std::span<StagedFolder* const> groups) {
    for (StagedFolder* g : groups)
        if (g->staging_.empty()) return Status::failure("cannot write " + g->folder_ + ": no staging folder");
    const auto discard_all = [&] {
        for (StagedFolder* g : groups) g->discard();
    };
    for (StagedFolder* g : groups)
        if (auto synced = g->sync_staged(); !synced) {
            discard_all();
            return synced;
        }
    // A file being replaced is first moved aside into its staging folder, so a failed rename can put
    // back every file of every group.
    struct Done {
        std::string target, backup;  // backup empty: the file is new
    };
    // Holds the finished replacements in order, for undo on failure and for deleting the backups
    // on success.
    std::vector<Done> done;
    const auto undo = [&] {
        // Goes backwards so that a target added twice is restored properly: the second move's
        // backup, which is the first new file, returns first and is then unlinked as new.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            if (it->backup.empty()) ::unlink(it->target.c_str());
            else ::rename(it->backup.c_str(), it->target.c_str());
    };
    for (StagedFolder* g : groups)
        for (size_t i = 0; i < g->entries_.size(); ++i) {
            const Entry& e = g->entries_[i];
            struct stat st {};
            // lstat looks at the link itself, so a symbolic link, even a dangling one, is moved
            // aside and restored as a link.
            const bool existed = ::lstat(e.target.c_str(), &st) == 0;
            // The "old" prefix keeps backups apart from staged files, which have plain numbers:
            // entry 2 is staged as "2" and its backup is "old2".
            const std::string backup = existed ? g->staging_ + "/old" + std::to_string(i) : std::string();
            int error = 0;
            if (existed && S_ISDIR(st.st_mode)) error = EISDIR;
            else if (injected(FileWriteStep::Rename, e.target)) error = EIO;
            else if (existed && ::rename(e.target.c_str(), backup.c_str()) != 0) error = errno;
            else if (::rename(e.staged.c_str(), e.target.c_str()) != 0) {
                error = errno;
                // This file is not in done yet, so undo would miss it; its old version is put back
                // here.
                if (existed) ::rename(backup.c_str(), e.target.c_str());
            }
            if (error) {
                // Built before discard_all, which clears the entries that e refers to.
                const std::string message = failure_text(e.target, error);
                // Must run before discard_all: it moves the backups out of the staging folders,
                // which can be removed only when empty.
                undo();
                discard_all();  // the files not moved yet; those moved in were taken back above
                return Status::failure(message);
            }
            done.push_back({e.target, backup});
        }
    // Past this point nothing is undone. The backups have to go before discard, or rmdir would
    // find the folder not empty.
    for (const Done& d : done)
        if (!d.backup.empty()) ::unlink(d.backup.c_str());
    for (StagedFolder* g : groups) {
        // The staged files now bear their target names, so discard has only the folder left to
        // remove.
        g->entries_.clear();
        g->discard();
        const int dir = ::open(g->folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return {};
}

// Removes staging folders left behind by an interrupted run, recognised by the prefix that open
// gives them. It must not run while a StagedFolder is open on the same folder, as that one's files
// would go too. Errors are ignored: an unreadable folder ends the scan.
void StagedFolder::remove_stale(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // rfind with position 0 tests for a prefix. Links are left alone, even when they point to
        // a folder.
        if (name.rfind(".staging.", 0) == 0 && it->is_directory(kind) && !it->is_symlink(kind)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

// Unless kept_ is set, removes the folders recorded by create, deepest first. remove deletes only
// empty folders, so one that has gained content stays.
CreatedFolders::~CreatedFolders() {
    if (kept_) return;
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) std::filesystem::remove(*it, ec);
}

Status CreatedFolders::create(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> missing;
    // Walks up from the folder to the nearest existing ancestor and notes what is missing. For
    // "a/b/c" with only "a" present it collects "a/b/c" and then "a/b".
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        // A root path is its own parent, so without this the walk would not end.
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    // Recorded outermost first, and before ec is checked, so that the folders made by a partly
    // failed call are removed too.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (fs::is_directory(*it)) made_.push_back(*it);
    if (ec) return Status::failure("cannot create folder " + folder.string() + ": " + ec.message());
    if (!fs::is_directory(folder, ec)) return Status::failure("cannot create folder " + folder.string() + ": not a folder");
    return {};
}

Result<std::vector<uint8_t>> read_file_bytes(const std::string& path, uint64_t max_bytes) {
    using R = Result<std::vector<uint8_t>>;
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return R::failure("cannot open " + path);
    struct stat st {};
    // Checks the opened descriptor, not the path, so the type and size belong to the very file
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return R::failure("cannot open " + path + ": not a regular file");
    }
    // Checked before the buffer is allocated, so a huge file costs no memory. A file of exactly
    // max_bytes is accepted.
    if (uint64_t(st.st_size) > max_bytes) {
        ::close(fd);
        return R::failure("cannot open " + path + ": file larger than " + std::to_string(max_bytes) + " bytes");
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return R::failure("cannot read " + path + ": out of memory");
    }
    size_t done = 0;
    // Reads at most the size seen at the start; bytes appended meanwhile are left out. An empty
    // file skips the loop and gives an empty result.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved because close may change errno.
            const int error = errno;
            ::close(fd);
            return R::failure("cannot read " + path + ": " + std::strerror(error));
        }
        if (n == 0) break;  // the file shrank while reading
        done += size_t(n);
    }
    // Cuts off the unread tail: if 10 bytes were expected and the file ended after 6, the result
    // has 6.
    bytes.resize(done);
    ::close(fd);
    return bytes;
}

}  // namespace rw
