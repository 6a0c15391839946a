#include "app/CompositeWriter.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "services/HostDocument.h"

namespace vl::host {

namespace {

// Rows rendered at a time: the float accumulators of one band are all the
// memory the blend needs beyond the finished picture.
constexpr int32_t kBandRows = 64;
// The largest picture written (QImage's own limit is 2^31 bytes).
constexpr int64_t kMaxCompositePixels = int64_t(1) << 29;
constexpr float kMinWeight = 1e-6f;
constexpr int kJpegQuality = 92;

struct Format {
    const char* extension;
    const char* writerFormat;
    bool keepsTransparency;
};
constexpr Format kFormats[] = {
    {"png", "png", true}, {"jpg", "jpeg", false}, {"jpeg", "jpeg", false}, {"tif", "tiff", true}, {"tiff", "tiff", true},
};

const Format* FormatOf(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    for (const Format& format : kFormats)
        if (suffix == QLatin1String(format.extension)) return &format;
    return nullptr;
}

// A projective map as a 3x3 matrix acting on column vectors (x, y, 1).
using Matrix = std::array<double, 9>;

// The map from the rectangle (0, 0)-(width, height) onto the quad whose
// corners are top-left, top-right, bottom-right, bottom-left.
Matrix RectangleToQuad(const std::array<double, 8>& q, double width, double height) {
    const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / det;
        h = (dx1 * sy - sx * dy1) / det;
    }
    // The unit square's map, then scaled by the rectangle's size.
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3;
    return {a / width, b / height, x0, d / width, e / height, y0, g / width, h / height, 1.0};
}

std::optional<Matrix> Inverse(const Matrix& m) {
    const Matrix adjugate = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    const double det = m[0] * adjugate[0] + m[1] * adjugate[3] + m[2] * adjugate[6];
    if (!std::isfinite(det) || std::abs(det) < 1e-300) return std::nullopt;
    return adjugate;
}

// One used photo ready to be sampled.
struct Source {
    const ChannelPlane* planes[kCompositeChannels];
    const ChannelPlane* alpha;  // null when opaque
    int32_t width, height;
    Matrix toSource;            // composite pixel -> photo pixel
    int32_t top, bottom, left, right;  // composite rows and columns it covers
};

// Accumulates one photo into the band's sums of weight and weighted colour.
void Accumulate(const Source& s, int32_t bandTop, int32_t bandRows, int32_t compositeWidth, float* sums) {
    const int32_t first = std::max(s.top, bandTop), last = std::min(s.bottom, bandTop + bandRows);
    const Matrix& m = s.toSource;
    for (int32_t y = first; y < last; ++y) {
        float* row = sums + std::size_t(y - bandTop) * compositeWidth * 4;
        const double cy = y + 0.5;
        for (int32_t x = s.left; x < s.right; ++x) {
            const double cx = x + 0.5;
            const double w = m[6] * cx + m[7] * cy + m[8];
            if (w <= 0) continue;
            const double u = (m[0] * cx + m[1] * cy + m[2]) / w;
            const double v = (m[3] * cx + m[4] * cy + m[5]) / w;
            if (!(u >= 0 && v >= 0 && u < s.width && v < s.height)) continue;
            // Bilinear between pixel centres, clamped at the borders.
            const double px = std::clamp(u - 0.5, 0.0, s.width - 1.0), py = std::clamp(v - 0.5, 0.0, s.height - 1.0);
            const int32_t x0 = int32_t(px), y0 = int32_t(py);
            const int32_t x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
            const float fx = float(px - x0), fy = float(py - y0);
            auto sample = [&](const ChannelPlane& plane) {
                const uint8_t* r0 = plane.Row(y0);
                const uint8_t* r1 = plane.Row(y1);
                const float top = r0[x0] + (r0[x1] - r0[x0]) * fx;
                const float bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
                return top + (bottom - top) * fy;
            };
            // The weight falls off linearly toward every edge of the photo.
            const float hatU = float(std::min(u, s.width - u) / s.width * 2);
            const float hatV = float(std::min(v, s.height - v) / s.height * 2);
            float weight = std::max(hatU * hatV, kMinWeight);
            if (s.alpha) weight *= sample(*s.alpha) / 255.0f;
            float* sum = row + std::size_t(x) * 4;
            sum[0] += weight;
            for (int c = 0; c < kCompositeChannels; ++c) sum[1 + c] += weight * sample(*s.planes[c]);
        }
    }
}

}  // namespace

bool IsCompositeFormat(const std::string& path) { return FormatOf(path) != nullptr; }

