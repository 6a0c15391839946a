#include "PhotoLoader.h"

#include <tiffio.h>

#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLoggingCategory>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "HostScript.h"
#include "WorkerThreads.h"

namespace vl::host {

namespace {

// The formats a photo may have, by the names Qt's readers give them.
const char* FormatNameFor(const QByteArray& format) {
    if (format == "jpeg" || format == "jpg") return "JPEG";
    if (format == "png") return "PNG";
    if (format == "tiff" || format == "tif") return "TIFF";
    return nullptr;
}

// What a file that cannot be decoded is said not to be: the format its
// extension promises, or any of the three.
std::string NotAPhotoReason(const QString& path) {
    const char* expected = FormatNameFor(QFileInfo(path).suffix().toLower().toUtf8());
    return expected ? std::string("not a ") + expected + " file" : "not a JPEG, PNG or TIFF file";
}

bool HasDeepChannels(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
        case QImage::Format_Grayscale16:
        case QImage::Format_BGR30:
        case QImage::Format_A2BGR30_Premultiplied:
        case QImage::Format_RGB30:
        case QImage::Format_A2RGB30_Premultiplied:
        case QImage::Format_RGBX16FPx4:
        case QImage::Format_RGBA16FPx4:
        case QImage::Format_RGBA16FPx4_Premultiplied:
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            return true;
        default:
            return false;
    }
}

// The size after the orientation is applied, checked against both limits.
QSize CheckedSize(const std::string& path, QImageReader& reader, const PhotoLimits& limits) {
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw PhotoError(path, "its header gives no size");
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    const int64_t pixels = int64_t(size.width()) * size.height();
    const std::string dimensions = std::to_string(size.width()) + " x " + std::to_string(size.height());
    if (pixels > kMaxPhotoPixels)
        throw PhotoError(path, dimensions + " pixels is too large (at most " +
                                   std::to_string(kMaxPhotoPixels) + " pixels)");
    if (size.width() > limits.maxWidth || size.height() > limits.maxHeight)
        throw PhotoError(path, dimensions + " pixels is larger than the plug-in accepts (" +
                                   std::to_string(limits.maxWidth) + " x " +
                                   std::to_string(limits.maxHeight) + ")");
    return size;
}

// Splits 0xAARRGGBB pixels into blue, green, red (and alpha) planes.
void SplitPlanes(const QImage& image, LayerPlanes& planes) {
    const bool alpha = planes.hasTransparency;
    uint8_t* out[kCompositeChannels + 1] = {
        planes.levels[int(Channel::kBlue)].front().pixels.data(),
        planes.levels[int(Channel::kGreen)].front().pixels.data(),
        planes.levels[int(Channel::kRed)].front().pixels.data(),
        alpha ? planes.levels[int(Channel::kTransparency)].front().pixels.data() : nullptr,
    };
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const std::size_t start = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            out[0][start + x] = uint8_t(qBlue(pixel));
            out[1][start + x] = uint8_t(qGreen(pixel));
            out[2][start + x] = uint8_t(qRed(pixel));
            if (alpha) out[3][start + x] = uint8_t(qAlpha(pixel));
        }
    }
}

// The level the plug-in reads a photo at: halved until its largest side is
// at most this (or further, for a smaller photo's sake, when the document
// holds a larger one). Made with the photo, off the document's thread; the
// document makes any other level when it is asked for.
constexpr int32_t kReadLevelLargestSide = 1024;

int32_t ReadLevel(int32_t width, int32_t height) {
    int32_t level = 0;
    while ((std::max(width, height) >> level) > kReadLevelLargestSide) ++level;
    return level;
}

// Opens reader on the photo at path and checks its header; returns the size
// after the orientation is applied.
QSize OpenPhoto(const std::string& path, const PhotoLimits& limits, QImageReader& reader) {
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists()) throw PhotoError(path, "no such file");
    if (info.isDir()) throw PhotoError(path, "it is a folder");
    if (!info.isReadable()) throw PhotoError(path, "permission denied");

    reader.setFileName(file);
    reader.setAutoTransform(true);
    if (!reader.canRead() || !FormatNameFor(reader.format())) throw PhotoError(path, NotAPhotoReason(file));
    const QSize size = CheckedSize(path, reader, limits);
    if (HasDeepChannels(reader.imageFormat()))
        throw PhotoError(path, "more than 8 bits per channel are not supported");
    return size;
}

}  // namespace

void SilenceImageLibraries() {
    // Qt's TIFF reader and the TIFF writer share the one library; without
    // handlers it prints nothing, and every failure still has its return code.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Qt's image readers log under their own categories (its PNG reader's
    // plain warnings are dropped by the program's message filter).
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
}

PhotoError::PhotoError(const std::string& path, const std::string& reason, Cause cause)
    : std::runtime_error("cannot read photo '" + path + "': " + reason), cause_(cause) {}

PhotoSize CheckPhoto(const std::string& path, const PhotoLimits& limits) {
    QImageReader reader;
    const QSize size = OpenPhoto(path, limits, reader);
    return {size.width(), size.height()};
}

