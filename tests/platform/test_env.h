#pragma once
// What a test sets of the process it runs in, so that it passes the same started by ctest or by hand.
#include <cstdlib>
#include <filesystem>

namespace rw::test {

// Works in a folder for the scope, then returns to where it was, also when an assertion ends the test.
struct InFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(before); }
};

// SDL's silent output, which every machine has; SDL reads the choice whenever its audio starts.
inline void use_dummy_audio() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

}  // namespace rw::test
