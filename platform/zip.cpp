/*
 * Packs named byte spans into a ZIP archive in memory, and reads such an archive back into one
 * record per entry, both through libzip. Writing checks the names first, adds the entries to an
 * archive over a memory source, closes it, then copies the finished bytes out of that source.
 * libzip objects are freed by hand, so an early return has to release what the function holds at
 * that point.
 */
#include "platform/zip.h"

#include <zip.h>

#include <set>

namespace rw {

namespace {

std::string zip_text(zip_error_t* error) { return std::string("zip: ") + zip_error_strerror(error); }

// 1980-01-01 00:00:00, the earliest date a ZIP entry can hold.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1, kDosTime = 0;
// The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4, giving
// 0x81A40000.
constexpr uint32_t kRegularFile0644 = 0100644u << 16;

}  // namespace

Result<std::vector<uint8_t>> build_zip(std::span<const ZipInput> entries) {
    using R = Result<std::vector<uint8_t>>;
    std::set<std::string> names;
    for (const ZipInput& e : entries) {
        if (e.name.empty() || e.name.front() == '/') return R::failure("zip: not a relative entry name: \"" + e.name + "\"");
        if (!names.insert(e.name).second) return R::failure("zip: two entries named " + e.name);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        std::string text = zip_text(&error);
        zip_error_fini(&error);
        return R::failure(text);
    }
    zip_source_keep(target);  // read back after zip_close
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        std::string text = zip_text(&error);
        zip_error_fini(&error);
        // A failed open leaves the source with the caller, so both references go: the one from
        // creation and the one from zip_source_keep.
        zip_source_free(target);
        zip_source_free(target);
        return R::failure(text);
    }
    // The message comes in as a string already copied, since discarding the archive frees the text
    // zip_strerror points at. Discarding also drops the archive's own reference to the target,
    // which leaves only the kept one to free.
    auto fail_open = [&](std::string text) {
        zip_discard(archive);
        zip_source_free(target);
        zip_error_fini(&error);
        return R::failure(std::move(text));
    };
    for (const ZipInput& e : entries) {
        // The buffer is not copied: the caller's bytes stay alive until zip_close below.
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        if (!source) return fail_open(std::string("zip: ") + zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // The archive owns the source only once zip_file_add succeeds; until then it must be freed
        // here.
        if (index < 0) {
            zip_source_free(source);
            return fail_open(std::string("zip: ") + zip_strerror(archive));
        }
        const auto i = zip_uint64_t(index);
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6) != 0 ||
            zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0)
            return fail_open(std::string("zip: ") + zip_strerror(archive));
    }
    // A failed close leaves the archive open, so fail_open can still discard it; a successful one
    // frees it.
    if (zip_close(archive) != 0) return fail_open(std::string("zip: ") + zip_strerror(archive));

    std::vector<uint8_t> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0;
    if (ok) {
        bytes.resize(size_t(st.size));
        ok = zip_source_read(target, bytes.data(), bytes.size()) == zip_int64_t(bytes.size());
        zip_source_close(target);
    }
    // The error belongs to the target and has to be turned into text before the target is freed.
    std::string text = ok ? std::string() : zip_text(zip_source_error(target));
    zip_source_free(target);
    zip_error_fini(&error);
    if (!ok) return R::failure(text);
    return bytes;
}

Result<std::vector<ZipEntryInfo>> read_zip(std::span<const uint8_t> data) {
    using R = Result<std::vector<ZipEntryInfo>>;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        std::string text = zip_text(&error);
        // Only a successful open hands the source to the archive, whose zip_discard then frees it.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return R::failure(text);
    }
    zip_error_fini(&error);
    std::vector<ZipEntryInfo> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0) break;
        ZipEntryInfo info;
        info.name = st.name;
        info.compression = st.comp_method;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &info.opsys, &info.external_attributes);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            std::string text = std::string("zip: ") + zip_strerror(archive);
            zip_discard(archive);
            return R::failure(text);
        }
        info.bytes.resize(size_t(st.size));
        const zip_int64_t got = zip_fread(file, info.bytes.data(), info.bytes.size());
        zip_fclose(file);
        if (got != zip_int64_t(st.size)) {
            zip_discard(archive);
            return R::failure("zip: cannot read " + info.name);
        }
        // zip_stat gives local time; the raw DOS fields come from the mtime the entry stores.
        const time_t mtime = st.mtime;
        struct tm local {};
        localtime_r(&mtime, &local);
        // tm_year counts from 1900 and tm_mon from 0, while DOS counts years from 1980 and months
        // from 1. So 1980-01-01 gives (0 << 9) | (1 << 5) | 1 = 33, the value of kDosDate.
        info.dos_date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        // DOS seconds go in steps of two: 13:45:30 packs to 26624 + 1440 + 15 = 28079, and
        // 13:45:31 gives the same.
        info.dos_time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
        out.push_back(std::move(info));
    }
    zip_discard(archive);
    return out;
}

}  // namespace rw
