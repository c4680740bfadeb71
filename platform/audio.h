#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace rw {

// Sound output with SDL2 and decoding with libsndfile. SDL2 has no mixer of its own: the output's
// callback mixes our voices, and the GUI thread only hands decoded sounds over through a short lock.

// A decoded sound: interleaved 32-bit float samples.
struct DecodedSound {
    uint32_t rate = 0, channels = 0;
    std::vector<float> samples;
};

// The format the mixer produces; SDL converts it when the device wants another.
inline constexpr uint32_t kAudioOutputRate = 48000;
inline constexpr uint32_t kAudioOutputChannels = 2;

struct AudioLimits {
    uint64_t max_file_bytes = uint64_t(64) << 20;
    uint64_t max_samples = uint64_t(32) << 20;  // decoded, over all channels: 128 MiB of floats
    size_t max_voices = 64;                     // sounds playing at once
};

// One playing sound as the mixer sees it.
struct VoiceInfo {
    float gain = 0;
    uint32_t rate = 0, channels = 0;
    uint64_t frames = 0;  // length of the sound, in its own frames
    double position = 0;  // frames of the sound already played
};

// Mixes voices into interleaved stereo at the output rate: linear resampling, a mono sound on both
// sides, the first two channels of anything wider. The audio thread owns one; it never allocates
// while mixing, and ended sounds wait in a list so that the GUI thread frees them.
class VoiceMixer {
public:
    explicit VoiceMixer(size_t max_voices);

    size_t size() const { return voices_.size(); }
    size_t capacity() const { return capacity_; }
    // False when every voice is taken or the sound has no format.
    bool start(std::shared_ptr<const DecodedSound> sound, float gain);
    // Overwrites `out` with the sum of all voices, clamped to [-1, 1]; a voice that reaches its end
    // stops and its sound moves to the retired list.
    void mix(std::span<float> out);
    // Appends and clears the retired sounds.
    void take_retired(std::vector<std::shared_ptr<const DecodedSound>>& into);
    void describe(std::vector<VoiceInfo>& into) const;

private:
    struct Voice {
        std::shared_ptr<const DecodedSound> sound;
        float gain = 0;
        double position = 0, step = 1;
    };
    size_t capacity_;
    std::vector<Voice> voices_;
    std::vector<std::shared_ptr<const DecodedSound>> retired_;
};

struct AudioOutputState;

// An open output device whose callback mixes the sounds handed to it. Dropping it closes the device,
// which must happen before SDL_Quit.
class AudioOutput {
public:
    AudioOutput(uint32_t device, std::shared_ptr<AudioOutputState> state);
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput();
    // Fails with the reason when the sound has no format or every voice is taken.
    Status play(std::shared_ptr<const DecodedSound> sound, float volume);

private:
    uint32_t device_;
    std::shared_ptr<AudioOutputState> state_;
};

// Sound output with SDL's default device, and decoding of sound files.
class SdlAudio {
public:
    explicit SdlAudio(AudioLimits limits = {}) : limits_(limits) {}

    // Opens the default output device; fails with the device's error text.
    Result<std::unique_ptr<AudioOutput>> open_output();
    // Opens and decodes a sound file, recognising the format by its content; fails with the error
    // text (without the path). Only regular files within the size cap are read; a FIFO or device is
    // refused without blocking.
    Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string& path) const;

    // The sounds handed to the most recently opened output that have not ended yet, oldest first
    // (for tests and meters); empty when no output is open.
    std::vector<VoiceInfo> live_voices() const;

private:
    AudioLimits limits_;
    std::weak_ptr<AudioOutputState> output_;
};

}  // namespace rw
