#include "app/RowEncoder.h"

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CompositeRenderer.h"

namespace vl::host {

namespace {

constexpr int kJpegQuality = 92;
// A fast zlib level: large panoramas are written in a short time at a
// slightly larger file.
constexpr int kPngCompressionLevel = 2;
constexpr int kBytesPerPixel = 4;
// Beyond this many bytes of pixels a TIFF is written as BigTIFF (classic
// TIFF offsets are 32-bit; the margin leaves room for the compression's worst case).
constexpr int64_t kClassicTiffBytes = int64_t(3) << 30;
// The permissions a new file gets before the umask.
constexpr mode_t kNewFileMode = 0666;

// libpng and libjpeg report errors through longjmp: the jump lands in the
// small C-style functions below, which hold no C++ objects, and the caller
// turns the code into an exception.
struct PngState {
    PngState() = default;
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;
    ~PngState() { png_destroy_write_struct(&png, &info); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    char message[256] = {};
};

// A stream over the temporary file, closed with the encoder.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool PngStart(PngState& state, FILE* file, int width, int height) {
    if (setjmp(state.jump)) return false;
    png_init_io(state.png, file);
    png_set_IHDR(state.png, state.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(state.png, kPngCompressionLevel);
    png_write_info(state.png, state.info);
    // The rows hold B, G, R, A.
    png_set_bgr(state.png);
    return true;
}

bool PngRow(PngState& state, const QRgb* row) {
    if (setjmp(state.jump)) return false;
    png_write_row(state.png, reinterpret_cast<png_const_bytep>(row));
    return true;
}

bool PngEnd(PngState& state) {
    if (setjmp(state.jump)) return false;
    png_write_end(state.png, state.info);
    return true;
}

// Takes the temporary file's descriptor over as a stream.
FilePtr StreamOf(int& fd) {
    FilePtr file(fdopen(fd, "wb"));
    if (file) fd = -1;
    return file;
}

// Closes the stream, reporting a failed final write.
void CloseStream(FilePtr& file) {
    if (std::fclose(file.release()) != 0) throw CompositeError(std::strerror(errno));
}

class PngEncoder : public RowEncoder {
public:
    PngEncoder(const std::string& path, int width, int height) : RowEncoder(path, width, height) {
        file_ = StreamOf(temporaryFd_);
        if (!file_) Fail(std::strerror(errno));
        state_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state_, PngError, PngWarning);
        if (state_.png) state_.info = png_create_info_struct(state_.png);
        if (!state_.info) Fail("not enough memory");
        if (!PngStart(state_, file_.get(), width, height)) Fail(state_.message);
    }
    void WriteRow(const QRgb* row) override {
        if (!PngRow(state_, row)) Fail(state_.message);
    }

private:
    void Close() override {
        if (!PngEnd(state_)) Fail(state_.message);
        CloseStream(file_);
    }

    FilePtr file_;
    PngState state_;
};

struct JpegState {
    JpegState() = default;
    JpegState(const JpegState&) = delete;
    JpegState& operator=(const JpegState&) = delete;
    // Safe before jpeg_create_compress too: nothing is allocated then.
    ~JpegState() { jpeg_destroy_compress(&info); }

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void JpegError(j_common_ptr info) {
    auto* state = reinterpret_cast<JpegState*>(info->client_data);
    (*info->err->format_message)(info, state->message);
    std::longjmp(state->jump, 1);
}

bool JpegStart(JpegState& state, FILE* file, int width, int height) {
    if (setjmp(state.jump)) return false;
    jpeg_create_compress(&state.info);
    jpeg_stdio_dest(&state.info, file);
    state.info.image_width = JDIMENSION(width);
    state.info.image_height = JDIMENSION(height);
    state.info.input_components = kBytesPerPixel;
    state.info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&state.info);
    jpeg_set_quality(&state.info, kJpegQuality, TRUE);
    jpeg_start_compress(&state.info, TRUE);
    return true;
}

bool JpegRow(JpegState& state, JSAMPROW row) {
    if (setjmp(state.jump)) return false;
    jpeg_write_scanlines(&state.info, &row, 1);
    return true;
}

bool JpegEnd(JpegState& state) {
    if (setjmp(state.jump)) return false;
    jpeg_finish_compress(&state.info);
    return true;
}

class JpegEncoder : public RowEncoder {
public:
    JpegEncoder(const std::string& path, int width, int height) : RowEncoder(path, width, height) {
        file_ = StreamOf(temporaryFd_);
        if (!file_) Fail(std::strerror(errno));
        state_.info.err = jpeg_std_error(&state_.errors);
        state_.errors.error_exit = JpegError;
        state_.info.client_data = &state_;
        if (!JpegStart(state_, file_.get(), width, height)) Fail(state_.message);
    }
    // The rows are opaque (the fourth byte is ignored).
    void WriteRow(const QRgb* row) override {
        if (!JpegRow(state_, reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(row)))) Fail(state_.message);
    }

private:
    void Close() override {
        if (!JpegEnd(state_)) Fail(state_.message);
        CloseStream(file_);
    }

