/*
 * Writes a picture row by row through libpng, libjpeg or libtiff, with the compressed bytes going
 * to the base class's OutputFile. Open picks the encoder, whose constructor sets up the library
 * and the picture's header fields; WriteRow then takes the rows from the top, and Finish closes
 * the picture before committing the file. The PNG and JPEG paths run the library inside small
 * functions that set a jump target and return false on an error, while the TIFF path checks return
 * values. Either way a failure ends in file_.Fail, which the code relies on not to return.
 */
#include "app/RowEncoder.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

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
// The JPEG encoder's output buffer.
constexpr std::size_t kJpegBufferBytes = 64 * 1024;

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

// libpng requires that its error handler never return, so this jumps to the setjmp of whichever
// wrapper is running. The text is copied into the state first, cut to 255 characters, because the
// encoder reads it after the jump.
void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->TryWrite(data, size)) png_error(png, "write failed");
}

// Has to be given although it does nothing: with a null flush function libpng falls back to its
// own, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

bool PngStart(PngState& state, OutputFile& file, int width, int height) {
    if (setjmp(state.jump)) return false;
    png_set_write_fn(state.png, &file, PngWrite, PngFlush);
    png_set_IHDR(state.png, state.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(state.png, kPngCompressionLevel);
    // Writes the signature and header, so size, format and compression level must be set before
    // it.
    png_write_info(state.png, state.info);
    // The rows hold B, G, R, A.
    png_set_bgr(state.png);
    return true;
}

bool PngRow(PngState& state, const QRgb* row) {
    // The jump target of PngStart died when that function returned, so this call has to set a new
    // one.
    if (setjmp(state.jump)) return false;
    png_write_row(state.png, reinterpret_cast<png_const_bytep>(row));
    return true;
}

bool PngEnd(PngState& state) {
    if (setjmp(state.jump)) return false;
    png_write_end(state.png, state.info);
    return true;
}

class PngEncoder : public RowEncoder {
public:
    PngEncoder(const std::string& path, int width, int height) : RowEncoder(path) {
        state_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state_, PngError, PngWarning);
        if (state_.png) state_.info = png_create_info_struct(state_.png);
        if (!state_.info) file_.Fail("out of memory");
        if (!PngStart(state_, file_, width, height)) file_.Fail(state_.message);
    }
    void WriteRow(const QRgb* row) override {
        if (!PngRow(state_, row)) file_.Fail(state_.message);
    }

private:
    void Close() override {
        if (!PngEnd(state_)) file_.Fail(state_.message);
    }

    PngState state_;
};

// The compressed bytes go to the output through a buffer of the encoder's.
struct JpegDestination {
    // Must stay the first member: libjpeg sees only this part, and DestinationOf casts its address
    // back to the whole struct.
    jpeg_destination_mgr manager{};
    OutputFile* file = nullptr;
    std::vector<JOCTET> buffer;
};

struct JpegState {
    JpegState() = default;
    // info points into this object (its errors, its destination and the object itself), so a copy
    // would refer to the old one.
    JpegState(const JpegState&) = delete;
    JpegState& operator=(const JpegState&) = delete;
    // Safe before jpeg_create_compress too: nothing is allocated then.
    ~JpegState() { jpeg_destroy_compress(&info); }

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    JpegDestination destination;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

JpegDestination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<JpegDestination*>(info->dest);
}

void JpegStartDestination(j_compress_ptr info) {
    JpegDestination& destination = DestinationOf(info);
    destination.manager.next_output_byte = destination.buffer.data();
    destination.manager.free_in_buffer = destination.buffer.size();
}

boolean JpegEmptyBuffer(j_compress_ptr info) {
    JpegDestination& destination = DestinationOf(info);
    // libjpeg hands over a full buffer whatever free_in_buffer says.
    if (!destination.file->TryWrite(destination.buffer.data(), destination.buffer.size()))
        ERREXIT(info, JERR_FILE_WRITE);
    JpegStartDestination(info);
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info) {
    JpegDestination& destination = DestinationOf(info);
    // Only the filled part is left to write: with 60000 of the 65536 bytes free, that is 5536.
    const std::size_t used = destination.buffer.size() - destination.manager.free_in_buffer;
    if (!destination.file->TryWrite(destination.buffer.data(), used)) ERREXIT(info, JERR_FILE_WRITE);
}

void JpegError(j_common_ptr info) {
    auto* state = reinterpret_cast<JpegState*>(info->client_data);
    (*info->err->format_message)(info, state->message);
    std::longjmp(state->jump, 1);
}

