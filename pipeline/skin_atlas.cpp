#include "pipeline/skin_atlas.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "core/attachment.h"
#include "pipeline/atlas_packer.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// Source images are bounded like the images the codec accepts.
constexpr uint64_t kMaxSourceBytes = kMaxImageBytes;

// An image path from the document may name a subfolder of the images folder but never leave it.
bool stays_inside(const fs::path& relative) {
    if (relative.empty() || relative.has_root_path() || relative.has_root_name()) return false;
    for (const fs::path& part : relative)
        if (part == "..") return false;
    return true;
}

}  // namespace

void skin_image_names(std::vector<std::string>& names, const Skin& skin) {
    for (const auto& [key, attachment] : skin.attachments) {
        (void)key;
        if (!attachment) continue;
        const std::string* path = nullptr;
        if (const auto* r = std::get_if<RegionAttachment>(&attachment->value)) path = &r->path;
        else if (const auto* m = std::get_if<MeshAttachment>(&attachment->value)) path = &m->path;
        if (path && std::find(names.begin(), names.end(), *path) == names.end()) names.push_back(*path);
    }
}

Result<size_t> pack_skin_atlases(const SkeletonData& document, const fs::path& images, const fs::path& output,
                                 uint32_t max_size, uint32_t padding) {
    using R = Result<size_t>;
    const std::string base = document.name.empty() ? std::string("skeleton") : safe_file_component(document.name);
    size_t count = 0;
    std::set<std::string> used;
    // Every skin's atlas is staged and all go in place together at the end, so a failure leaves none.
    std::optional<StagedFolder> staged;
    for (size_t i = 0; i < document.skins.size(); ++i) {
        std::vector<std::string> names;
        skin_image_names(names, document.skins[i]);
        if (document.defaultSkin && *document.defaultSkin != i && *document.defaultSkin < document.skins.size())
            skin_image_names(names, document.skins[*document.defaultSkin]);
        if (names.empty()) continue;

        const fs::path temp = output / (".pack_" + std::to_string(i));
        std::error_code ec;
        // A folder left by an earlier failed run must not add its images to this pack.
        fs::remove_all(temp, ec);
        if (ec) return R::failure("cannot empty " + temp.string() + ": " + ec.message());
        fs::create_directories(temp, ec);
        if (ec) return R::failure("cannot create " + temp.string() + ": " + ec.message());
        const auto fail = [&](std::string message) {
            std::error_code ignored;
            fs::remove_all(temp, ignored);
            return R::failure(std::move(message));
        };

        size_t copied = 0;
        for (const std::string& name : names) {
            const fs::path relative = fs::path(name + ".png");
            if (!stays_inside(relative)) return fail("image path leaves the images folder: " + name);
            const fs::path source = images / relative;
            if (!fs::exists(source, ec)) continue;
            auto bytes = read_file_bytes(source.string(), kMaxSourceBytes);
            if (!bytes) return fail(bytes.error());
            // The temporary folder is flat: an image in a subfolder has nowhere to go.
            const fs::path target = temp / relative;
            if (relative.has_parent_path())
                return fail("cannot copy " + source.string() + " to " + target.string() + ": No such file or directory");
            if (auto written = write_file_atomic(target.string(), *bytes); !written) return fail(written.error());
            ++copied;
        }
        // Named by the folder the user would fix, not the temporary one.
        if (copied == 0)
            return fail("no png image of skin " + document.skins[i].name + " in " + images.string());

        // The extension is given, so a dot in the skeleton name ("hero.v2") is not taken for one.
        // Capped so that every page name ("-{n}.png" and a staging suffix added) can be written, and
        // numbered when two long names meet in the cap.
        const std::string full = cap_file_name_component(base + "-" + file_name_sanitize(document.skins[i].name));
        std::string stem = full;
        for (size_t n = 2; !used.insert(stem).second; ++n) stem = full + "_" + std::to_string(n);
        const fs::path atlas_path = output / (stem + ".atlas");
        if (!staged) {
            auto opened = StagedFolder::open(output.string());  // the output exists from here on
            if (!opened) return fail(opened.error());
            staged = std::move(*opened);
        }
        auto listed = list_png_files(temp);
        if (!listed) return fail(listed.error());
        std::sort(listed->begin(), listed->end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
        auto packed = stage_pack(pack_sources(*listed), atlas_path, max_size, padding, true, *staged);
        if (!packed) return fail(packed.error());
        fs::remove_all(temp, ec);
        ++count;
    }
    if (staged)
        if (auto committed = staged->commit(); !committed) return R::failure(committed.error());
    return count;
}

}  // namespace rw
