#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/audio.h"
#include "platform/file_dialogs.h"
#include "platform/png.h"

namespace rw {

// What the editor needs of the world outside: editor/host implements these on top of platform/ (SDL,
// OpenGL and GTK), headless tests fake them. A missing service (null) means "not available".

// A texture uploaded to the GUI under a name; the GUI releases it when the last handle is dropped.
struct GuiTexture {
    uint64_t id = 0;  // what the GUI draws it by (an OpenGL texture name in the window)
    uint32_t width = 0, height = 0;
    std::string name;
};
using GuiTextureHandle = std::shared_ptr<const GuiTexture>;

struct TextureService {
    virtual ~TextureService() = default;
    // None when the GUI cannot take the image.
    virtual GuiTextureHandle upload(const std::string& name, const RgbaImage& image, bool nearest) = 0;
};

// Starts sounds on an open output; the output mixes them on its own thread.
struct AudioMixer {
    virtual ~AudioMixer() = default;
    // Fails with the reason when no channel can be had; the sound then does not play.
    virtual Status play(std::shared_ptr<const DecodedSound> sound, float volume) = 0;
};

struct AudioService {
    virtual ~AudioService() = default;
    // Opens the default output device; fails with the device's error text.
    virtual Result<std::unique_ptr<AudioMixer>> open_output() = 0;
    // Opens and decodes a sound file, recognising the format by its content; fails with the
    // error text (without the path).
    virtual Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string& path) = 0;
};

struct DialogService {
    virtual ~DialogService() = default;
    // None when the user cancels or no dialog can be shown.
    virtual std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                 const std::string& start_dir) = 0;
    virtual std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                 const std::string& start_dir, const std::string& file_name) = 0;
    virtual std::optional<std::string> pick_folder(const std::string& title, const std::string& start_dir) = 0;
};

struct UrlService {
    virtual ~UrlService() = default;
    virtual Status open_url(const std::string& url) = 0;
};

// Borrowed, never owned: the host keeps the services alive for the app's whole life.
struct AppServices {
    TextureService* textures = nullptr;
    AudioService* audio = nullptr;
    DialogService* dialogs = nullptr;
    UrlService* urls = nullptr;
};

}  // namespace rw
