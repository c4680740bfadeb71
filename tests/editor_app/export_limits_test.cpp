// The image exports of the bird demo where the system refuses threads or address space: each runs in
// a child process under the limit and must end with its file or a clear error, never by itself, and
// leave no temporary behind.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "editor/app/actions/export_frames.h"
#include "editor/app/state.h"
#include "platform/png.h"
#include "tests/editor_app/export_fixture.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

enum class Limit { Threads, AddressSpace };

// What came back from the child: its status line, or why the limit could not be set up.
struct Outcome {
    bool exited = false;  // by _exit(0), not by a signal or the runtime's own exit
    std::string status, skipped;
};

bool thread_starts() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
uint64_t address_space_in_use() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}
#endif

// Empty when the limit holds; else why not.
std::string impose(Limit limit) {
    if (limit == Limit::AddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
        return "AddressSanitizer's allocator aborts instead of failing an allocation";
#else
        // What the process holds now plus room for the export's own buffers, not for a thread per core.
        const rlim_t cap = address_space_in_use() + (rlim_t(48) << 20);
        const rlimit r{cap, cap};
        return setrlimit(RLIMIT_AS, &r) == 0 ? "" : "setrlimit(RLIMIT_AS) failed";
#endif
    }
    // The superuser is exempt from the process limit, so the child becomes nobody first. One process
    // (this one) already counts, so no further thread can start whatever else nobody runs.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            return "cannot become nobody";
    }
    const rlimit r{1, 1};
    if (setrlimit(RLIMIT_NPROC, &r) != 0) return "setrlimit(RLIMIT_NPROC) failed";
    if (thread_starts()) return "the process limit is not enforced here";
    return "";
}

Outcome in_child(Limit limit, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // Never back into the test runner: the child ends here, without exit handlers (the leak
        // checker would want a thread of its own).
        try {
            const std::string reason = impose(limit);
            const std::string message = reason.empty() ? "status:" + body() : "skip:" + reason;
            (void)!write(pipe_fds[1], message.data(), message.size());
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        message.append(buffer, size_t(n));
    }
    close(pipe_fds[0]);
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    Outcome out;
    out.exited = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    if (message.rfind("skip:", 0) == 0) out.skipped = message.substr(5);
    if (message.rfind("status:", 0) == 0) out.status = message.substr(7);
    if (!out.exited) out.status += " (child ended with " + std::to_string(wstatus) + ")";
    return out;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

std::string head(const fs::path& file, size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), std::streamsize(n));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

struct Export {
    const char* name;
    const char* entry;  // what the export writes into the target folder
    const char* success, *failure;
    const char* magic;  // the first bytes of the file (of every frame for the folder)
    void (EditorApp::*run)(const std::string&, uint32_t, uint32_t, size_t);
};

const Export kExports[] = {
    {"GIF", "out.gif", "GIF exportiert: ", "GIF fehlgeschlagen: ", "GIF89a", &EditorApp::export_gif},
    {"PNG strip", "out.png", "PNG exportiert: ", "Export fehlgeschlagen: ", "\x89PNG\r\n\x1a\n", &EditorApp::export_png_strip},
    {"PNG frames", "frames", "12 Frames nach ", "Export fehlgeschlagen: ", "\x89PNG\r\n\x1a\n", &EditorApp::export_png_frames},
    {"HTML", "out.html", "HTML exportiert: ", "HTML fehlgeschlagen: ", "<!DOCTYPE html>", &EditorApp::export_html_player},
};

void expect_file_or_clear_error(Limit limit) {
    EditorApp app;
    const fs::path demo = fs::path(RW_SOURCE_DIR) / "assets/demo/bird/bird.json";
    app.load_file(demo);
    ASSERT_EQ(app.status, "Geladen: " + demo.string());
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        fs::permissions(dir.path, fs::perms::all);  // the child may run as nobody
        const fs::path target = dir / e.entry;
        const Outcome out = in_child(limit, [&] {
            (app.*e.run)(target.string(), 256, 256, 12);
            return app.status;
        });
        if (!out.skipped.empty()) GTEST_SKIP() << out.skipped;
        EXPECT_TRUE(out.exited) << out.status;
        const bool exported = out.status.rfind(e.success, 0) == 0;
        // Without threads nothing is missing but speed: the export must succeed.
        if (limit == Limit::Threads) {
            EXPECT_TRUE(exported) << out.status;
        }
        if (!exported) {
            EXPECT_EQ(out.status.rfind(e.failure, 0), 0u) << out.status;
            EXPECT_TRUE(entries(dir.path).empty()) << out.status;
            continue;
        }
        EXPECT_EQ(entries(dir.path), std::set<std::string>{e.entry});
        if (fs::is_directory(target)) {
            const std::set<std::string> frames = entries(target);
            EXPECT_EQ(frames.size(), 12u);
            for (const std::string& frame : frames) EXPECT_EQ(head(target / frame, 8), e.magic) << frame;
        } else {
            EXPECT_EQ(head(target, std::string(e.magic).size()), e.magic);
        }
    }
}

TEST(ExportLimits, WithoutThreads) { expect_file_or_clear_error(Limit::Threads); }

TEST(ExportLimits, WithLittleAddressSpace) { expect_file_or_clear_error(Limit::AddressSpace); }

// A page that could not be decoded for want of memory is no fault of the file: drawing it white
// would export a picture the user never made, so every export fails and writes nothing.
TEST(ExportLimits, APageLostForMemoryFailsTheExport) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator aborts instead of failing an allocation";
#else
    test::ExportProject p;
    // 64 MiB decoded, more than the limit leaves; a few kilobytes as a file.
    ASSERT_TRUE(write_png_file((p.dir / "hero.png").string(), test::solid(4096, 4096, {200, 40, 10, 255})));
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const fs::path target = dir / e.entry;
        const Outcome out = in_child(Limit::AddressSpace, [&] {
            (p.app.*e.run)(target.string(), 64, 64, 3);
            return p.app.status;
        });
        if (!out.skipped.empty()) GTEST_SKIP() << out.skipped;
        EXPECT_TRUE(out.exited) << out.status;
        EXPECT_EQ(out.status, e.failure + std::string(kExportOutOfMemory));
        EXPECT_TRUE(entries(dir.path).empty());
    }
#endif
}

}  // namespace
}  // namespace rw
