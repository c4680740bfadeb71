// The .skel reader must turn every input into a document or a load error, never a crash or a hang; a
// document it makes must print (its texts are valid UTF-8 whatever the file holds).
#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "format/skel_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = rw::read_skel_document(std::span<const uint8_t>(data, size));
    if (document) (void)document->dump();
    return 0;
}