void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed, const std::string& path) {
    const std::string where = "cannot write panorama '" + path + "': ";
    const Format* format = FormatOf(path);
    if (format == nullptr) throw CompositeError(where + "unknown format (use .png, .jpg or .tif)");

    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    std::vector<Source> sources;
    for (const PlacedPhoto& photo : placed) {
        if (!photo.used) continue;
        int layer = 0;
        while (layer < document.LayerCount() && document.LayerName(layer) != photo.name) ++layer;
        if (layer == document.LayerCount()) throw CompositeError(where + "no photo named '" + photo.name + "'");
        Source source{};
        for (int c = 0; c < kCompositeChannels; ++c) source.planes[c] = &document.Level(layer, Channel(c), 0);
        source.alpha = document.HasTransparency(layer) ? &document.Level(layer, Channel::kTransparency, 0) : nullptr;
        source.width = document.LayerWidth(layer);
        source.height = document.LayerHeight(layer);
        const auto inverse = Inverse(RectangleToQuad(photo.corners, source.width, source.height));
        if (!inverse) continue;  // a degenerate quad covers nothing
        source.toSource = *inverse;
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (int k = 0; k < 4; ++k) {
            left = std::min(left, photo.corners[2 * k]);
            right = std::max(right, photo.corners[2 * k]);
            top = std::min(top, photo.corners[2 * k + 1]);
            bottom = std::max(bottom, photo.corners[2 * k + 1]);
        }
        if (!std::isfinite(left + right + top + bottom)) throw CompositeError(where + "corners are not finite");
        minX = std::min(minX, left), maxX = std::max(maxX, right);
        minY = std::min(minY, top), maxY = std::max(maxY, bottom);
        // Kept as composite pixels once the origin is known.
        source.left = int32_t(std::floor(left)), source.right = int32_t(std::ceil(right));
        source.top = int32_t(std::floor(top)), source.bottom = int32_t(std::ceil(bottom));
        sources.push_back(source);
    }
    if (sources.empty()) throw CompositeError(where + "no photo was placed");
    const double originX = std::floor(minX), originY = std::floor(minY);
    const double widthD = std::ceil(maxX) - originX, heightD = std::ceil(maxY) - originY;
    if (widthD * heightD > double(kMaxCompositePixels))
        throw CompositeError(where + "the panorama would be larger than " + std::to_string(kMaxCompositePixels) +
                             " pixels");
    const int32_t width = int32_t(widthD), height = int32_t(heightD);
    // Composite pixels from the origin: translate the maps and the extents.
    for (Source& s : sources) {
        Matrix& m = s.toSource;
        for (int r = 0; r < 3; ++r) m[3 * r + 2] += m[3 * r] * originX + m[3 * r + 1] * originY;
        s.left = std::clamp(s.left - int32_t(originX), 0, width);
        s.right = std::clamp(s.right - int32_t(originX), 0, width);
        s.top = std::clamp(s.top - int32_t(originY), 0, height);
        s.bottom = std::clamp(s.bottom - int32_t(originY), 0, height);
    }

    QImage picture(width, height, format->keepsTransparency ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull()) throw CompositeError(where + "not enough memory for the picture");
    const QRgb background = format->keepsTransparency ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
    std::vector<float> sums(std::size_t(kBandRows) * width * 4);
    for (int32_t bandTop = 0; bandTop < height; bandTop += kBandRows) {
        const int32_t rows = std::min(kBandRows, height - bandTop);
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (const Source& s : sources) Accumulate(s, bandTop, rows, width, sums.data());
        for (int32_t y = 0; y < rows; ++y) {
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(bandTop + y));
            const float* sum = sums.data() + std::size_t(y) * width * 4;
            for (int32_t x = 0; x < width; ++x, sum += 4) {
                if (sum[0] <= 0) {
                    out[x] = background;
                    continue;
                }
                auto channel = [&](int c) { return int(std::lround(std::clamp(sum[1 + c] / sum[0], 0.0f, 255.0f))); };
                // Planes are blue, green, red.
                out[x] = qRgb(channel(2), channel(1), channel(0));
            }
        }
    }

    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) throw CompositeError(where + file.errorString().toStdString());
    QImageWriter writer(&file, format->writerFormat);
    if (!format->keepsTransparency) writer.setQuality(kJpegQuality);
    if (!writer.write(picture)) {
        file.cancelWriting();
        throw CompositeError(where + writer.errorString().toStdString());
    }
    if (!file.commit()) throw CompositeError(where + file.errorString().toStdString());
}

}  // namespace vl::host
