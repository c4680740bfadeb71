#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"

namespace rw {

EditorApp create_app(AppServices services, const std::optional<std::string>& file) {
    apply_theme();
    EditorApp app(services);
    // Loaded exactly as "Öffnen…" loads a file; a failure leaves the default document and says why.
    if (file) app.load_file(std::filesystem::path(*file));
    return app;
}

}  // namespace rw
