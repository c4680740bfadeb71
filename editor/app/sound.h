#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "editor/app/services.h"

namespace rw {

// Plays the sounds of fired events. Failures are kept as one message for the status line; a
// failure never stops the preview.
class AudioEventPlayer {
public:
    explicit AudioEventPlayer(AudioService* service = nullptr) : service_(service) {}

    std::unique_ptr<AudioMixer> mixer;  // the open output, none until the first sound
    std::optional<std::string> last_error;
    bool enabled = true;

    void play(const std::filesystem::path& base_dir, const std::optional<std::string>& sound_folder,
              const std::string& sound_file, float volume, float balance);

private:
    struct CachedSound {
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        std::shared_ptr<const DecodedSound> sound;
        uint64_t last_used = 0;
    };
    // A looping animation fires the same sound again and again: decode each file once.
    Result<std::shared_ptr<const DecodedSound>> decoded(const std::string& path);

    AudioService* service_;
    std::map<std::string, CachedSound> cache_;
    uint64_t cached_samples_ = 0, uses_ = 0;
};

}  // namespace rw
