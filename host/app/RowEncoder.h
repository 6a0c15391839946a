// Picture files written row by row, so that a panorama never has to be held
// whole: PNG (with alpha), JPEG (white under transparency) and TIFF (with
// alpha). Rows are 32-bit pixels as QImage's ARGB32 keeps them (bytes B, G,
// R, A). The file is written through an OutputFile: it appears only when
// every row and the close succeeded.
#pragma once

#include <QRgb>
#include <cstdint>
#include <memory>
#include <string>

#include "app/OutputFile.h"

namespace vl::host {

enum class PictureFormat { kPng, kJpeg, kTiff };

class RowEncoder {
public:
    // Opens the output and starts the picture. Throws OutputError naming the
    // file and the problem.
    static std::unique_ptr<RowEncoder> Open(PictureFormat format, const std::string& path, int width,
                                            int height);
    // Removes the temporary file unless Finish succeeded.
    virtual ~RowEncoder() = default;
    RowEncoder(const RowEncoder&) = delete;
    RowEncoder& operator=(const RowEncoder&) = delete;

    // The next row, top first: width pixels.
    virtual void WriteRow(const QRgb* row) = 0;
    // Ends the picture and puts the file in place.
    void Finish();

protected:
    explicit RowEncoder(const std::string& path);
    // Ends the picture; throws OutputError.
    virtual void Close() = 0;

    OutputFile file_;
};

}  // namespace vl::host
