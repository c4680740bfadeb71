#pragma once
// The editor's outside services on top of platform/: GUI textures in OpenGL, GTK file dialogs, SDL
// sound output and the system's browser.
#include <memory>

#include "editor/app/services.h"
#include "platform/audio.h"
#include "platform/gl_textures.h"

namespace rw {

// The GuiTexture id is the OpenGL texture name. A texture is deleted by `collect` once its last
// handle is gone, so handles may be dropped on any thread and in the middle of a frame.
class GlTextureService : public TextureService {
public:
    GuiTextureHandle upload(const std::string& name, const RgbaImage& image, bool nearest) override;
    // Deletes the textures whose last handle is gone; call after a frame is rendered.
    void collect() { bin_->collect(); }

private:
    std::shared_ptr<GlTextureBin> bin_ = std::make_shared<GlTextureBin>();
};

class GtkDialogService : public DialogService {
public:
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir) override;
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir, const std::string& file_name) override;
    std::optional<std::string> pick_folder(const std::string& title, const std::string& start_dir) override;
};

// The output it opens closes its device when the last handle is dropped, which must happen before
// SDL_Quit.
class SdlAudioService final : public AudioService {
public:
    explicit SdlAudioService(AudioLimits limits = {}) : audio_(limits) {}

    Result<std::unique_ptr<AudioMixer>> open_output() override;
    Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string& path) override {
        return audio_.decode_file(path);
    }
    // The sounds of the most recently opened output that have not ended yet, oldest first.
    std::vector<VoiceInfo> live_voices() const { return audio_.live_voices(); }

private:
    SdlAudio audio_;
};

// Opens web links only; every other kind is refused.
class SdlUrlService : public UrlService {
public:
    Status open_url(const std::string& url) override;
};

}  // namespace rw
