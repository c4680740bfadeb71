/*
 * Connects the editor's service interfaces to the platform layer, mostly by passing the arguments
 * on and handing back the result. Two places add ownership: a texture handle carries a deleter
 * that gives its OpenGL name to a shared bin, and an opened sound output is wrapped in a mixer
 * that keeps it alive.
 */
#include "editor/host/host_services.h"

#include "platform/file_dialogs.h"
#include "platform/open_url.h"

namespace rw {

GuiTextureHandle GlTextureService::upload(const std::string& name, const RgbaImage& image, bool nearest) {
    const uint32_t texture = upload_gl_texture(image, nearest);
    // Zero never names a texture object in OpenGL, so it marks a failed upload.
    if (texture == 0) return nullptr;
    auto* gui = new GuiTexture{texture, image.width, image.height, name};
    // The deleter holds its own reference to the bin, so a handle that outlives the service can
    // still hand over its texture name.
    return GuiTextureHandle(gui, [bin = bin_](const GuiTexture* t) {
        bin->discard(uint32_t(t->id));
        delete t;
    });
}

std::optional<std::string> GtkDialogService::open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                       const std::string& start_dir) {
    return open_file_dialog(title, filters, start_dir);
}

std::optional<std::string> GtkDialogService::save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                       const std::string& start_dir, const std::string& file_name) {
    return save_file_dialog(title, filters, start_dir, file_name);
}

std::optional<std::string> GtkDialogService::pick_folder(const std::string& title, const std::string& start_dir) {
    return pick_folder_dialog(title, start_dir);
}

namespace {

struct SdlMixer final : AudioMixer {
    explicit SdlMixer(std::unique_ptr<AudioOutput> output) : output(std::move(output)) {}
    Status play(std::shared_ptr<const DecodedSound> sound, float volume) override {
        return output->play(std::move(sound), volume);
    }
    std::unique_ptr<AudioOutput> output;
};

}  // namespace

Result<std::unique_ptr<AudioMixer>> SdlAudioService::open_output() {
    using R = Result<std::unique_ptr<AudioMixer>>;
    auto output = audio_.open_output();
    if (!output) return R::failure(output.error());
    return std::unique_ptr<AudioMixer>(std::make_unique<SdlMixer>(std::move(*output)));
}

Status SdlUrlService::open_url(const std::string& url) { return open_web_url(url); }

}  // namespace rw
