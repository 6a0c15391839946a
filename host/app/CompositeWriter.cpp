#include "app/CompositeWriter.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "app/OpenRasterWriter.h"

namespace vl::host {

namespace {

constexpr int kJpegQuality = 92;
// For PNG the quality sets the compression: fast zlib levels keep the write
// short for large panoramas at a slightly larger file.
constexpr int kPngQuality = 80;

enum class Kind { kPicture, kOpenRaster };

struct Format {
    const char* extension;
    const char* writerFormat;  // for pictures
    bool keepsTransparency;
    Kind kind;
};
constexpr Format kFormats[] = {
    {"png", "png", true, Kind::kPicture},   {"jpg", "jpeg", false, Kind::kPicture},
    {"jpeg", "jpeg", false, Kind::kPicture}, {"tif", "tiff", true, Kind::kPicture},
    {"tiff", "tiff", true, Kind::kPicture}, {"ora", nullptr, true, Kind::kOpenRaster},
};

const Format* FormatOf(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    for (const Format& format : kFormats)
        if (suffix == QLatin1String(format.extension)) return &format;
    return nullptr;
}

void WritePicture(const QImage& picture, const Format& format, const std::string& path) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) throw CompositeError(file.errorString().toStdString());
    QImageWriter writer(&file, format.writerFormat);
    if (!format.keepsTransparency) writer.setQuality(kJpegQuality);
    if (QByteArray(format.writerFormat) == "png") writer.setQuality(kPngQuality);
    if (!writer.write(picture)) {
        file.cancelWriting();
        throw CompositeError(writer.errorString().toStdString());
    }
    if (!file.commit()) throw CompositeError(file.errorString().toStdString());
}

}  // namespace

bool IsCompositeFormat(const std::string& path) { return FormatOf(path) != nullptr; }

void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed, const std::string& path) {
    try {
        const Format* format = FormatOf(path);
        if (format == nullptr) throw CompositeError("unknown format (use .png, .jpg, .tif or .ora)");
        const CompositeRenderer renderer(document, placed);
        if (format->kind == Kind::kOpenRaster) {
            WriteOpenRaster(renderer, path);
        } else {
            WritePicture(renderer.Render(QRect(QPoint(0, 0), renderer.Size()), format->keepsTransparency), *format,
                         path);
        }
    } catch (const CompositeError& error) {
        throw CompositeError("cannot write panorama '" + path + "': " + error.what());
    }
}

}  // namespace vl::host
