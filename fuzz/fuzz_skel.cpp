// The .skel reader must turn every input into a skeleton or a load error, never a crash or a hang; a
// document it makes must print (its texts are valid UTF-8 whatever the file holds), and a skeleton it
// loads must save to JSON text that loads again to an equal document, and a second save is the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <nlohmann/json.hpp>

#include "document_equal.h"
#include "format/json.h"
#include "format/skel_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    auto document = rw::read_skel_document(bytes);
    if (!document) return 0;
    (void)document->dump();
    auto skeleton = rw::load_skel(bytes, nullptr, 1);
    if (!skeleton) return 0;
    auto again = rw::read_skeleton_json_text(rw::to_json_text(*skeleton), nullptr, 1);
    if (!again) {
        std::fprintf(stderr, "saved skeleton fails to load: %s\n", again.error().display().c_str());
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
