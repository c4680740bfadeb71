#include "pipeline/file_names.h"

namespace rw {

std::string safe_file_component(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool reserved = u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                              c == '"' || c == '<' || c == '>' || c == '|';
        out += reserved ? '_' : c;
    }
    // Leading dots would hide the file, and "." or ".." are no component at all.
    for (char& c : out) {
        if (c != '.') break;
        c = '_';
    }
    if (!out.empty() && out.front() == ' ') out.front() = '_';
    if (!out.empty() && out.back() == ' ') out.back() = '_';
    if (out.empty()) out.push_back('_');
    return out;
}

std::string cap_file_name_component(std::string_view name, size_t max_bytes) {
    if (name.size() <= max_bytes) return std::string(name);
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

}  // namespace rw