namespace {

// A photo decoded and checked, split into planes, not yet a layer.
struct DecodedPhoto {
    LayerPlanes planes;
};

// Everything LoadPhoto does before the document is touched; safe to run on
// several threads at once.
DecodedPhoto DecodePhoto(const std::string& path, const PhotoLimits& limits) {
    QImageReader reader;
    const QSize size = OpenPhoto(path, limits, reader);
    // Qt's own limit would refuse large photos the plug-in accepts; the size
    // was checked above.
    constexpr int64_t kBytesPerDecodedPixel = 8;
    constexpr int64_t kBytesPerMegabyte = 1 << 20;
    reader.setAllocationLimit(int(kMaxPhotoPixels * kBytesPerDecodedPixel / kBytesPerMegabyte));
    QImage image = reader.read();
    if (image.isNull()) {
        // A photo whose header reads well but whose picture the decoder could
        // not make for want of memory is no fault of the photo.
        if (QImage(size, QImage::Format_ARGB32).isNull())
            throw PhotoError(path, "out of memory", PhotoError::Cause::kOutOfMemory);
        throw PhotoError(path, reader.errorString().toStdString());
    }
    if (image.size() != size) throw PhotoError(path, "its pixels do not match the size in its header");

    const bool alpha = image.hasAlphaChannel();
    // Opaque 0xFFRRGGBB pixels (what the JPEG reader gives) split as they are.
    if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) throw PhotoError(path, "out of memory", PhotoError::Cause::kOutOfMemory);
    DecodedPhoto photo{LayerPlanes(image.width(), image.height(), alpha)};
    SplitPlanes(image, photo.planes);
    photo.planes.ReduceTo(ReadLevel(image.width(), image.height()));
    return photo;
}

int AddLayer(const std::string& path, DecodedPhoto&& photo, HostDocument& document) {
    return document.AddLayer(FileNameOf(path), std::move(photo.planes));
}

}  // namespace

int LoadPhoto(const std::string& path, const PhotoLimits& limits, HostDocument& document) {
    return AddLayer(path, DecodePhoto(path, limits), document);
}

bool LoadPhotosInOrder(const std::vector<std::string>& paths, const PhotoLimits& limits,
                       HostDocument& document, std::vector<int>& layers, const LoadProgress& progress,
                       int threads) {
    const int count = int(paths.size());
    if (threads <= 0) threads = UsableCores();
    threads = std::clamp(threads, 1, std::max(count, 1));
    // Photos are decoded ahead of the one being added by at most this many.
    const int ahead = 2 * threads;

    // Every thread decodes photos in order; the calling thread alone adds the
    // layers, in order, so the document and the progress are only ever
    // touched there. When it waits for a photo nobody has taken yet (no other
    // thread could start), it decodes that photo itself.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<DecodedPhoto>> decoded(paths.size());
    std::vector<std::exception_ptr> failed(paths.size());
    int next = 0, added = 0;
    bool stop = false, cancelled = false;
    const std::thread::id caller = std::this_thread::get_id();

    // Decodes photo i (taken under the lock, which is held again on return).
    auto decode = [&](std::unique_lock<std::mutex>& guard, int i) {
        guard.unlock();
        std::optional<DecodedPhoto> photo;
        std::exception_ptr error;
        try {
            photo = DecodePhoto(paths[std::size_t(i)], limits);
        } catch (...) {
            error = std::current_exception();
        }
        guard.lock();
        decoded[std::size_t(i)] = std::move(photo);
        failed[std::size_t(i)] = error;
        changed.notify_all();
    };
    auto decodeAhead = [&] {
        std::unique_lock<std::mutex> guard(lock);
        while (true) {
            changed.wait(guard, [&] { return stop || next >= count || next < added + ahead; });
            if (stop || next >= count) return;
            decode(guard, next++);
        }
    };
    auto addInOrder = [&] {
        for (int i = 0; i < count; ++i) {
            if (progress && !progress(i)) {
                cancelled = true;
                return;
            }
            std::unique_lock<std::mutex> guard(lock);
            while (!decoded[std::size_t(i)] && !failed[std::size_t(i)]) {
                if (next == i)
                    decode(guard, next++);
                else
                    changed.wait(guard);
            }
            if (failed[std::size_t(i)]) std::rethrow_exception(failed[std::size_t(i)]);
            DecodedPhoto photo = std::move(*decoded[std::size_t(i)]);
            decoded[std::size_t(i)].reset();
            guard.unlock();
            layers.push_back(AddLayer(paths[std::size_t(i)], std::move(photo), document));
            guard.lock();
            ++added;
            changed.notify_all();
        }
    };
    RunOnWorkers(threads, [&](const std::atomic<bool>&) {
        if (std::this_thread::get_id() != caller) return decodeAhead();
        // However the adding ends, the other threads stop.
        struct StopOthers {
            std::mutex& lock;
            std::condition_variable& changed;
            bool& stop;
            ~StopOthers() {
                const std::lock_guard<std::mutex> guard(lock);
                stop = true;
                changed.notify_all();
            }
        } stopOthers{lock, changed, stop};
        addInOrder();
    });
    return !cancelled;
}

}  // namespace vl::host
