#pragma once
// The .skel fixture that covers every section, and a document comparison that also tells number kinds apart.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "format/json_value.h"

namespace rw::test {

// Every section, all seven attachment types, plain and weighted vertices, every timeline group and curve
// type, nonessential data; no bytes after the last animation.
std::vector<uint8_t> full_skel_fixture();
// The document that fixture reads to (clipping end slot already named), as JSON text.
const char* full_skel_expected_json();

// Equal values of equal kinds: unsigned, signed and float numbers differ even when numerically equal.
testing::AssertionResult same_document(const JsonValue& actual, const JsonValue& expected);

}  // namespace rw::test
