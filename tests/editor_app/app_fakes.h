/*
 * Each service fake answers from values a test can set beforehand, and the texture, mixer and
 * dialog fakes also log their calls in public vectors to be read afterwards. A test reads played
 * sounds from the audio fake, whose log is shared with the mixers it opens. The file helpers work
 * on raw bytes, so what is written reads back unchanged.
 */
#pragma once
// Fakes of the editor's outside services, a scratch folder, and small document builders for the app tests.
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/attachment.h"
#include "core/skeleton_data.h"
#include "editor/app/services.h"
#include "tests/platform/test_env.h"

namespace rw::test {

struct FakeTextures : TextureService {
    struct Upload {
        std::string name;
        uint32_t width, height;
        bool nearest;
    };
    std::vector<Upload> uploads;
    // Counts up with each upload, so two uploads of the same name still get different ids, the
    // first being 1.
    uint64_t next_id = 1;
    GuiTextureHandle upload(const std::string& name, const RgbaImage& image, bool nearest) override {
        uploads.push_back({name, image.width, image.height, nearest});
        return std::make_shared<GuiTexture>(GuiTexture{next_id++, image.width, image.height, name});
    }
};

struct FakeMixer : AudioMixer {
    struct Play {
        std::shared_ptr<const DecodedSound> sound;
        float volume;
    };
    // Shared, because the mixer's owner may destroy it before the test looks at the log.
    std::shared_ptr<std::vector<Play>> plays = std::make_shared<std::vector<Play>>();
    Status play(std::shared_ptr<const DecodedSound> sound, float volume) override {
        plays->push_back({std::move(sound), volume});
        return {};
    }
};

struct FakeAudio : AudioService {
    std::optional<std::string> open_error;  // set: no output device
    std::shared_ptr<std::vector<FakeMixer::Play>> plays = std::make_shared<std::vector<FakeMixer::Play>>();
    int opens = 0;
    Result<std::unique_ptr<AudioMixer>> open_output() override {
        // Counted before the error check, so failed attempts are included.
        ++opens;
        if (open_error) return Result<std::unique_ptr<AudioMixer>>::failure(*open_error);
        auto mixer = std::make_unique<FakeMixer>();
        // Replaces the mixer's own list, so sounds from all mixers of this service land in one
        // log, in the order played.
        mixer->plays = plays;
        // The conversion to the base pointer is spelled out because an implicit conversion on
        // return allows only one user-defined step.
        return std::unique_ptr<AudioMixer>(std::move(mixer));
    }
    // The path is ignored, so a file that doesn't exist decodes too. Each call makes a new object,
    // and two decodes of one path differ by pointer.
    Result<std::shared_ptr<const DecodedSound>> decode_file(const std::string&) override {
        return std::shared_ptr<const DecodedSound>(std::make_shared<DecodedSound>(DecodedSound{44100, 1, {0.5f}}));
    }
};

struct FakeDialogs : DialogService {
    struct Call {
        std::string title;
        std::vector<FileFilter> filters;
        std::string start_dir, file_name;
    };
    // A queued nullopt cancels one dialog and leaves later answers in place: with {nullopt, "a"}
    // the first dialog is cancelled and the second returns "a".
    std::deque<std::optional<std::string>> answers;  // popped per dialog; empty: cancelled
    std::vector<Call> calls;
    std::optional<std::string> answer() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir) override {
        // Logged before the answer is taken, so cancelled dialogs are recorded too.
        calls.push_back({title, filters, start_dir, {}});
        return answer();
    }
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir, const std::string& file_name) override {
        calls.push_back({title, filters, start_dir, file_name});
        return answer();
    }
    std::optional<std::string> pick_folder(const std::string& title, const std::string& start_dir) override {
        calls.push_back({title, {}, start_dir, {}});
        return answer();
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rw_app_XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error code remove_all reports a failed removal without throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the function returns. An existing file is replaced, and the parent folder must
    // already exist.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A region attachment of the given size centred on its bone.
inline Attachment region(const std::string& name, float width, float height) {
    RegionAttachment r;
    r.name = r.path = name;
    r.width = width;
    r.height = height;
    // Called after the size is set, since it works on the region as it stands at that moment.
    RegionAttachment::update_region(r);
    return Attachment{std::move(r)};
}

}  // namespace rw::test
