#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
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
// over the whole image, so a file with many more is refused instead of decoded for minutes.
constexpr int kMaxScans = 100;

// Called while the scans are read in, at least once per scan.
void limit_scans(j_common_ptr cinfo) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxScans) return;
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
    std::longjmp(err->jump, 1);
}

struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    bool created = false;
};

bool read_header(JpegReader& r, const uint8_t* data, size_t size) {
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.cinfo.mem->max_memory_to_use = long(kMaxDecoderBytes);
    r.progress.progress_monitor = limit_scans;
    r.cinfo.progress = &r.progress;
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
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        blocks += uint64_t(cinfo.cur_comp_info[i]->width_in_blocks) * cinfo.cur_comp_info[i]->height_in_blocks;
    const uint64_t bits = blocks * (cinfo.progressive_mode ? 1 : 2);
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