    FilePtr file_;
    JpegState state_;
};

// libtiff reports errors through a handler and return codes; its messages
// are not needed beyond the failing call.
void SilentTiffHandler(const char*, const char*, va_list) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

class TiffEncoder : public RowEncoder {
public:
    TiffEncoder(const std::string& path, int width, int height) : RowEncoder(path, width, height) {
        TIFFSetErrorHandler(SilentTiffHandler);
        TIFFSetWarningHandler(SilentTiffHandler);
        // TIFFClose closes the descriptor as well.
        const bool big = int64_t(width) * height * kBytesPerPixel > kClassicTiffBytes;
        tiff_.reset(TIFFFdOpen(temporaryFd_, temporaryPath_.c_str(), big ? "w8" : "w"));
        if (!tiff_) Fail("cannot start the TIFF file");
        temporaryFd_ = -1;
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFF* tiff = tiff_.get();
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kBytesPerPixel);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        row_.resize(std::size_t(width) * kBytesPerPixel);
    }
    void WriteRow(const QRgb* row) override {
        const auto* in = reinterpret_cast<const uint8_t*>(row);
        for (std::size_t i = 0; i < row_.size(); i += kBytesPerPixel) {
            row_[i] = in[i + 2];
            row_[i + 1] = in[i + 1];
            row_[i + 2] = in[i];
            row_[i + 3] = in[i + 3];
        }
        if (TIFFWriteScanline(tiff_.get(), row_.data(), uint32_t(nextRow_++), 0) < 0)
            Fail("cannot write a row");
    }

private:
    void Close() override {
        const bool flushed = TIFFFlush(tiff_.get()) == 1;
        tiff_.reset();
        if (!flushed) Fail("cannot finish the TIFF file");
    }

    std::unique_ptr<TIFF, TiffCloser> tiff_;
    std::vector<uint8_t> row_;
    int nextRow_ = 0;
};

}  // namespace

std::unique_ptr<RowEncoder> RowEncoder::Open(PictureFormat format, const std::string& path, int width,
                                             int height) {
    switch (format) {
        case PictureFormat::kPng:
            return std::make_unique<PngEncoder>(path, width, height);
        case PictureFormat::kJpeg:
            return std::make_unique<JpegEncoder>(path, width, height);
        case PictureFormat::kTiff:
            return std::make_unique<TiffEncoder>(path, width, height);
    }
    return nullptr;
}

RowEncoder::RowEncoder(const std::string& path, int width, int height)
    : path_(path), temporaryPath_(path + ".XXXXXX"), width_(width), height_(height) {
    temporaryFd_ = mkstemp(temporaryPath_.data());
    if (temporaryFd_ < 0) {
        temporaryPath_.clear();
        Fail(std::strerror(errno));
    }
    // mkstemp makes the file private; the panorama gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temporaryFd_, kNewFileMode & ~mask);
}

RowEncoder::~RowEncoder() {
    if (temporaryFd_ >= 0) close(temporaryFd_);
    if (!finished_ && !temporaryPath_.empty()) unlink(temporaryPath_.c_str());
}

void RowEncoder::Finish() {
    Close();
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
    finished_ = true;
}

void RowEncoder::Fail(const std::string& problem) const {
    throw CompositeError(problem);
}

}  // namespace vl::host
