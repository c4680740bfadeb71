// JSON text → skeleton → JSON text. Whatever loads must save to text that loads again, with every
// animation, and saves once more to an equal document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "document_equal.h"
#include "format/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto skeleton = rw::read_skeleton_json_text(text, nullptr, 1);
    if (!skeleton) return 0;
    const std::string saved = rw::to_json_text(*skeleton);
    auto again = rw::read_skeleton_json_text(saved, nullptr, 1);
    if (!again) {
        std::fprintf(stderr, "saved document fails to load: %s\n", again.error().display().c_str());
        std::abort();
    }
    if (again->animations.size() != skeleton->animations.size()) {
        std::fprintf(stderr, "saved document has %zu animations instead of %zu\n", again->animations.size(),
                     skeleton->animations.size());
        std::abort();
    }
    const auto difference = rw::fuzz::document_difference(rw::write_skeleton_json(*skeleton),
                                                           rw::write_skeleton_json(*again));
    if (!difference.empty()) {
        std::fprintf(stderr, "saved document changes when loaded and saved again: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
