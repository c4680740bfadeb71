// Open, save and the native file dialogs around them; every outcome goes to the status line.
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/utf8.h"
#include "editor/app/files.h"
#include "editor/app/state.h"
#include "platform/png.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

const std::vector<FileFilter>& open_filters() {
    static const std::vector<FileFilter> filters = {
        {"Skeleton (*.json, *.rwt, *.skel)", {"json", "rwt", "skel"}},
        {"Alle Dateien", {"*"}},
    };
    return filters;
}

const FileFilter kJsonFilter{"Rigwright JSON (*.json)", {"json"}};
const FileFilter kRwtFilter{"Rigwright Bin\u00e4r (*.rwt)", {"rwt"}};

}  // namespace

// The extension is passed without its dot and is appended, not substituted: hero.v2 with json
// gives hero.v2.json.
std::string proposed_file_name(const SkeletonData& document, std::string_view extension) {
    return (document.name.empty() ? std::string("skeleton") : document.name) + "." + std::string(extension);
}

// Tries the project folder, then the home folder, then the current one. The error_code overload
// makes a folder that cannot be queried fall through to the next choice instead of throwing; an
// empty or non-UTF-8 home variable is passed over too.
fs::path dialog_start_dir(const EditorApp& app) {
    std::error_code ec;
    if (!app.project_dir.empty() && fs::is_directory(app.project_dir, ec)) return app.project_dir;
    // USERPROFILE names the home folder on Windows; HOME is its counterpart here.
    for (const char* name : {"USERPROFILE", "HOME"})
        if (const char* home = std::getenv(name); home && *home && valid_utf8(home)) return fs::path(home);
    return ".";
}

// Keeps page order, so path i belongs to page i. The folder is a parameter because load_file needs
// the paths before it has replaced the app's project_dir.
std::vector<fs::path> atlas_page_paths_in(const fs::path& folder, const Atlas& atlas) {
    std::vector<fs::path> paths;
    paths.reserve(atlas.pages.size());
    for (const AtlasPage& page : atlas.pages) paths.push_back(folder / page.name);
    return paths;
}

std::vector<fs::path> atlas_page_paths(const EditorApp& app, const Atlas& atlas) {
    return atlas_page_paths_in(app.project_dir, atlas);
}

std::vector<fs::path> EditorApp::atlas_page_paths() const {
    if (!atlas) return {};
    return atlas_page_paths_in(project_dir, *atlas);
}

// Replaces the whole cache and adds one texture and one size for each path, even when a page
// fails, so that page indices stay valid. If the second of three images cannot be read,
// textures[1] is an empty handle, sizes[1] is 1x1 and one warning is returned. Without a texture
// service the sizes are still the real ones and no upload warning is given.
std::vector<std::string> load_page_textures(TextureCache& cache, TextureService* textures,
                                            const std::vector<fs::path>& paths) {
    cache.textures.clear();  // dropping the handles releases the GUI textures
    cache.sizes.clear();
    std::vector<std::string> warnings;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto image = read_image_file(paths[i].string());
        GuiTextureHandle texture;
        if (image && textures) {
            texture = textures->upload("page" + std::to_string(i), *image, cache.nearest);
            if (!texture) warnings.push_back(paths[i].string() + ": the GUI could not take the image");
        }
        if (!image) warnings.push_back(image.error());  // it names the path
        cache.textures.push_back(std::move(texture));
        if (image) cache.sizes.push_back({image->width, image->height});
        else cache.sizes.push_back({1, 1});
    }
    return warnings;
}

// Tries the name as given, which for a relative name means the working directory, then the folder
// of the executable and up to three folders above it. For /opt/app/build/bin/editor these are
// /opt/app/build/bin, /opt/app/build, /opt/app and /opt. Where /proc/self/exe cannot be read, the
// name as given is the only candidate.
std::optional<fs::path> resource_path_candidates(const fs::path& name) {
    std::vector<fs::path> candidates{name};
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        fs::path folder = exe.parent_path();
        for (int up = 0; up < 4 && !folder.empty(); ++up) {
            if (!fs::exists(folder, ec)) break;
            candidates.push_back(folder / name);
            const fs::path parent = folder.parent_path();
            // The root is its own parent; without this stop it would be added again.
            if (parent == folder) break;
            folder = parent;
        }
    }
    for (const fs::path& candidate : candidates)
        if (fs::exists(candidate, ec)) return candidate;
    return std::nullopt;
}

void EditorApp::open_file_dialog() {
    if (!services.dialogs) return;
    const auto chosen = services.dialogs->open_file("Projekt \u00f6ffnen", open_filters(), dialog_start_dir(*this).string());
    if (chosen) load_file(*chosen);
}

