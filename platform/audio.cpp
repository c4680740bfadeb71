/*
 * Decodes sound files to float samples and plays them through an SDL device whose callback mixes
 * the running voices. A sound goes from decode_file to play, which queues it; the next callback
 * moves it into the mixer, and once it has ended it returns through the retired list to be freed
 * by a later play. The GUI and audio threads meet only in AudioOutputState, under its lock, while
 * the mixing itself runs unlocked.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

namespace rw {

// Both lists get their full capacity here, so starting and retiring voices in the callback needs
// no allocation.
VoiceMixer::VoiceMixer(size_t max_voices) : capacity_(max_voices) {
    voices_.reserve(max_voices);
    retired_.reserve(max_voices);
}

// A zero rate would give a step of 0 and a voice that never ends, and zero channels would divide
// by zero in mix, so both are refused. The step is in source frames per output frame: a sound at
// half the output rate advances by 0.5.
bool VoiceMixer::start(std::shared_ptr<const DecodedSound> sound, float gain) {
    if (voices_.size() >= capacity_ || !sound || sound->rate == 0 || sound->channels == 0) return false;
    const double step = double(sound->rate) / double(kAudioOutputRate);
    voices_.push_back(Voice{std::move(sound), gain, 0.0, step});
    return true;
}

// Resamples by linear interpolation between neighbouring source frames. With a step of 0.5, a
// two-frame sound is read at 0, 0.5, 1 and 1.5, giving four output frames, and is finished at
// position 2.
void VoiceMixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const size_t frames = out.size() / kAudioOutputChannels;
    for (size_t v = 0; v < voices_.size();) {
        Voice& voice = voices_[v];
        const DecodedSound& sound = *voice.sound;
        const size_t channels = sound.channels;
        const uint64_t length = sound.samples.size() / channels;
        const float* data = sound.samples.data();
        for (size_t f = 0; f < frames; ++f) {
            const uint64_t i = uint64_t(voice.position);
            if (i >= length) break;
            // The last frame has no successor and is blended with itself, which avoids reading
            // past the samples.
            const uint64_t j = i + 1 < length ? i + 1 : i;
            const float t = float(voice.position - double(i));
            const float* a = data + i * channels;
            const float* b = data + j * channels;
            const float left = a[0] + (b[0] - a[0]) * t;
            // Mono goes to both sides; source channels after the second are not heard. The f * 2
            // indexing relies on a stereo output.
            const float right = channels > 1 ? a[1] + (b[1] - a[1]) * t : left;
            out[f * 2] += left * voice.gain;
            out[f * 2 + 1] += right * voice.gain;
            voice.position += voice.step;
        }
        // Also catches a sound without samples, which retires in its first mix. After the erase, v
        // already points at the next voice, hence no increment.
        if (uint64_t(voice.position) >= length) {
            // Within capacity by construction: a sound retires at most once per voice it had.
            retired_.push_back(std::move(voice.sound));
            voices_.erase(voices_.begin() + std::ptrdiff_t(v));
            continue;
        }
        ++v;
    }
    // Clamped only after all voices are summed: 0.8 + 0.8 - 0.8 stays 0.8, while clamping after
    // each voice would give 0.2.
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

void VoiceMixer::take_retired(std::vector<std::shared_ptr<const DecodedSound>>& into) {
    for (auto& sound : retired_) into.push_back(std::move(sound));
    retired_.clear();
}

// Appends without clearing, so the caller empties the list first. The entries are plain values and
// do not keep the sound alive.
void VoiceMixer::describe(std::vector<VoiceInfo>& into) const {
    for (const Voice& voice : voices_) {
        const DecodedSound& sound = *voice.sound;
        into.push_back(VoiceInfo{voice.gain, sound.rate, sound.channels, sound.samples.size() / sound.channels,
                                 voice.position});
    }
}

// Shared by the GUI thread and the audio callback; every field but `mixer` is guarded by `lock`, and
// every vector is reserved up front so that the callback never allocates.
struct AudioOutputState {
    explicit AudioOutputState(size_t max_voices) : max_voices(max_voices), mixer(max_voices) {
        pending.reserve(max_voices);
        retired.reserve(max_voices);
        playing.reserve(max_voices);
    }
    struct Pending {
        std::shared_ptr<const DecodedSound> sound;
        float gain;
    };
    const size_t max_voices;
    mutable std::mutex lock;
    std::vector<Pending> pending;                                  // handed over, not yet mixed
    std::vector<std::shared_ptr<const DecodedSound>> retired;      // ended, to be freed by the GUI
    std::vector<VoiceInfo> playing;                                // what the mixer holds
    VoiceMixer mixer;                                              // the audio thread's alone
};

namespace {

// The lock is taken twice, briefly, so that play does not have to wait for a whole mix. The first
// `playing` list stands while mixing, so voices just taken from `pending` still count towards the
// limit.
void SDLCALL mix_callback(void* user, Uint8* stream, int len) {
    auto& state = *static_cast<AudioOutputState*>(user);
    {
        std::lock_guard guard(state.lock);
        for (auto& pending : state.pending) state.mixer.start(std::move(pending.sound), pending.gain);
        state.pending.clear();
        state.playing.clear();
        state.mixer.describe(state.playing);
    }
    // SDL gives the length in bytes: 8,192 bytes are 2,048 floats.
    state.mixer.mix(std::span<float>(reinterpret_cast<float*>(stream), size_t(len) / sizeof(float)));
    std::lock_guard guard(state.lock);
    state.playing.clear();
    state.mixer.describe(state.playing);
    state.mixer.take_retired(state.retired);
}

// Whole multiples of 1,048,576 print as MiB, so 67,108,864 becomes "64 MiB"; 1,500,000 stays
// "1500000 bytes".
std::string size_text(uint64_t bytes) {
    if (bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// libsndfile reads the descriptor we opened and checked, so the file it decodes is the one we saw.
struct FdReader {
    int fd;
    sf_count_t length;
};
sf_count_t vio_length(void* user) { return static_cast<FdReader*>(user)->length; }
sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<FdReader*>(user)->fd, off_t(offset), whence);
}
sf_count_t vio_read(void* ptr, sf_count_t count, void* user) {
    const int fd = static_cast<FdReader*>(user)->fd;
    sf_count_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until the request is filled, the
    // file ends or an error occurs; a signal's interruption is retried.
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(ptr) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}
// Only fills the callback table; files are opened with SFM_READ.
sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t vio_tell(void* user) { return ::lseek(static_cast<FdReader*>(user)->fd, 0, SEEK_CUR); }

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};
struct SndfileCloser {
    SNDFILE* file;
    ~SndfileCloser() { sf_close(file); }
};

}  // namespace

AudioOutput::AudioOutput(uint32_t device, std::shared_ptr<AudioOutputState> state)
    : device_(device), state_(std::move(state)) {}

AudioOutput::~AudioOutput() {
    // The callback uses a raw pointer to the state, so the device must be closed before state_ is
    // released, which happens after this body.
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Success means queued: the sound is first heard in the next callback.
Status AudioOutput::play(std::shared_ptr<const DecodedSound> sound, float volume) {
    if (!sound || sound->rate == 0 || sound->channels == 0) return Status::failure("the sound has no format");
    AudioOutputState& state = *state_;
    // Ended sounds are freed here, after the lock, rather than on the audio thread.
    std::vector<std::shared_ptr<const DecodedSound>> ended;
    ended.reserve(state.max_voices);
    // Declared after `ended`, so the lock is released before the old sounds are destroyed.
    std::lock_guard guard(state.lock);
    std::move(state.retired.begin(), state.retired.end(), std::back_inserter(ended));
    state.retired.clear();
    // Queued sounds count as well; with a limit of 32, 30 playing and 2 pending refuse the next
    // one.
    if (state.pending.size() + state.playing.size() >= state.max_voices)
        return Status::failure("too many sounds at once (" + std::to_string(state.max_voices) + ")");
    state.pending.push_back({std::move(sound), volume});
    return {};
}

Result<std::unique_ptr<AudioOutput>> SdlAudio::open_output() {
    using R = Result<std::unique_ptr<AudioOutput>>;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return R::failure(SDL_GetError());
    auto state = std::make_shared<AudioOutputState>(limits_.max_voices);
    SDL_AudioSpec want{};
    want.freq = int(kAudioOutputRate);
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(kAudioOutputChannels);
    want.samples = 1024;
    want.callback = mix_callback;
    want.userdata = state.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts our format to the device's.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::string error = SDL_GetError();
        // Balances the SDL_InitSubSystem above; after a successful open, the AudioOutput
        // destructor does this.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return R::failure(error.empty() ? "the device cannot be opened" : error);
    }
    // Kept as a weak reference, so live_voices can reach the state without prolonging its life.
    output_ = state;
    auto output = std::make_unique<AudioOutput>(device, std::move(state));
    // SDL opens devices paused; callbacks begin only here, when the state has its owner.
    SDL_PauseAudioDevice(device, 0);
    return output;
}

Result<std::shared_ptr<const DecodedSound>> SdlAudio::decode_file(const std::string& path) const {
    using R = Result<std::shared_ptr<const DecodedSound>>;
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return R::failure(std::strerror(errno));
    FdCloser close_fd{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return R::failure(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return R::failure("not a regular file");
    if (uint64_t(st.st_size) > limits_.max_file_bytes)
        return R::failure("file larger than " + size_text(limits_.max_file_bytes));

    FdReader reader{fd, sf_count_t(st.st_size)};
    SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!file) return R::failure(sf_strerror(nullptr));
    // Destroyed before `reader` and `close_fd`, so the descriptor is still open while libsndfile
    // closes.
    SndfileCloser close_file{file};
    if (info.channels <= 0 || info.samplerate <= 0) return R::failure("the sound has no channels or no sample rate");
    if (info.samplerate > 1'000'000) return R::failure("unsupported sample rate " + std::to_string(info.samplerate));

    auto sound = std::make_shared<DecodedSound>();
    sound->rate = uint32_t(info.samplerate);
    sound->channels = uint32_t(info.channels);
    const uint64_t channels = sound->channels;
    // The header's frame count is only a hint for the reservation. Dividing the limit avoids an
    // overflowing product: a limit of 1,000 samples allows 500 stereo frames.
    if (info.frames > 0 && uint64_t(info.frames) <= limits_.max_samples / channels)
        sound->samples.reserve(size_t(uint64_t(info.frames) * channels));
    // Decoded through a buffer of 8,192 bytes, so that the cap holds before memory is taken.
    const uint64_t chunk_frames = std::max<uint64_t>(1, 2048 / channels);
    // Whole frames only: stereo gives 1,024 frames, six channels give 341 frames or 2,046 samples.
    std::vector<float> chunk(size_t(chunk_frames * channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), sf_count_t(chunk_frames));
        if (got <= 0) break;
        const uint64_t samples = uint64_t(got) * channels;
        if (sound->samples.size() + samples > limits_.max_samples)
            return R::failure("sound longer than " + std::to_string(limits_.max_samples) + " samples");
        sound->samples.insert(sound->samples.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(samples));
    }
    // A read of 0 frames can mean the end or a failure, so the error state decides whether the
    // samples are kept.
    if (sf_error(file) != SF_ERR_NO_ERROR) return R::failure(sf_strerror(file));
    // A float file may hold anything; the mixer must only ever see numbers.
    for (float& sample : sound->samples)
        if (!std::isfinite(sample)) sample = 0.0f;
    return std::shared_ptr<const DecodedSound>(std::move(sound));
}

std::vector<VoiceInfo> SdlAudio::live_voices() const {
    std::vector<VoiceInfo> voices;
    // The temporary shared pointer keeps the state alive while it is read, even if the output is
    // closed meanwhile; with no output the list is empty.
    const std::shared_ptr<AudioOutputState> state = output_.lock();
    if (!state) return voices;
    std::lock_guard guard(state->lock);
    voices = state->playing;
    for (const auto& pending : state->pending)  // the newest, in the order they were started
        voices.push_back(VoiceInfo{pending.gain, pending.sound->rate, pending.sound->channels,
                                   pending.sound->samples.size() / pending.sound->channels, 0.0});
    return voices;
}

}  // namespace rw
