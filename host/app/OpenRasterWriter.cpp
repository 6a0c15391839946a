#include "app/OpenRasterWriter.h"

#include <zip.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <list>
#include <memory>

#include "app/CompositeRenderer.h"

namespace vl::host {

namespace {

constexpr char kMimeType[] = "image/openraster";
constexpr int kThumbnailSide = 256;
// For PNG the quality sets zlib's level: a fast one keeps large layers quick
// to write at a slightly larger file.
constexpr int kPngQuality = 80;

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", kPngQuality)) throw CompositeError("cannot encode a layer as PNG");
    return bytes;
}

QString XmlEscaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// An archive being written; discarded unless closed successfully.
class Archive {
public:
    explicit Archive(const std::string& path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            const std::string message = zip_error_strerror(&details);
            zip_error_fini(&details);
            throw CompositeError(message);
        }
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Adds an entry (PNG data is stored as it is: deflating it again gains
    // nothing); the bytes are kept until the archive is closed.
    void Add(const char* name, QByteArray bytes, bool compress) {
        kept_.push_back(std::move(bytes));
        const QByteArray& data = kept_.back();
        zip_source_t* source = zip_source_buffer(zip_, data.constData(), zip_uint64_t(data.size()), 0);
        if (source == nullptr) Fail();
        const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            Fail();
        }
        if (!compress && zip_set_file_compression(zip_, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0) Fail();
    }
    // Writes the archive (libzip writes a temporary file and renames it).
    void Close() {
        if (zip_close(zip_) < 0) Fail();
        zip_ = nullptr;
    }

private:
    [[noreturn]] void Fail() { throw CompositeError(zip_strerror(zip_)); }

    zip_t* zip_ = nullptr;
    std::list<QByteArray> kept_;  // stable addresses for the buffer sources
};

}  // namespace

void WriteOpenRaster(const CompositeRenderer& renderer, const std::string& path) {
    Archive archive(path);
    archive.Add("mimetype", QByteArray(kMimeType), false);

    const QSize size = renderer.Size();
    QString stack =
        QStringLiteral(
            "<?xml version='1.0' encoding='UTF-8'?>\n<image version=\"0.0.3\" w=\"%1\" h=\"%2\">\n <stack>\n")
            .arg(size.width())
            .arg(size.height());
    // The stack lists the topmost layer first: the last photo is drawn last.
    for (int photo = renderer.PhotoCount() - 1; photo >= 0; --photo) {
        const QRect bounds = renderer.PhotoBounds(photo);
        const QString source = QStringLiteral("data/layer%1.png").arg(photo);
        stack += QStringLiteral(
                     "  <layer name=\"%1\" src=\"%2\" x=\"%3\" y=\"%4\" opacity=\"1.0\" "
                     "visibility=\"visible\"/>\n")
                     .arg(XmlEscaped(renderer.PhotoName(photo)), source)
                     .arg(bounds.x())
                     .arg(bounds.y());
        archive.Add(source.toUtf8().constData(), Png(renderer.RenderPhoto(photo)), false);
    }
    stack += QStringLiteral(" </stack>\n</image>\n");
    archive.Add("stack.xml", stack.toUtf8(), true);

    const QImage merged = renderer.Render(QRect(QPoint(0, 0), size), true);
    archive.Add("mergedimage.png", Png(merged), false);
    archive.Add(
        "Thumbnails/thumbnail.png",
        Png(merged.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
        false);
    archive.Close();
}

}  // namespace vl::host
