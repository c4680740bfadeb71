// The project as one ZIP archive: the skeleton as JSON, its atlas and the page images, unpacked
// into any folder as a project that loads.
#include "editor/app/actions/zip_package.h"

#include <set>
#include <system_error>

#include "core/utf8.h"
#include "editor/app/actions/export_frames.h"
#include "editor/app/document_names.h"
#include "editor/app/files.h"
#include "format/json.h"
#include "pipeline/file_names.h"
#include "platform/file_write.h"
#include "platform/zip.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// The name, or the name with "_2", "_3", … before its extension, whichever no earlier entry has
// (compared without letter case, as some file systems do).
std::string unique_entry(const std::string& name, std::set<std::string>& used) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string head = has_ext ? name.substr(0, dot) : name, tail = has_ext ? name.substr(dot) : "";
    std::string candidate = name;
    for (size_t n = 2; used.contains(ascii_lower(candidate)); ++n) candidate = head + "_" + std::to_string(n) + tail;
    used.insert(ascii_lower(candidate));
    return candidate;
}

// A name-derived component cut to the file-name cap, keeping a short extension so that a page keeps
// its image format.
std::string capped_component(std::string_view part) {
    const size_t dot = part.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || part.size() - dot > 16) return cap_file_name_component(part);
    const std::string_view ext = part.substr(dot);
    return cap_file_name_component(part.substr(0, dot), kMaxFileNameComponentBytes - ext.size()) + std::string(ext);
}

}  // namespace

std::string package_entry_name(std::string_view page_name) {
    std::string out;
    size_t start = 0;
    while (start <= page_name.size()) {
        size_t end = page_name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = page_name.size();
        const std::string_view part = page_name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += capped_component(safe_file_component(part));
        }
        start = end + 1;
    }
    return out.empty() ? "page" : out;
}

Result<ProjectPackage> build_project_package(const EditorApp& app) {
    using R = Result<ProjectPackage>;
    const std::string stem =
        cap_file_name_component(safe_file_component(app.document.name.empty() ? "skeleton" : app.document.name));
    const std::string json = to_json_text(app.document);
    if (json.empty()) return R::failure("the document could not be written as JSON text");
    uint64_t total = json.size();

    ProjectPackage package;
    std::set<std::string> used;
    std::vector<std::string> names{unique_entry(stem + ".json", used)};
    std::vector<std::vector<uint8_t>> data{std::vector<uint8_t>(json.begin(), json.end())};
    if (app.atlas) {
        // The packed atlas names each page by its entry, so the unpacked project finds every image.
        Atlas packed = *app.atlas;
        names.push_back(unique_entry(stem + ".atlas", used));
        data.emplace_back();
        for (size_t i = 0; i < packed.pages.size(); ++i) {
            const std::string page = packed.pages[i].name;
            packed.pages[i].name = unique_entry(package_entry_name(page), used);
            // Like save-as and the Godot export: a page that leaves the project is never read.
            const auto source = page_inside_project(app.project_dir, page);
            if (!source) {
                package.outside.push_back(page);
                continue;
            }
            const uint64_t room = kMaxPackageBytes - std::min(total, kMaxPackageBytes);
            auto bytes = read_file_bytes(source->string(), room);
            if (!bytes) {
                std::error_code ec;
                const uint64_t size = fs::file_size(*source, ec);
                if (!ec && size > room) return R::failure("page image of " + page + ": " + bytes.error());
                package.missing.push_back(page);
                continue;
            }
            total += bytes->size();
            names.push_back(packed.pages[i].name);
            data.push_back(std::move(*bytes));
        }
        const std::string text = write_atlas(packed);
        if (text.empty()) return R::failure("the atlas could not be written as text");
        total += text.size();
        data[1].assign(text.begin(), text.end());
    }
    if (total > kMaxPackageBytes)
        return R::failure("the project takes " + std::to_string(total) + " bytes, more than the " +
                          std::to_string(kMaxPackageBytes) + " a package may hold");
    std::vector<ZipInput> entries;
    for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], data[i]});
    auto archive = build_zip(entries);
    if (!archive) return R::failure(archive.error());
    package.archive = std::move(*archive);
    return package;
}

void EditorApp::save_zip(const fs::path& path) {
    auto package = build_project_package(*this);
    if (!package) {
        status = "ZIP fehlgeschlagen: " + package.error();
        return;
    }
    // Staged beside the target and renamed only when complete: a failure leaves no archive behind.
    if (auto written = write_file_atomic(path.string(), package->archive); !written) {
        status = "ZIP fehlgeschlagen: " + written.error();
        return;
    }
    status = "Projekt gepackt: " + path.string();
    if (!package->missing.empty()) status += "; Seitenbild fehlt: " + join(package->missing, ", ");
    if (!package->outside.empty()) status += "; Seitenbild außerhalb des Projekts nicht gepackt: " + join(package->outside, ", ");
}

void EditorApp::save_zip_dialog() {
    if (!services.dialogs) return;
    auto chosen = services.dialogs->save_file("Projekt als ZIP speichern", {{"ZIP-Archiv (*.zip)", {"zip"}}},
                                              dialog_start_dir(*this).string(), proposed_file_name(document, "zip"));
    if (!chosen) return;
    save_zip(with_extension(*chosen, "zip"));
}

}  // namespace rw
