// Picture files written row by row, so that a panorama never has to be held
// whole: PNG (with alpha), JPEG (white under transparency) and TIFF (with
// alpha). Rows are 32-bit pixels as QImage's ARGB32 keeps them (bytes B, G,
// R, A). The file is written to a temporary file in the target's folder and
// renamed over the target only when every row and the close succeeded.
#pragma once

#include <QRgb>
#include <cstdint>
#include <memory>
#include <string>

namespace vl::host {

enum class PictureFormat { kPng, kJpeg, kTiff };

class RowEncoder {
public:
    // Opens the temporary file and starts the picture. Throws CompositeError
    // naming the problem.
    static std::unique_ptr<RowEncoder> Open(PictureFormat format, const std::string& path, int width,
                                            int height);
    // Removes the temporary file unless Finish succeeded.
    virtual ~RowEncoder();
    RowEncoder(const RowEncoder&) = delete;
    RowEncoder& operator=(const RowEncoder&) = delete;

    // The next row, top first: width pixels.
    virtual void WriteRow(const QRgb* row) = 0;
    // Ends the picture, closes the file and renames it over the target.
    void Finish();

protected:
    RowEncoder(const std::string& path, int width, int height);
    // Ends the picture and closes the stream; throws CompositeError.
    virtual void Close() = 0;
    [[noreturn]] void Fail(const std::string& problem) const;

    std::string path_;
    std::string temporaryPath_;
    int width_;
    int height_;
    int temporaryFd_ = -1;

private:
    bool finished_ = false;
};

}  // namespace vl::host
