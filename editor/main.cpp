// The program: the window host, the editor state and the editor's frame.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "editor/app/state.h"
#include "editor/host/host_services.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"
#include "platform/file_dialogs.h"
#include "platform/window_host.h"

int main(int argc, char** argv) {
    using namespace rw;
    set_process_locale();
    // The first argument is a file to open; any further ones are ignored.
    std::optional<std::string> file;
    if (argc > 1) file = argv[1];

    WindowOptions options;
    options.title = "Rigwright";
    options.width = 1500;
    options.height = 920;
    options.ui_scale = kUiScale;
    options.icon = load_window_icon();

    std::unique_ptr<GlTextureService> textures;
    GtkDialogService dialogs;
    SdlUrlService urls;
    SdlAudioService audio;  // outlives the app, whose event sounds play through it
    std::optional<EditorApp> app;

    WindowHooks hooks;
    hooks.create = [&] {
        textures = std::make_unique<GlTextureService>();
        setup_fonts(window_pixels_per_point());
        AppServices services;
        services.textures = textures.get();
        services.dialogs = &dialogs;
        services.urls = &urls;
        services.audio = &audio;
        app.emplace(create_app(services, file));
    };
    hooks.frame = [&](const HostFrame& input) {
        // Textures dropped during the previous frame are free now: that frame is on screen.
        textures->collect();
        UiFrame ui;
        ui.keys = input.keys;
        ui.close_requested = input.close_requested;
        editor_update(*app, ui);
        HostReply reply;
        reply.repaint = ui.repaint;
        reply.quit = ui.quit;
        reply.ui_scale = ui.ui_scale;
        reply.after_frame = std::move(ui.after_frame);
        return reply;
    };
    hooks.rebuild_fonts = [](float pixels_per_point) { setup_fonts(pixels_per_point); };
    hooks.destroy = [&] {
        app.reset();
        if (textures) textures->collect();
    };

    if (Status started = run_window_host(options, hooks); !started) {
        std::fprintf(stderr, "rigwright: %s\n", started.error().c_str());
        return 1;
    }
    return 0;
}
