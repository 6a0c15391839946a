/*
 * Lists the JPEG files of a folder under VISTALOOM_PHOTOS_DIR and decodes single photos with Qt.
 * PhotoSet supplies the paths that PhotoSetArguments turns into strings, while ReadPhoto copies
 * the pixels decoded by ReadPhotoImage into a raster of its own.
 */
#include "PhotoSets.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <string>

namespace vl::test {

namespace fs = std::filesystem;

std::vector<fs::path> PhotoSet(const char* name) {
    std::vector<fs::path> photos;
    const fs::path folder = fs::path(VISTALOOM_PHOTOS_DIR) / name;
    if (!fs::is_directory(folder)) return photos;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".jpg") photos.push_back(entry.path());
    }
    // A directory iterator promises no order, so without the sort the photos could come
    // differently from one machine to the next.
    std::sort(photos.begin(), photos.end());
    return photos;
}

QStringList PhotoSetArguments(const char* name) {
    QStringList arguments;
    for (const fs::path& photo : PhotoSet(name)) arguments << QString::fromStdString(photo.string());
    return arguments;
}

QImage ReadPhotoImage(const fs::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

HostPtr<TColorRaster> ReadPhoto(const fs::path& path) {
    const QImage image = ReadPhotoImage(path);
    // A failed read gives a null image, which stays null through the format conversion and is
    // caught here.
    if (image.isNull()) return nullptr;
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, image.width(), image.height()}));
    for (int32_t y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), 4 * image.width(), raster->PixelAddress(0, y));
    return raster;
}

}  // namespace vl::test
