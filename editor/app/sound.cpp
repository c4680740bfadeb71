/*
 * Finds, decodes and starts the sound of a fired event. play opens the output when first needed,
 * looks for the file in up to three places, and gets its samples through decoded, which keeps
 * recent sounds in a cache limited by total sample count. Each failure ends the call with a
 * message in last_error, and a started sound clears it.
 */
#include "editor/app/sound.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace rw {

namespace fs = std::filesystem;

// Enough for every sound of any real document; a document naming many long files must not keep
// them all in memory.
constexpr uint64_t kMaxCachedSamples = uint64_t(64) << 20;  // 256 MiB of floats

Result<std::shared_ptr<const DecodedSound>> AudioEventPlayer::decoded(const std::string& path) {
    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    const uintmax_t size = ec ? 0 : fs::file_size(path, ec);
    // Serves as the cache's clock: a higher number means a more recent use.
    ++uses_;
    if (auto it = cache_.find(path); it != cache_.end()) {
        // A hit needs the same modification time and size, so a file saved again under its old
        // name is decoded anew.
        if (!ec && it->second.modified == modified && it->second.size == size) {
            it->second.last_used = uses_;
            return it->second.sound;
        }
        cached_samples_ -= it->second.sound->samples.size();  // changed since: decode it again
        cache_.erase(it);
    }
    auto sound = service_->decode_file(path);
    // Without a readable time and size a later change could not be noticed, so such a sound is
    // returned but not cached.
    if (!sound || !*sound || ec) return sound;
    const uint64_t samples = (*sound)->samples.size();
    // Must come before the loop: a sound above the whole limit would empty the cache and still not
    // fit.
    if (samples > kMaxCachedSamples) return sound;
    while (cached_samples_ + samples > kMaxCachedSamples) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
            return a.second.last_used < b.second.last_used;
        });
        cached_samples_ -= oldest->second.sound->samples.size();
        cache_.erase(oldest);
    }
    // No entry for this path can exist here, as a stale one was erased above, so adding the
    // samples counts them once.
    cache_[path] = CachedSound{modified, size, *sound, uses_};
    cached_samples_ += samples;
    return sound;
}

void AudioEventPlayer::play(const fs::path& base_dir, const std::optional<std::string>& sound_folder,
                            const std::string& sound_file, float volume, float /*balance: sounds keep their own layout*/) {
    if (!enabled) return;
    if (!mixer) {
        if (!service_) {
            last_error = "Kein Audio-Ausgang: no audio output in this build";
            return;
        }
        // A failed opening leaves mixer null, so the next sound tries again.
        auto opened = service_->open_output();
        if (!opened) {
            last_error = "Kein Audio-Ausgang: " + opened.error();
            return;
        }
        mixer = std::move(*opened);
    }

    // For base "p", folder "snd" and file "a.wav" the order is p/snd/a.wav, p/a.wav, then a.wav
    // from the working directory. The first that exists wins.
    std::vector<fs::path> candidates;
    if (sound_folder) candidates.push_back(base_dir / *sound_folder / sound_file);
    candidates.push_back(base_dir / sound_file);
    candidates.push_back(fs::path(sound_file));
    std::optional<std::string> found;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            found = candidate.string();
            break;
        }
    }
    if (!found) {
        last_error = "Audio nicht gefunden: " + sound_file;
        return;
    }

    auto sound = decoded(*found);
    if (!sound) {
        last_error = *found + ": " + sound.error();
        return;
    }
    // NaN and negatives play silently; above 2 is limited to 2.
    const float gain = volume > 0 ? std::min(volume, 2.0f) : 0.0f;
    if (auto started = mixer->play(*sound, gain); !started) {
        last_error = "Audio: " + started.error();
        return;
    }
    last_error.reset();
}

}  // namespace rw
