// The .skel reader must turn every input into a skeleton or a load error, never a crash or a hang; a
// document it makes must print (its texts are valid UTF-8 whatever the file holds), and a skeleton it
// loads must save to JSON text that loads again to an equal document.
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
    const std::string saved = rw::to_json_text(*skeleton);
    auto again = rw::read_skeleton_json_text(saved, nullptr, 1);
    if (!again) {
        std::fprintf(stderr, "saved skeleton fails to load: %s\n", again.error().display().c_str());
        std::abort();
    }
    const auto difference = rw::fuzz::document_difference(rw::write_skeleton_json(*skeleton),
                                                           rw::write_skeleton_json(*again));
    if (!difference.empty()) {
        std::fprintf(stderr, "saved skeleton changes when loaded and saved again: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