// A failed load returns before any member is touched, so the open project stays as it was.
void EditorApp::load_file(const fs::path& path) {
    auto loaded = load_skeleton_file(path);
    if (!loaded) {
        status = "Fehler beim Laden: " + loaded.error().display();
        return;
    }
    LoadedProject& project = *loaded;
    // Worked out while project still owns its atlas, which is moved away below.
    const std::vector<fs::path> pages =
        project.atlas ? atlas_page_paths_in(project.project_dir, *project.atlas) : std::vector<fs::path>{};

    document = std::move(project.document);
    // Marks results stamped with the old generation, such as the problem list of run_checks, as
    // outdated.
    ++generation;
    atlas = std::move(project.atlas);
    project_dir = project.project_dir;
    file_path = path;
    modified = false;
    // The undo states, selection and hidden slots belong to the previous document; its indices
    // could name other things in the new one.
    undo_stack.clear();
    redo_stack.clear();
    selection = Selection{};
    hidden_slots.clear();
    collapsed_bones.clear();
    isolate = false;
    selected_animation = document.animations.empty() ? std::nullopt : std::optional<size_t>(0);
    time = 0;
    clear_pose_overrides();

    const std::vector<std::string> warnings = load_page_textures(textures, services.textures, pages);

    // A document with a default skin and others opens on the first other skin, which shows more.
    std::optional<size_t> skin;
    // With skins 0, 1 and 2 and default 0, skin 1 is chosen; with default 1 it is skin 0. Without
    // a default, or with a single skin, none is set.
    if (document.defaultSkin && document.skins.size() > 1)
        for (size_t i = 0; i < document.skins.size(); ++i)
            if (i != *document.defaultSkin) {
                skin = i;
                break;
            }
    skeleton.skin = skin;
    // The order counts: the runtime is rebuilt for the chosen skin, the pose is applied to that
    // runtime, and the view is then fitted to the pose.
    rebuild_runtime();
    apply_pose_at(time);

    fit_view_to_pose();

    if (warnings.empty()) {
        status = "Geladen: " + path.string();
    } else {
        std::string joined;
        for (const std::string& w : warnings) joined += (joined.empty() ? "" : "; ") + w;
        status = "Geladen mit Fehlern: " + joined;
    }
}

void EditorApp::save_project() {
    if (!file_path) {
        save_as_dialog();
        return;
    }
    // A copy, because save_to_path takes a reference and assigns file_path itself.
    const fs::path path = *file_path;
    // An empty result means that collecting the page copies failed and the status already says
    // why, so nothing is written.
    if (auto pages = pages_to_take_along(path)) save_to_path(path, std::move(*pages));
}

void EditorApp::save_as_dialog() {
    if (!services.dialogs) return;
    auto chosen = services.dialogs->save_file("Speichern unter", {kJsonFilter, kRwtFilter},
                                              dialog_start_dir(*this).string(), proposed_file_name(document, "json"));
    if (!chosen) return;
    fs::path path = *chosen;
    // A name with an extension is kept whatever it is; hero becomes hero.json, .hidden .hidden.json.
    if (!path_extension(path)) path += ".json";
    if (auto pages = pages_to_take_along(path)) save_to_path(path, std::move(*pages));
}

void EditorApp::save_binary_dialog() {
    if (!services.dialogs) return;
    auto chosen = services.dialogs->save_file("Als Bin\u00e4rformat speichern", {kRwtFilter},
                                              dialog_start_dir(*this).string(), proposed_file_name(document, "rwt"));
    if (!chosen) return;
    // Unlike save_as_dialog, which keeps an extension the user typed, this command puts the chosen
    // name through with_extension, so that it names a .rwt file.
    const fs::path path = with_extension(*chosen, "rwt");
    if (auto pages = pages_to_take_along(path)) save_to_path(path, std::move(*pages));
}

// Without an atlas the result is an empty set of copies, which still lets the save go on; nullopt
// is kept for failure. Has to run before save_to_path, which changes project_dir, the folder the
// pages are taken from.
std::optional<PageCopies> EditorApp::pages_to_take_along(const fs::path& path) {
    PageCopies pages;
    if (!atlas) return pages;
    auto copies = page_copies(*atlas, project_dir, path.parent_path(), pages.warnings);
    if (!copies) {
        status = "Fehler beim Speichern: " + copies.error().display();
        return std::nullopt;
    }
    pages.files = std::move(*copies);
    return pages;
}

// The app's path, folder and modified flag change only after the write has succeeded, so a failed
// save leaves the project marked as it was. Page warnings do not stop the save; they are appended
// to the success message.
void EditorApp::save_to_path(const fs::path& path, PageCopies pages) {
    auto saved = save_skeleton_file(path, document, atlas ? &*atlas : nullptr, std::move(pages.files));
    if (!saved) {
        status = "Fehler beim Speichern: " + saved.error().display();
        return;
    }
    // The real path: a .skel target is written as .json beside it.
    file_path = *saved;
    // Page names are resolved against project_dir, so it has to follow the file to the folder the
    // page copies were planned for.
    project_dir = saved->parent_path();
    modified = false;
    status = "Gespeichert: " + saved->string();
    for (const std::string& warning : pages.warnings) status += "; " + warning;
}

}  // namespace rw
