#include "app/ScreenshotFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "app/OutputFile.h"

namespace vl::host {

void WriteScreenshot(const QImage& picture, const std::string& path) {
    OutputFile file("screenshot", path, OutputFile::SpecialFiles::kWriteThrough);
    // A window picture is small: it is encoded whole, then written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) file.Fail("cannot encode the picture as PNG");
    file.Write(bytes.constData(), std::size_t(bytes.size()));
    file.Commit();
}

}  // namespace vl::host
