#include "app/OpenRasterWriter.h"

#include <unistd.h>
#include <zip.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>

#include "app/OutputFile.h"
#include "app/PanoramaComposer.h"

namespace vl::host {

namespace {

constexpr char kMimeType[] = "image/openraster";
constexpr int kThumbnailSide = 256;
// The part of the write's progress the layers take; the merged image takes
// the rest.
constexpr double kLayersFraction = 0.5;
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

// An archive written straight into its output file through a libzip
// source of ours; the file appears only when the archive was closed
// successfully.
class Archive {
public:
    explicit Archive(const std::string& path) : file_("panorama", path, OutputFile::SpecialFiles::kRefuse) {
        zip_error_init(&error_);
        zip_source_t* source = zip_source_function_create(Callback, this, &error_);
        if (source == nullptr) Fail();
        zip_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error_);
        if (zip_ == nullptr) {
            zip_source_free(source);
            Fail();
        }
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);
        zip_error_fini(&error_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Adds an entry (PNG data is stored as it is: deflating it again gains
    // nothing); the bytes are kept until the archive is closed.
    void Add(const char* name, QByteArray bytes, bool compress) {
        kept_.push_back(std::move(bytes));
        const QByteArray& data = kept_.back();
        zip_source_t* source = zip_source_buffer(zip_, data.constData(), zip_uint64_t(data.size()), 0);
        if (source == nullptr) FailInArchive();
        const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            FailInArchive();
        }
        if (!compress && zip_set_file_compression(zip_, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0)
            FailInArchive();
    }
    // Writes the archive and puts the file in place.
    void Close() {
        if (zip_close(zip_) < 0) FailInArchive();
        zip_ = nullptr;
        file_.Commit();
    }

private:
    // libzip's commands on the archive's own bytes. The archive is new:
    // asking for what is there finds nothing; committing and rolling back
    // are left to the output file.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto& archive = *static_cast<Archive*>(self);
        OutputFile& file = archive.file_;
        const auto failed = [&](int zipError, int systemError) {
            zip_error_set(&archive.error_, zipError, systemError);
            return zip_int64_t(-1);
        };
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE |
                       zip_source_make_command_bitmap(ZIP_SOURCE_ACCEPT_EMPTY, -1);
            case ZIP_SOURCE_STAT:
                // libzip's word for "no archive there yet".
                return failed(ZIP_ER_READ, ENOENT);
            case ZIP_SOURCE_WRITE:
                if (!file.TryWrite(data, length)) return failed(ZIP_ER_WRITE, errno);
                return zip_int64_t(length);
            case ZIP_SOURCE_SEEK_WRITE: {
                const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek, data, length, &archive.error_);
                if (seek == nullptr) return -1;
                if (::lseek(file.Descriptor(), off_t(seek->offset), seek->whence) < 0)
                    return failed(ZIP_ER_SEEK, errno);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const off_t offset = ::lseek(file.Descriptor(), 0, SEEK_CUR);
                return offset < 0 ? failed(ZIP_ER_TELL, errno) : zip_int64_t(offset);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&archive.error_, data, length);
            case ZIP_SOURCE_ACCEPT_EMPTY:
            case ZIP_SOURCE_BEGIN_WRITE:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    [[noreturn]] void Fail() { file_.Fail(zip_error_strerror(&error_)); }
    [[noreturn]] void FailInArchive() { file_.Fail(zip_strerror(zip_)); }

    OutputFile file_;
    zip_error_t error_;
    zip_t* zip_ = nullptr;
    std::list<QByteArray> kept_;  // stable addresses for the buffer sources
};

}  // namespace

void WriteOpenRaster(const PanoramaComposer& composer, const std::string& path) {
    const CompositeRenderer& renderer = composer.Renderer();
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
        composer.Report(kLayersFraction * (renderer.PhotoCount() - photo) / renderer.PhotoCount());
    }
    stack += QStringLiteral(" </stack>\n</image>\n");
    archive.Add("stack.xml", stack.toUtf8(), true);

    QImage merged(size, QImage::Format_ARGB32);
    if (merged.isNull()) throw CompositeError("not enough memory for a picture of that size");
    int row = 0;
    composer.Rows(
        true,
        [&](const QRgb* pixels) {
            std::copy(pixels, pixels + size.width(), reinterpret_cast<QRgb*>(merged.scanLine(row++)));
        },
        kLayersFraction, 1);
    archive.Add("mergedimage.png", Png(merged), false);
    archive.Add(
        "Thumbnails/thumbnail.png",
        Png(merged.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
        false);
    archive.Close();
}

}  // namespace vl::host
