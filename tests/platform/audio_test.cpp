/*
 * Checks playback at three levels. The mixer is driven by hand, with mix() called on the test's
 * own thread, so samples and positions can be compared with worked-out values. Decoding is tried
 * on files the tests write into a folder of their own. The output tests let the audio thread mix
 * and poll it until the wanted state shows. Sounds are shared pointers, and their use counts show
 * when a voice has let go of one.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio.h"
#include "tests/platform/test_env.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

// Samples are interleaved, frame by frame. Nothing is checked here, so tests can also build sounds
// with a rate or channel count of zero.
std::shared_ptr<const DecodedSound> make_sound(uint32_t rate, uint32_t channels, std::vector<float> samples) {
    return std::make_shared<const DecodedSound>(DecodedSound{rate, channels, std::move(samples)});
}

// A sine of `frames` frames, a different phase per channel so that the channels can be told apart.
std::vector<float> tone(uint32_t channels, size_t frames) {
    std::vector<float> samples(channels * frames);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = 0.5f * std::sin(0.05f * float(f) + float(c));
    return samples;
}

// The test's own sound files, written by libsndfile in any format it knows.
void write_sound(const fs::path& path, int format, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Counted in frames: 8,820 stereo samples are 4,410. EXPECT rather than ASSERT, so that the
    // file is still closed after a short write.
    EXPECT_EQ(sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels))),
              sf_count_t(samples.size() / size_t(channels)));
    sf_close(file);
}

TEST(VoiceMixer, MapsChannelsAndAppliesTheGain) {
    VoiceMixer mixer(4);
    ASSERT_TRUE(mixer.start(make_sound(kAudioOutputRate, 1, {0.5f, -0.25f}), 0.5f));
    ASSERT_TRUE(mixer.start(make_sound(kAudioOutputRate, 3, {0.1f, 0.2f, 0.9f, 0.3f, 0.4f, 0.9f, 0.5f, 0.6f, 0.9f}), 1.0f));
    // Filled with 7 to show that mix() overwrites the buffer instead of adding to it. The mono
    // sound ends after two frames and the other after three, so the fourth frame must be silent.
    std::vector<float> out(2 * 4, 7.0f);
    mixer.mix(out);
    // Mono on both sides; of three channels the first two; the sounds add up.
    const std::vector<float> expected = {0.25f + 0.1f, 0.25f + 0.2f, -0.125f + 0.3f, -0.125f + 0.4f, 0.5f, 0.6f, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(mixer.size(), 0u);
}

TEST(VoiceMixer, ResamplesLinearlyAndRetiresEndedSounds) {
    VoiceMixer mixer(1);
    // At half the output rate each output frame advances half a source frame: positions 0, 0.5, 1
    // and 1.5 give 0, 0.5, 1 and 0.75, and the next call starts at 2.
    auto sound = make_sound(kAudioOutputRate / 2, 1, {0.0f, 1.0f, 0.5f});
    ASSERT_TRUE(mixer.start(sound, 1.0f));
    std::vector<float> out(2 * 4);
    mixer.mix(out);
    // Two output frames per frame of the sound: halfway values in between.
    const std::vector<float> first = {0, 0, 0.5f, 0.5f, 1, 1, 0.75f, 0.75f};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], first[i]) << i;
    ASSERT_EQ(mixer.size(), 1u);
    std::vector<VoiceInfo> info;
    mixer.describe(info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_DOUBLE_EQ(info[0].position, 2.0);
    EXPECT_EQ(info[0].frames, 3u);

    mixer.mix(out);
    // At 2.5 there is no next frame to blend with, so the last one is held; at 3 the sound has
    // ended and silence follows.
    const std::vector<float> second = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], second[i]) << i;
    EXPECT_EQ(mixer.size(), 0u);
    // The ended sound is handed back, not just dropped, and it is the same object.
    std::vector<std::shared_ptr<const DecodedSound>> retired;
    mixer.take_retired(retired);
    ASSERT_EQ(retired.size(), 1u);
    EXPECT_EQ(retired[0], sound);
}

TEST(VoiceMixer, ClampsTheSumAndRefusesBeyondItsVoices) {
    VoiceMixer mixer(2);
    // 0.8 * 2 = 1.6, which is clamped to 1, and likewise -1.6 to -1.
    ASSERT_TRUE(mixer.start(make_sound(kAudioOutputRate, 2, {0.8f, -0.8f}), 2.0f));
    EXPECT_FALSE(mixer.start(make_sound(0, 1, {0.5f}), 1.0f));
    EXPECT_FALSE(mixer.start(make_sound(kAudioOutputRate, 0, {}), 1.0f));
    EXPECT_FALSE(mixer.start(nullptr, 1.0f));
    // An empty sound is accepted and takes the second voice, so the next start fails for lack of
    // room. The refused ones before it took none.
    ASSERT_TRUE(mixer.start(make_sound(kAudioOutputRate, 1, {}), 1.0f));
    EXPECT_FALSE(mixer.start(make_sound(kAudioOutputRate, 1, {0.5f}), 1.0f));
    std::vector<float> out(2);
    mixer.mix(out);
    EXPECT_EQ(out, (std::vector<float>{1.0f, -1.0f}));
    EXPECT_EQ(mixer.size(), 0u);  // the empty sound ends at once too
}

struct AudioFiles : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id keeps test processes running side by side apart; clearing first removes
        // what an earlier run with the same id may have left.
        dir = fs::temp_directory_path() / ("rw_audio_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(AudioFiles, DecodesEachFormatByItsContent) {
    struct Case {
        const char* name;
        int format;
        bool exact;  // lossless: the samples come back
    };
    const Case cases[] = {
        {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
    };
    // A tenth of a second at 44,100 Hz, 8,820 samples in all.
    const std::vector<float> samples = tone(2, 4410);
    SdlAudio audio;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("sound.bin");  // a misleading name: only the content counts
        write_sound(file, c.format, 44100, 2, samples);
        auto sound = audio.decode_file(file);
        ASSERT_TRUE(sound) << sound.error();
        EXPECT_EQ((*sound)->rate, 44100u);
        EXPECT_EQ((*sound)->channels, 2u);
        if (c.exact) {
            ASSERT_EQ((*sound)->samples.size(), samples.size());
            // Storing 16 bits rounds the samples; 1/16384 is two steps of 1/32768.
            for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR((*sound)->samples[i], samples[i], 1.0f / 16384) << i;
        } else {
            // Lossy codecs may cut or pad the ends, so only a floor of 7,938 samples is set.
            EXPECT_GE((*sound)->samples.size(), samples.size() * 9 / 10);
        }
    }
}

TEST_F(AudioFiles, RefusesWhatIsNotASoundFileWithoutBlocking) {
    write_sound(path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(1, 1000));  // 2,044 bytes
    std::ofstream(path("notes.txt")) << "not a sound at all, just some words in a text file\n";
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directories(path("folder.wav"));
    // Sparse: the size alone must refuse it, before anything is read.
    fs::resize_file((std::ofstream(path("huge.wav")), path("huge.wav")), (uint64_t(64) << 20) + 1);

    // Each case has limits of its own, {} meaning the defaults. huge.wav is 67,108,865 bytes, one
    // over 64 MiB. long.wav is refused twice: for 2,044 bytes against 1,000, and for 1,000 samples
    // against 999.
    struct Case {
        std::string file;
        AudioLimits limits;
        std::string error;
    };
    const Case cases[] = {
        {path("missing.wav"), {}, std::strerror(ENOENT)},
        {path("folder.wav"), {}, "not a regular file"},
        {path("pipe"), {}, "not a regular file"},  // a FIFO without a writer would block a plain open
        {"/dev/zero", {}, "not a regular file"},
        {path("notes.txt"), {}, "Format not recognised."},
        {path("huge.wav"), {}, "file larger than 64 MiB"},
        {path("long.wav"), {.max_file_bytes = 1000}, "file larger than 1000 bytes"},
        {path("long.wav"), {.max_samples = 999}, "sound longer than 999 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SdlAudio audio(c.limits);
        auto sound = audio.decode_file(c.file);
        ASSERT_FALSE(sound);
        EXPECT_EQ(sound.error(), c.error);
    }
    // The limit is inclusive: exactly 1,000 samples pass.
    SdlAudio audio({.max_samples = 1000});
    EXPECT_TRUE(audio.decode_file(path("long.wav")));
}

TEST_F(AudioFiles, AFileWithoutReadPermissionIsRefused) {
    // Permission bits do not stop root from reading, so the refusal expected below would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write_sound(path("locked.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(1, 100));
    ::chmod(path("locked.wav").c_str(), 0);
    auto sound = SdlAudio().decode_file(path("locked.wav"));
    ASSERT_FALSE(sound);
    EXPECT_EQ(sound.error(), std::strerror(EACCES));
}

// Waits for the audio thread, never longer than a generous deadline.
template <class Done>
bool eventually(Done done) {
    // A steady clock is unaffected by changes of the system time. The condition is tried before
    // the deadline is looked at, so it gets at least one go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SdlAudioOutput, PlaysSeveralSoundsAtOnceUntilTheyEnd) {
    test::use_dummy_audio();
    SdlAudio audio;
    auto output = audio.open_output();
    ASSERT_TRUE(output) << output.error();
    // A minute each: still playing whenever the test looks.
    const auto long_sound = make_sound(8000, 1, tone(1, 8000 * 60));
    const auto stereo_sound = make_sound(22050, 2, tone(2, 22050 * 60));
    ASSERT_TRUE((*output)->play(long_sound, 0.75f));
    ASSERT_TRUE((*output)->play(stereo_sound, 2.0f));
    // Voices are listed in the order they were started, and a gain above 1 is kept as given.
    auto voices = audio.live_voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].gain, 0.75f);
    EXPECT_EQ(voices[0].rate, 8000u);
    EXPECT_EQ(voices[1].gain, 2.0f);
    EXPECT_EQ(voices[1].channels, 2u);
    // The output's own thread mixes them: a short one ends, the long ones move on.
    const auto short_sound = make_sound(44100, 2, tone(2, 441));
    // 441 frames at 44,100 Hz last 10 ms.
    ASSERT_TRUE((*output)->play(short_sound, 1.0f));
    // The lambda refills `voices`, so the checks below look at the very state that met the
    // condition.
    ASSERT_TRUE(eventually([&] {
        voices = audio.live_voices();
        return voices.size() == 2 && voices[0].position > 0 && voices[1].position > 0;
    }));
    EXPECT_EQ(voices[0].rate, 8000u);
    EXPECT_EQ(voices[1].rate, 22050u);
    EXPECT_EQ(long_sound.use_count(), 2);  // ours and the voice's
    // Starting another sound is what makes the ended voice let go; before this call the count may
    // still be 2.
    ASSERT_TRUE((*output)->play(long_sound, 1.0f));
    EXPECT_EQ(short_sound.use_count(), 1);  // the ended voice let go of it on this thread
    // Dropping the output ends its voices and releases their sounds, while `audio` lives on and
    // reports none.
    output->reset();
    EXPECT_TRUE(audio.live_voices().empty());
    EXPECT_EQ(long_sound.use_count(), 1);
}

TEST(SdlAudioOutput, RefusesMoreVoicesThanItMixes) {
    test::use_dummy_audio();
    SdlAudio audio({.max_voices = 2});
    auto output = audio.open_output();
    ASSERT_TRUE(output) << output.error();
    const auto sound = make_sound(8000, 1, tone(1, 8000 * 60));
    ASSERT_TRUE((*output)->play(sound, 1.0f));
    // The same sound played again takes a voice of its own.
    ASSERT_TRUE((*output)->play(sound, 1.0f));
    auto third = (*output)->play(sound, 1.0f);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "too many sounds at once (2)");
    EXPECT_FALSE((*output)->play(make_sound(0, 1, {1.0f}), 1.0f));
    EXPECT_EQ(audio.live_voices().size(), 2u);
}

TEST(SdlAudioOutput, ADeviceThatCannotOpenGivesSdlsReason) {
    test::use_dummy_audio();
    // Copied into a string because setenv() may invalidate what getenv() returned. An empty copy
    // stands for an unset variable, which is restored by unsetenv().
    const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudio audio;
    auto output = audio.open_output();
    if (driver.empty())
        ::unsetenv("SDL_AUDIODRIVER");
    else
        ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    // Checked only after the variable is restored, since a failed ASSERT leaves the test and would
    // let the false driver reach later ones.
    ASSERT_FALSE(output);
    EXPECT_FALSE(output.error().empty());
    EXPECT_TRUE(audio.live_voices().empty());
    // The next attempt, with a driver there, opens.
    EXPECT_TRUE(audio.open_output());
}

}  // namespace
}  // namespace rw
