// JSON text → skeleton → JSON text. Whatever loads must save to text that loads again, with every
// animation, to an equal document, and a second save is the same document.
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
    const auto problem = rw::fuzz::save_reload_problem(*skeleton, [](const rw::JsonValue& document) {
        return rw::read_skeleton_json_text(rw::print_json(document), nullptr, 1);
    });
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
