/*
 * Builds the user-facing line for a load failure: a fixed label chosen by kind, then the message.
 */
#include "format/load_error.h"

namespace rw {

std::string LoadError::display() const {
    // Indexed by the value of Kind, so the order must follow the enum.
    static constexpr const char* prefixes[] = {"json: ", "atlas: ", "skeleton: ", "io: "};
    return prefixes[static_cast<int>(kind)] + message;
}

}  // namespace rw
