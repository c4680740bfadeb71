#include "editor/app/actions/skin_atlases.h"

#include <string>
#include <system_error>

#include "editor/app/files.h"
#include "pipeline/skin_atlas.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kMaxPageSize = 2048, kPadding = 2;
}

fs::path skin_atlas_images_folder(const EditorApp& app) {
    if (!app.document.images) return app.project_dir / "images";
    const fs::path images(*app.document.images);
    return images.is_relative() ? app.project_dir / images : images;
}

void export_skin_atlases_dialog(EditorApp& app) {
    if (!app.services.dialogs) return;
    const auto chosen =
        app.services.dialogs->pick_folder("Zielordner f\u00fcr die Skin-Atlanten", dialog_start_dir(app).string());
    if (chosen) export_skin_atlases(app, *chosen);
}

void export_skin_atlases(EditorApp& app, const fs::path& target) {
    const fs::path images = skin_atlas_images_folder(app);
    std::error_code ec;
    // Named by the folder the user would fix; the packer would only name its temporary folder.
    if (!fs::is_directory(images, ec)) {
        app.status = "Atlas pro Skin fehlgeschlagen: Bilderordner fehlt: " + images.string();
        return;
    }
    // The target is made only after the checks, and taken back when the packing fails.
    CreatedFolders made;
    if (auto created = made.create(target); !created) {
        app.status = "Atlas pro Skin fehlgeschlagen: " + created.error();
        return;
    }
    const auto count = pack_skin_atlases(app.document, images, target, kMaxPageSize, kPadding);
    if (!count) {
        app.status = "Atlas pro Skin fehlgeschlagen: " + count.error();
        return;
    }
    made.keep();
    app.status = std::to_string(*count) + " Skin-Atlanten nach " + target.string() + " gepackt";
}

}  // namespace rw
