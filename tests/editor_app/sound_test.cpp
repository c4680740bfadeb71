/*
 * Drives the player for event sounds with real WAV files on disk and checks which voices start,
 * which error text is left and how often the output is opened or a file decoded. In the fixture a
 * play goes from the player through a counting wrapper to the SDL service, and the tests read the
 * result back from the list of live voices. Files lie in a temporary folder, and the working
 * directory is moved there because the lookup also searches it. Tests that need a tighter limit or
 * a failing output build their own service and player. The last test starts from an animation's
 * event and runs through the whole app.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "editor/app/sound.h"
#include "editor/app/state.h"
#include "editor/host/host_services.h"
#include "tests/platform/test_env.h"

namespace rw {
namespace {

namespace fs = std::filesystem;

// A mono tone long enough to be still playing whenever the test looks at the output.
void write_wav(const fs::path& path, int rate, double seconds = 20) {
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // At the default 20 seconds and 8000 Hz this is 160000 samples. Tests count live voices, so a
    // shorter tone could end and drop out before the check.
    std::vector<float> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * float(i));
    // The call counts frames, not samples; the two are equal only because the file has one
    // channel.
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

// Passes everything on to the real service and counts what the player asks of it.
struct CountingAudio : AudioService {
    explicit CountingAudio(AudioService& real) : real(real) {}
    Result<std::unique_ptr<AudioMixer>> open_output() override {
        ++opens;
        return real.open_output();
    }
    Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string& path) override {
        ++decodes;
        return real.decode_file(path);
    }
    AudioService& real;
    int opens = 0, decodes = 0;
};

// The members are declared in the order they depend on each other. They are destroyed in reverse,
// so the player goes before the wrapper and the wrapper before the service it refers to.
struct SoundTest : ::testing::Test {
    fs::path dir, project, old_cwd;
    SdlAudioService audio;
    CountingAudio counting{audio};
    AudioEventPlayer player{&counting};

    void SetUp() override {
        // Must come before the first play, since that is when the output is opened.
        test::use_dummy_audio();
        // The process id keeps test processes that run side by side out of each other's files; the
        // removal below clears what an earlier run with the same id left behind.
        dir = fs::temp_directory_path() / ("rw_sound_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        project = dir / "project";
        fs::create_directories(project);
        fs::create_directories(dir / "cwd");
        old_cwd = fs::current_path();
        fs::current_path(dir / "cwd");
    }
    void TearDown() override {
        // The working directory belongs to the whole process. It is put back before the folder is
        // deleted, or later tests would start in a folder that no longer exists.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
    // The rate of the sound started last; 0, which no written file has, while nothing plays.
    uint32_t newest_rate() const {
        const auto voices = audio.live_voices();
        return voices.empty() ? 0 : voices.back().rate;
    }
    void play(const std::string& file, float volume = 1, float balance = 0,
              const std::optional<std::string>& folder = std::nullopt) {
        player.play(project, folder, file, volume, balance);
    }
};

TEST_F(SoundTest, APlayedSoundStartsItsVoiceAtTheClampedVolume) {
    write_wav(project / "hit.wav", 8000);
    struct Case {
        float volume, balance, gain;
    };
    const Case cases[] = {
        {0.5f, 0, 0.5f},
        {3, -1, 2},  // limited to 2; the balance is taken and not applied
        {2, 1, 2},
        {0, 0.5f, 0},
        {-1, 0, 0},  // silent, without a message
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    // Set beforehand to show that a successful play clears an older message.
    player.last_error = "an earlier failure";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        play("hit.wav", cases[i].volume, cases[i].balance);
        EXPECT_EQ(player.last_error, std::nullopt);
        const auto voices = audio.live_voices();
        // The earlier tones are still running, so voices add up: the sixth play finds six. A play
        // at volume 0 counts too, as it starts a silent voice instead of being skipped.
        ASSERT_EQ(voices.size(), i + 1);
        EXPECT_EQ(voices.back().gain, cases[i].gain);
        EXPECT_EQ(voices.back().channels, 1u);
        EXPECT_EQ(voices.back().rate, 8000u);
    }
    EXPECT_EQ(counting.opens, 1);
    EXPECT_EQ(counting.decodes, 1);  // one decoded sound for every play of the same file
}

// While the player is off it neither opens the output nor looks at the file: even the missing one
// leaves the old message in place. The first play after switching on opens the output as usual.
TEST_F(SoundTest, SwitchedOffNothingIsOpenedOrReported) {
    write_wav(project / "hit.wav", 8000);
    player.enabled = false;
    player.last_error = "kept";
    play("hit.wav");
    play("missing.wav");
    EXPECT_EQ(player.last_error, "kept");
    EXPECT_EQ(player.mixer, nullptr);
    EXPECT_EQ(counting.opens + counting.decodes, 0);
    player.enabled = true;
    play("hit.wav");
    EXPECT_EQ(player.last_error, std::nullopt);
    EXPECT_EQ(audio.live_voices().size(), 1u);
}

TEST_F(SoundTest, LooksInTheSoundFolderThenTheProjectThenTheWorkingFolder) {
    // Told apart by their sample rates.
    write_wav(project / "sfx/steps/left.wav", 8000);
    write_wav(project / "steps/left.wav", 11025);
    write_wav(dir / "cwd/steps/left.wav", 16000);
    // Each round deletes the copy it has just heard, so the next play of the same name has to fall
    // through to the next folder: 8000 from sfx, then 11025 from the project, then 16000 from the
    // working folder.
    for (uint32_t rate : {8000u, 11025u, 16000u}) {
        SCOPED_TRACE(rate);
        play("steps/left.wav", 1, 0, "sfx");
        EXPECT_EQ(player.last_error, std::nullopt);
        const auto voices = audio.live_voices();
        ASSERT_FALSE(voices.empty());
        EXPECT_EQ(voices.back().rate, rate);
        if (rate == 8000u) fs::remove(project / "sfx/steps/left.wav");
        if (rate == 11025u) fs::remove(project / "steps/left.wav");
    }
    // Without a sound folder the project comes first; an absolute name stands for itself.
    write_wav(project / "steps/left.wav", 11025);
    play("steps/left.wav");
    EXPECT_EQ(newest_rate(), 11025u);
    // The project still holds its own copy at 11025 Hz, so hearing 16000 shows that the absolute
    // path was taken as it is.
    play((dir / "cwd/steps/left.wav").string(), 1, 0, "sfx");
    EXPECT_EQ(newest_rate(), 16000u);

    // Counted before the failing play, which must not add a voice.
    const size_t voices = audio.live_voices().size();
    play("steps/right.wav", 1, 0, "sfx");
    EXPECT_EQ(player.last_error, "Audio nicht gefunden: steps/right.wav");
    EXPECT_EQ(audio.live_voices().size(), voices);
}

TEST_F(SoundTest, AFileThatCannotBeDecodedGivesItsPathAndTheReason) {
    fs::create_directories(project / "folder.wav");
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0600), 0);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is played.
    std::ofstream(project / "notes.wav") << "these are words, not sound\n";
    struct Case {
        const char* file;
        std::string error;
    };
    const Case cases[] = {
        {"folder.wav", "not a regular file"},
        {"pipe.wav", "not a regular file"},  // refused at once, never waiting for a writer
        {"notes.wav", "Format not recognised."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        play(c.file);
        // The message starts with the full path that was found, whereas a failed lookup names the
        // file only as the event gave it.
        EXPECT_EQ(player.last_error, (project / c.file).string() + ": " + c.error);
    }
    EXPECT_TRUE(audio.live_voices().empty());
    // Failures are not remembered: a mended file plays.
    fs::remove(project / "notes.wav");
    write_wav(project / "notes.wav", 8000);
    play("notes.wav");
    EXPECT_EQ(player.last_error, std::nullopt);
    EXPECT_EQ(audio.live_voices().size(), 1u);
}

TEST_F(SoundTest, AFileAboveTheSizeCapIsRefused) {
    write_wav(project / "long.wav", 8000, 1);  // 16 KB
    // The fixture's output is never opened here: the dummy driver has a single device.
    SdlAudioService small({.max_file_bytes = 4096});
    AudioEventPlayer small_player(&small);
    small_player.play(project, std::nullopt, "long.wav", 1, 0);
    // One second at 8000 Hz is 8000 samples of two bytes, so 16000 bytes stand against a limit of
    // 4096.
    EXPECT_EQ(small_player.last_error, (project / "long.wav").string() + ": file larger than 4096 bytes");
    EXPECT_TRUE(small.live_voices().empty());
}

TEST_F(SoundTest, AChangedFileIsDecodedAgain) {
    write_wav(project / "a.wav", 8000);
    write_wav(project / "b.wav", 8000);
    // The two files take turns on purpose. A player that kept only the latest sound would decode
    // six times here; two decodes show that both are kept.
    for (int i = 0; i < 3; ++i) {
        play("a.wav");
        play("b.wav");
    }
    EXPECT_EQ(counting.decodes, 2);
    // Overwrites the file under the same name. The new one also differs in length, with 220500
    // samples instead of 160000, so the change does not show in the file time alone.
    write_wav(project / "a.wav", 11025);
    play("a.wav");
    EXPECT_EQ(counting.decodes, 3);
    EXPECT_EQ(newest_rate(), 11025u);
    play("a.wav");
    EXPECT_EQ(counting.decodes, 3);
}

TEST_F(SoundTest, AFullOutputGivesTheChannelMessage) {
    write_wav(project / "hit.wav", 8000);
    // The fixture's output is never opened here: the dummy driver has a single device.
    SdlAudioService one({.max_voices = 1});
    AudioEventPlayer single(&one);
    single.play(project, std::nullopt, "hit.wav", 1, 0);
    EXPECT_EQ(single.last_error, std::nullopt);
    // The first tone still holds the only voice, so this play is refused; the number in the
    // message is the configured limit.
    single.play(project, std::nullopt, "hit.wav", 1, 0);
    EXPECT_EQ(single.last_error, "Audio: too many sounds at once (1)");
    EXPECT_EQ(one.live_voices().size(), 1u);
}

// An output that fails as often as it is told to.
struct FlakyOutput : AudioService {
    // The player owns the mixer it is given, so plays are counted in the service through a
    // reference. The service therefore has to outlive the player.
    struct Mixer : AudioMixer {
        explicit Mixer(int& played) : played(played) {}
        Status play(std::shared_ptr<const DecodedSound>, float) override {
            ++played;
            return {};
        }
        int& played;
    };
    Result<std::unique_ptr<AudioMixer>> open_output() override {
        ++opens;
        // The counter drops on every call, also past zero. Starting from 2, the tests see 2 and 1
        // and fail, then see 0 and succeed, as does every later call.
        if (failures-- > 0) return Result<std::unique_ptr<AudioMixer>>::failure("no device here");
        return std::unique_ptr<AudioMixer>(std::make_unique<Mixer>(played));
    }
    // Ignores the path and returns a single sample, so nothing here depends on what the file
    // holds.
    Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string&) override {
        return std::make_shared<const DecodedSound>(DecodedSound{8000, 1, {0.5f}});
    }
    int failures = 2, opens = 0, played = 0;
};

TEST_F(SoundTest, WithoutAnOutputEveryCallTriesAgain) {
    write_wav(project / "hit.wav", 8000, 0.1);
    FlakyOutput flaky;
    AudioEventPlayer flaky_player(&flaky);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        flaky_player.play(project, std::nullopt, "hit.wav", 1, 0);
        EXPECT_EQ(flaky_player.last_error, "Kein Audio-Ausgang: no device here");
        EXPECT_EQ(flaky.opens, attempt);
        // No mixer is kept after a failure, which is what makes the next play try to open the
        // output again.
        EXPECT_EQ(flaky_player.mixer, nullptr);
    }
    flaky_player.play(project, std::nullopt, "hit.wav", 1, 0);
    flaky_player.play(project, std::nullopt, "hit.wav", 1, 0);
    EXPECT_EQ(flaky_player.last_error, std::nullopt);
    EXPECT_EQ(flaky.opens, 3);  // once open, the output stays
    EXPECT_EQ(flaky.played, 2);

    AudioEventPlayer no_service;
    no_service.play(project, std::nullopt, "hit.wav", 1, 0);
    ASSERT_TRUE(no_service.last_error);
    // Only the start of the message is compared; the reason that follows it is left open.
    EXPECT_EQ(no_service.last_error->rfind("Kein Audio-Ausgang: ", 0), 0u);
}

TEST_F(SoundTest, ALoopingAnimationPlaysItsEventSoundEachTimeFromOneDecode) {
    write_wav(project / "sfx/step.wav", 8000);
    EditorApp app(AppServices{.audio = &counting});
    app.project_dir = project;
    app.document.audio = "sfx";
    app.document.events.resize(2);
    app.document.events[0].name = "step";
    app.document.events[0].audio = "step.wav";
    app.document.events[1].name = "mark";
    // A half-second loop: the step at 0.1 s with volume 3 and a balance, a mark without a sound.
    EventTimeline events;
    Event step, mark;
    step.name = "step";
    step.time = 0.1f;
    step.volume = 3;
    step.balance = -0.5f;
    mark.name = "mark";
    mark.data = 1;
    mark.time = 0.3f;
    // Both lists run in parallel and in rising time: entry 0 is the step at 0.1 s, entry 1 the
    // mark at 0.3 s.
    events.times = {step.time, mark.time};
    events.events = {step, mark};
    auto walk = std::make_shared<Animation>("walk", std::vector<Timeline>{Timeline{std::move(events)}}, 0.5f);
    walk->rebuild_property_ids();
    app.document.animations.push_back(walk);
    app.selected_animation = 0;
    app.looping = true;
    // The document was filled in directly above, so the app has to be told of the change before
    // playback starts.
    app.mark_document_edited();
    app.toggle_play();
    for (int frame = 0; frame < 20; ++frame) app.tick(0.1f);  // four rounds

    // The greeting is still there, so neither the sounds nor the mark without one put a message in
    // the status line.
    EXPECT_EQ(app.status, "Willkommen bei Rigwright");
    const auto voices = audio.live_voices();
    // Twenty ticks of 0.1 s make 2 s, or four rounds of the 0.5 s loop, with one step in each. The
    // 20 s tones overlap, so all four are still live.
    ASSERT_EQ(voices.size(), 4u);
    for (const VoiceInfo& voice : voices) {
        // The volume of 3 on the key is limited to 2.
        EXPECT_EQ(voice.gain, 2.0f);
        EXPECT_EQ(voice.channels, 1u);  // the balance leaves the sound's own layout
    }
    EXPECT_EQ(counting.opens, 1);
    EXPECT_EQ(counting.decodes, 1);
}

}  // namespace
}  // namespace rw