bool JpegStart(JpegState& state, OutputFile& file, int width, int height) {
    if (setjmp(state.jump)) return false;
    jpeg_create_compress(&state.info);
    // The destination is set after jpeg_create_compress because that call clears the struct,
    // keeping only err and client_data.
    state.destination.file = &file;
    state.destination.manager.init_destination = JpegStartDestination;
    state.destination.manager.empty_output_buffer = JpegEmptyBuffer;
    state.destination.manager.term_destination = JpegTermDestination;
    state.info.dest = &state.destination.manager;
    state.info.image_width = JDIMENSION(width);
    state.info.image_height = JDIMENSION(height);
    state.info.input_components = kBytesPerPixel;
    state.info.in_color_space = JCS_EXT_BGRX;
    // Derives the file's colour space and sampling from in_color_space, so that must be set first;
    // it also sets a default quality, so the chosen one follows.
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
    // libjpeg raises an error here if fewer rows than image_height were written, so a short
    // picture is not committed.
    jpeg_finish_compress(&state.info);
    return true;
}

class JpegEncoder : public RowEncoder {
public:
    JpegEncoder(const std::string& path, int width, int height) : RowEncoder(path) {
        // The error handler, its state and the buffer come before JpegStart, because
        // jpeg_create_compress can already fail and jump.
        state_.info.err = jpeg_std_error(&state_.errors);
        state_.errors.error_exit = JpegError;
        state_.info.client_data = &state_;
        state_.destination.buffer.resize(kJpegBufferBytes);
        if (!JpegStart(state_, file_, width, height)) file_.Fail(state_.message);
    }
    // The rows are opaque (the fourth byte is ignored).
    void WriteRow(const QRgb* row) override {
        if (!JpegRow(state_, reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(row)))) file_.Fail(state_.message);
    }

private:
    void Close() override {
        if (!JpegEnd(state_)) file_.Fail(state_.message);
    }

    JpegState state_;
};

// libtiff reads and writes through the output; it seeks to write its
// directory, which a regular file allows.
OutputFile& OutputOf(thandle_t handle) {
    return *static_cast<OutputFile*>(handle);
}

// Reads and seeks act on the descriptor directly while writes go through TryWrite, so they have to
// share one file position.
tsize_t TiffRead(thandle_t handle, tdata_t data, tsize_t size) {
    return ::read(OutputOf(handle).Descriptor(), data, std::size_t(size));
}

tsize_t TiffWrite(thandle_t handle, tdata_t data, tsize_t size) {
    return OutputOf(handle).TryWrite(data, std::size_t(size)) ? size : -1;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    return toff_t(::lseek(OutputOf(handle).Descriptor(), off_t(offset), whence));
}

// The output closes itself.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    struct stat status;
    return ::fstat(OutputOf(handle).Descriptor(), &status) == 0 ? toff_t(status.st_size) : 0;
}

int TiffMap(thandle_t, tdata_t*, toff_t*) {
    // 0 tells libtiff that the file cannot be mapped, so it uses the read function instead.
    return 0;
}

void TiffUnmap(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

class TiffEncoder : public RowEncoder {
public:
    TiffEncoder(const std::string& path, int width, int height) : RowEncoder(path) {
        // Widened first so that the product cannot overflow int. 30000 x 30000 pixels make 3.6e9
        // bytes, above the limit of 3221225472, and give BigTIFF; 20000 x 20000 make 1.6e9 and
        // stay classic.
        const bool big = int64_t(width) * height * kBytesPerPixel > kClassicTiffBytes;
        tiff_.reset(TIFFClientOpen(path.c_str(), big ? "w8" : "w", &file_, TiffRead, TiffWrite, TiffSeek,
                                   TiffClose, TiffSize, TiffMap, TiffUnmap));
        if (!tiff_) file_.Fail("cannot start the TIFF file");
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
        // Computed from the width, sample count and bit depth, so those fields are set before it.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        row_.resize(std::size_t(width) * kBytesPerPixel);
    }
    void WriteRow(const QRgb* row) override {
        const auto* in = reinterpret_cast<const uint8_t*>(row);
        for (std::size_t i = 0; i < row_.size(); i += kBytesPerPixel) {
            // B, G, R, A becomes R, G, B, A: bytes 10, 20, 30, 255 are stored as 30, 20, 10, 255.
            row_[i] = in[i + 2];
            row_[i + 1] = in[i + 1];
            row_[i + 2] = in[i];
            row_[i + 3] = in[i + 3];
        }
        if (TIFFWriteScanline(tiff_.get(), row_.data(), uint32_t(nextRow_++), 0) < 0)
            file_.Fail("cannot write a row");
    }

private:
    void Close() override {
        // TIFFClose returns nothing, so the flush is done separately to learn whether the
        // remaining data went out. The handle is released before a failure is reported.
        const bool flushed = TIFFFlush(tiff_.get()) == 1;
        tiff_.reset();
        if (!flushed) file_.Fail("cannot finish the TIFF file");
    }

    // As a member of the derived class it is destroyed before file_, so TIFFClose can still write
    // through the output when a picture is abandoned.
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

RowEncoder::RowEncoder(const std::string& path)
    : file_("panorama", path, OutputFile::SpecialFiles::kRefuse) {}

void RowEncoder::Finish() {
    // Close throws on failure, which skips Commit and leaves the file out of place. Call Finish
    // once, after the last row: the encoders cannot take rows or close again afterwards.
    Close();
    file_.Commit();
}

}  // namespace vl::host
