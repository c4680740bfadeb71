/*
 * Loads a fixture below RW_FIXTURES/json/ as unmodified bytes and parses it; a parse error is
 * recorded as a non-fatal failure and yields an empty skeleton, so the calling test keeps running.
 */
#pragma once
// Reading the JSON fixtures of tests/fixtures/json/.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "format/json.h"

namespace rw::test {

inline std::string fixture(const std::string& name) {
    std::ifstream in(std::string(RW_FIXTURES) + "/json/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline SkeletonData read_ok(const std::string& text) {
    auto r = read_skeleton_json_text(text, nullptr, 1);
    if (!r) ADD_FAILURE() << r.error().display();
    return r ? *r : SkeletonData{};
}

}  // namespace rw::test
