#pragma once
// The JSON document tree every skeleton format passes through. Only format/ sources include the full
// library header; elsewhere this forward declaration keeps builds fast.
#include <nlohmann/json_fwd.hpp>

namespace rw {
using JsonValue = nlohmann::json;  // std::map objects: members in byte order of their keys
}
