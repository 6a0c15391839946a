/*
 * Picks a format by the path's extension, composes the panorama and writes it either as a plain
 * picture, row by row, or as an OpenRaster file. The table of formats decides both the route and
 * whether the background stays transparent. CompositeProblem lets a caller test a path beforehand;
 * WriteComposite looks the format up again for itself and puts the path into the composition
 * errors it passes on.
 */
#include "app/CompositeWriter.h"

#include <QFileInfo>
#include <new>

#include "app/OpenRasterWriter.h"
#include "app/OutputFile.h"
#include "app/RowEncoder.h"

namespace vl::host {

namespace {

enum class Kind { kPicture, kOpenRaster };

// Bare of any path, because both users of it add their own "cannot write panorama" prefix.
constexpr char kUnknownFormat[] = "unknown format (use .png, .jpg, .tif or .ora)";

struct Format {
    const char* extension;
    PictureFormat picture;  // for Kind::kPicture
    bool keepsTransparency;
    Kind kind;
};
// Extensions must be lower case here, since FormatOf lowers the path's suffix before comparing.
constexpr Format kFormats[] = {
    {"png", PictureFormat::kPng, true, Kind::kPicture},
    {"jpg", PictureFormat::kJpeg, false, Kind::kPicture},
    {"jpeg", PictureFormat::kJpeg, false, Kind::kPicture},
    {"tif", PictureFormat::kTiff, true, Kind::kPicture},
    {"tiff", PictureFormat::kTiff, true, Kind::kPicture},
    {"ora", PictureFormat::kPng, true, Kind::kOpenRaster},
};

// Only the part after the last dot counts: "pano.v2.PNG" gives "png". The pointer leads into the
// static table, so it stays valid; a path without a suffix gives null.
const Format* FormatOf(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    for (const Format& format : kFormats)
        if (suffix == QLatin1String(format.extension)) return &format;
    return nullptr;
}

// Encoded row by row: the panorama is never held whole.
void WritePicture(const PanoramaComposer& composer, const Format& format, const std::string& path) {
    const QSize size = composer.Renderer().Size();
    auto encoder = RowEncoder::Open(format.picture, path, size.width(), size.height());
    composer.Rows(format.keepsTransparency, [&](const QRgb* row) { encoder->WriteRow(row); });
    // Comes after the last row. If composing or a row throws, it is not reached and the encoder is
    // destroyed unfinished.
    encoder->Finish();
}

}  // namespace

bool IsCompositeFormat(const std::string& path) {
    return FormatOf(path) != nullptr;
}

// The extension is tested first, so a path with an unknown one never reaches OutputFile.
std::optional<std::string> CompositeProblem(const std::string& path) {
    if (!IsCompositeFormat(path)) return "cannot write panorama '" + path + "': " + kUnknownFormat;
    return OutputFile::Problem("panorama", path, OutputFile::SpecialFiles::kRefuse);
}

void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, const CompositeOptions& options) {
    try {
        const Format* format = FormatOf(path);
        if (format == nullptr) throw CompositeError(kUnknownFormat);
        const PanoramaComposer composer(document, placed, options);
        if (format->kind == Kind::kOpenRaster) {
            WriteOpenRaster(composer, path);
        } else {
            WritePicture(composer, *format, path);
        }
    } catch (const CompositeCancelled&) {
        // Must be caught ahead of CompositeError, its base class, or a cancel would be reported as
        // a failure and callers could not tell the two apart.
        throw CompositeCancelled("writing panorama '" + path + "' was cancelled; no panorama was written");
    } catch (const CompositeError& error) {
        throw CompositeError("cannot write panorama '" + path + "': " + error.what());
    } catch (const std::bad_alloc&) {
        // The rendering's bands and the encoders' buffers; the output file
        // was removed on the way.
        throw CompositeError("cannot write panorama '" + path + "': out of memory");
    }
}

}  // namespace vl::host
