/*
 * Makes names fit for one path component and maps atlas page names to paths inside a project
 * folder. The two name functions are pure string work, while page_inside_project asks the file
 * system, since only resolved links show where a path ends. Both paths it compares go through the
 * same helper, so they can be matched part by part.
 */
#include "pipeline/file_names.h"

#include "core/utf8.h"

namespace rw {

std::string safe_file_component(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters survive; the unsigned copy keeps
        // them from counting as below 0x20 where char is signed.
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
    size_t end = 0;
    char32_t cp;
    while (end < name.size()) {
        // "abc" plus a two-byte letter with max_bytes 4 stops at 3, since 3 + 2 > 4.
        const size_t len = utf8_sequence_at(name, end, cp);
        const size_t step = len ? len : 1;
        if (end + step > max_bytes) break;
        end += step;
    }
    return std::string(name.substr(0, end));
}

namespace {

std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& ec) {
    std::filesystem::path out = std::filesystem::weakly_canonical(path, ec);
    if (out.has_relative_path() && out.filename().empty()) out = out.parent_path();  // "a/b/" is a/b
    return out;
}

}  // namespace

std::optional<std::filesystem::path> page_inside_project(const std::filesystem::path& project_dir,
                                                         std::string_view page_name) {
    namespace fs = std::filesystem;
    // Normalising first turns "a/../../b" into "../b", so looking at the first part is enough.
    const fs::path name = fs::path(page_name).lexically_normal();
    // Joining a rooted name with / would discard the project folder.
    if (name.has_root_name() || name.has_root_directory()) return std::nullopt;
    if (!name.empty() && *name.begin() == "..") return std::nullopt;
    std::error_code ec;
    const fs::path root = resolved(project_dir.empty() ? fs::path(".") : project_dir, ec);
    if (ec) return std::nullopt;
    const fs::path page = resolved(root / name, ec);
    if (ec) return std::nullopt;
    // Component by component, so /p/project-other is not inside /p/project.
    auto p = page.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == page.end() || *p != *r) return std::nullopt;
    return page;
}

}  // namespace rw
