#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "platform/file_write.h"

namespace rw {

namespace {

// The decoder's own buffers beyond the pixels (a progressive image keeps every coefficient: 6 bytes
// per pixel for colour), so a forged header costs at most this and the pixel cap.
constexpr uint64_t kMaxDecoderBytes = uint64_t(512) << 20;

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the setjmp of
// the step that is running. Only trivially destructible objects live between those points.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail_jump(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->mgr.format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are corrupt data (a truncated file, a bad Huffman code): refused rather than shown grey.
void warn_jump(j_common_ptr cinfo, int level) {
    if (level < 0) fail_jump(cinfo);
}

// Encoders write a handful of scans (ten for a usual progressive image); each scan costs a pass
// over its blocks, so a file with many more is refused instead of decoded for seconds.
constexpr int kMaxScans = 100;

// The blocks all scans together may cover: 64 full passes over an 8192x8192 grey image, or 16 over the
// most blocks the decoder memory holds, where a usual progressive file covers each block five times.
constexpr uint64_t kMaxScanBlocks = uint64_t(1) << 26;

uint64_t scan_blocks(const jpeg_component_info* const* components, int count) {
    uint64_t blocks = 0;
    for (int i = 0; i < count; ++i)
        blocks += uint64_t(components[i]->width_in_blocks) * components[i]->height_in_blocks;
    return blocks;
}

// What the scans of a file ask of the decoder.
struct ScanWork {
    int scans = 0;
    uint64_t blocks = 0;

    void add_scan(const jpeg_component_info* const* components, int count) {
        ++scans;
        blocks += scan_blocks(components, count);
    }
    // Writes the refusal into `message` when the work is over the bounds.
    bool refused(const jpeg_decompress_struct& cinfo, char* message, size_t size) const {
        if (scans > kMaxScans) std::snprintf(message, size, "more than %d scans", kMaxScans);
        else if (blocks > kMaxScanBlocks)
            std::snprintf(message, size, "too many scans for a %ux%u image", unsigned(cinfo.image_width),
                          unsigned(cinfo.image_height));
        else return false;
        return true;
    }
};

// The same bounds as the decoder meets each scan, should the walk below have missed one.
struct ScanBudget {
    jpeg_progress_mgr mgr;  // first: the decoder's pointer to it is a pointer to this
    ScanWork work;
};

// Called while the scans are read in, at least once per scan, with the current scan's components set.
void limit_scans(j_common_ptr cinfo) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* budget = reinterpret_cast<ScanBudget*>(d->progress);
    if (d->input_scan_number <= budget->work.scans) return;
    budget->work.add_scan(d->cur_comp_info, d->comps_in_scan);
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (budget->work.refused(*d, err->message, sizeof err->message)) std::longjmp(err->jump, 1);
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Every scan of the file, found by walking its markers before any is decoded, so a hostile file is
// refused at the cost of reading its bytes once. The walk stops at the end of the image or at the
// first thing it cannot follow, which the decoder then reports.
ScanWork file_scans(const jpeg_decompress_struct& cinfo, const uint8_t* data, size_t size) {
    ScanWork work;
    size_t pos = 2;
    while (pos + 1 < size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9) break;  // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
            pos += 2;
            continue;
        }
        if (pos + 4 > size) break;
        const size_t end = pos + 2 + be16(data + pos + 2);
        if (end > size) break;
        if (marker != 0xDA) {
            pos = end;
            continue;
        }
        const jpeg_component_info* components[MAX_COMPS_IN_SCAN];
        int count = 0;
        const size_t listed = end > pos + 4 ? data[pos + 4] : 0;
        for (size_t n = 0; n < listed && n < MAX_COMPS_IN_SCAN && pos + 5 + 2 * n < end; ++n)
            for (int i = 0; i < cinfo.num_components; ++i)
                if (cinfo.comp_info[i].component_id == data[pos + 5 + 2 * n]) components[count++] = &cinfo.comp_info[i];
        work.add_scan(components, count);
        // The coded data runs to the next marker other than a restart; 0xFF 0x00 is a coded 0xFF.
        pos = end;
        for (;;) {
            const auto* ff = static_cast<const uint8_t*>(std::memchr(data + pos, 0xFF, size - pos));
            if (!ff) return work;
            pos = size_t(ff - data);
            if (pos + 1 >= size) return work;
            const uint8_t next = data[pos + 1];
            if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
            pos += next == 0xFF ? 1 : 2;
        }
    }
    return work;
}

struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegError err;
    ScanBudget progress;
    bool created = false;
};

bool read_header(JpegReader& r, const uint8_t* data, size_t size) {
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.cinfo.mem->max_memory_to_use = long(kMaxDecoderBytes);
    r.progress.mgr.progress_monitor = limit_scans;
    r.cinfo.progress = &r.progress.mgr;
    jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r.cinfo, TRUE);
    r.cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&r.cinfo);
    return true;
}

// A progressive image reads all its scans here, so a refused one never gets its pixels allocated.
bool start_decompress(JpegReader& r) {
    if (setjmp(r.err.jump)) return false;
    jpeg_start_decompress(&r.cinfo);
    return true;
}

bool read_pixels(JpegReader& r, uint8_t* out) {
    if (setjmp(r.err.jump)) return false;
    const size_t stride = size_t(r.cinfo.output_width) * 4;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        JSAMPROW row = out + size_t(r.cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&r.cinfo);
    return true;
}

// Huffman-coded data spends at least one bit on every code, so the first scan (whose header is read
// with the image's) costs at least this many bits for its blocks: two codes a block (DC and at least
// an end-of-block) in a sequential scan, one in the DC scan a progressive image must begin with. A
// file too small for that is refused before any pixel is allocated. Arithmetic coding can go below
// one bit and has the pixel cap alone.
bool plausible_size(const jpeg_decompress_struct& cinfo, size_t bytes) {
    if (cinfo.arith_code) return true;
    const uint64_t bits = scan_blocks(cinfo.cur_comp_info, cinfo.comps_in_scan) * (cinfo.progressive_mode ? 1 : 2);
    return bits <= uint64_t(bytes) * 8;
}

}  // namespace

Result<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes) {
    using R = Result<RgbaImage>;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return R::failure("jpeg: not a JPEG file");
    JpegReader r{};
    r.cinfo.err = jpeg_std_error(&r.err.mgr);
    r.err.mgr.error_exit = fail_jump;
    r.err.mgr.emit_message = warn_jump;
    struct Destroy {
        JpegReader& r;
        ~Destroy() {
            if (r.created) jpeg_destroy_decompress(&r.cinfo);
        }
    } destroy{r};
    if (!read_header(r, bytes.data(), bytes.size())) return R::failure(std::string("jpeg: ") + r.err.message);
    const uint32_t width = r.cinfo.output_width, height = r.cinfo.output_height;
    if (auto size = check_image_size(width, height); !size) return R::failure("jpeg: " + size.error());
    // The decoder would refuse it too, but only after allocating its buffers for every coefficient.
    if (r.cinfo.progressive_mode && (r.cinfo.Ss != 0 || r.cinfo.Ah != 0))
        return R::failure("jpeg: bogus progression: the image does not begin with a DC scan");
    if (!plausible_size(r.cinfo, bytes.size()))
        return R::failure("jpeg: " + std::to_string(bytes.size()) + " bytes cannot hold a " + std::to_string(width) +
                          "x" + std::to_string(height) + " image");
    if (file_scans(r.cinfo, bytes.data(), bytes.size()).refused(r.cinfo, r.err.message, sizeof r.err.message))
        return R::failure(std::string("jpeg: ") + r.err.message);
    const auto decode_error = [&] {
        const std::string why = r.err.message[0] ? r.err.message : "cannot decode the image";
        return R::failure("jpeg: " + why);
    };
    if (!start_decompress(r)) return decode_error();
    RgbaImage out;
    out.width = width;
    out.height = height;
    try {
        out.pixels.resize(size_t(uint64_t(width) * height * 4));
    } catch (const std::bad_alloc&) {
        return R::failure("jpeg: out of memory");
    }
    if (!read_pixels(r, out.pixels.data())) return decode_error();
    return out;
}

}  // namespace rw
