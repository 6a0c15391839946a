#include "app/CompositeRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>

#include "app/WorkerThreads.h"
#include "services/Watchdog.h"

namespace vl::host {

namespace {

// Rows rendered at a time: the float sums of one band are all the memory the
// blend needs beyond the finished picture.
constexpr int32_t kBandRows = 32;
// The largest panorama rendered; a side must also fit a picture's int size.
constexpr int64_t kMaxCompositePixels = int64_t(1) << 32;
constexpr double kMaxCompositeSide = 1 << 30;
constexpr float kMinWeight = 1e-6f;
// Rendering threads at most.
constexpr int kMaxWorkers = 8;
// Weight and three colour sums per pixel.
constexpr int kSums = 4;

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

// Threads for rendering rows: one per core, at most kMaxWorkers, no more
// than there are bands.
int Workers(int rows) {
    const int bands = (rows + kBandRows - 1) / kBandRows;
    return std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, std::min(bands, kMaxWorkers)));
}

}  // namespace

CompositeRenderer::CompositeRenderer(const HostDocument& document, const std::vector<PlacedPhoto>& placed) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    std::vector<std::array<double, 4>> extents;
    for (const PlacedPhoto& photo : placed) {
        if (!photo.used) continue;
        int layer = 0;
        while (layer < document.LayerCount() && document.LayerName(layer) != photo.name) ++layer;
        if (layer == document.LayerCount()) throw CompositeError("no photo named '" + photo.name + "'");
        Source source{};
        source.name = photo.name;
        for (int c = 0; c < kCompositeChannels; ++c) source.planes[c] = &document.Level(layer, Channel(c), 0);
        source.alpha =
            document.HasTransparency(layer) ? &document.Level(layer, Channel::kTransparency, 0) : nullptr;
        source.width = document.LayerWidth(layer);
        source.height = document.LayerHeight(layer);
        const auto inverse = Inverse(RectangleToQuad(photo.corners, source.width, source.height));
        if (!inverse) continue;  // a degenerate quad covers nothing
        source.toSource = *inverse;
        std::array<double, 4> extent{INFINITY, INFINITY, -INFINITY, -INFINITY};  // left, top, right, bottom
        for (int k = 0; k < 4; ++k) {
            extent[0] = std::min(extent[0], photo.corners[2 * k]);
            extent[1] = std::min(extent[1], photo.corners[2 * k + 1]);
            extent[2] = std::max(extent[2], photo.corners[2 * k]);
            extent[3] = std::max(extent[3], photo.corners[2 * k + 1]);
        }
        if (!std::isfinite(extent[0] + extent[1] + extent[2] + extent[3]))
            throw CompositeError("the corners of '" + photo.name + "' are not finite");
        minX = std::min(minX, extent[0]), minY = std::min(minY, extent[1]);
        maxX = std::max(maxX, extent[2]), maxY = std::max(maxY, extent[3]);
        sources_.push_back(source);
        extents.push_back(extent);
    }
    if (sources_.empty()) throw CompositeError("no photo was placed");
    const double originX = std::floor(minX), originY = std::floor(minY);
    const double width = std::ceil(maxX) - originX, height = std::ceil(maxY) - originY;
    if (width * height > double(kMaxCompositePixels) || width > kMaxCompositeSide ||
        height > kMaxCompositeSide)
        throw CompositeError("the panorama would be larger than " + std::to_string(kMaxCompositePixels) +
                             " pixels");
    size_ = QSize(int(width), int(height));
    // Panorama pixels count from the origin: translate the maps and extents.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        Matrix& m = sources_[i].toSource;
        for (int r = 0; r < 3; ++r) m[3 * r + 2] += m[3 * r] * originX + m[3 * r + 1] * originY;
        const auto& e = extents[i];
        const QRect covered(QPoint(int(std::floor(e[0] - originX)), int(std::floor(e[1] - originY))),
                            QPoint(int(std::ceil(e[2] - originX)) - 1, int(std::ceil(e[3] - originY)) - 1));
        sources_[i].bounds = covered.intersected(QRect(QPoint(0, 0), size_));
    }
}

QImage CompositeRenderer::Render(const QRect& area, bool transparent) const {
    std::vector<const Source*> all;
    for (const Source& source : sources_) all.push_back(&source);
    return RenderSources(area, all, transparent);
}

QImage CompositeRenderer::RenderPhoto(int photo) const {
    return RenderSources(sources_[photo].bounds, {&sources_[photo]}, true);
}

void CompositeRenderer::RenderRows(bool transparent,
                                   const std::function<void(const QRgb* row)>& takeRow) const {
    const int rowsAtATime = kBandRows * Workers(size_.height());
    for (int top = 0; top < size_.height(); top += rowsAtATime) {
        const QRect rows(0, top, size_.width(), std::min(rowsAtATime, size_.height() - top));
        const QImage part = Render(rows, transparent);
        Watchdog::Beat();
        for (int y = 0; y < part.height(); ++y) takeRow(reinterpret_cast<const QRgb*>(part.constScanLine(y)));
    }
}

QImage CompositeRenderer::RenderSources(const QRect& area, const std::vector<const Source*>& sources,
                                        bool transparent) const {
    QImage picture(area.size(), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull()) throw CompositeError("not enough memory for a picture of that size");
    const QRgb background = transparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
    const int width = area.width();
    const int bands = (area.height() + kBandRows - 1) / kBandRows;
    // Bands are independent: each worker takes the next one and writes only
    // its rows of the picture, with sums of its own.
    std::atomic<int> nextBand{0};
    RunOnWorkers(Workers(area.height()), [&](const std::atomic<bool>& failed) {
        std::vector<float> sums(std::size_t(kBandRows) * width * kSums);
        for (int index = nextBand++; index < bands && !failed; index = nextBand++) {
            const int bandTop = area.top() + index * kBandRows;
            const QRect band(area.left(), bandTop, width, std::min(kBandRows, area.bottom() + 1 - bandTop));
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (const Source* source : sources) Accumulate(*source, band, sums.data());
            for (int y = 0; y < band.height(); ++y) {
                auto* out = reinterpret_cast<QRgb*>(picture.scanLine(bandTop - area.top() + y));
                const float* sum = sums.data() + std::size_t(y) * width * kSums;
                for (int x = 0; x < width; ++x, sum += kSums) {
                    if (sum[0] <= 0) {
                        out[x] = background;
                        continue;
                    }
                    auto channel = [&](int c) {
                        return int(std::lround(std::clamp(sum[1 + c] / sum[0], 0.0f, 255.0f)));
                    };
                    // Planes are blue, green, red.
                    out[x] = qRgb(channel(2), channel(1), channel(0));
                }
            }
        }
    });
    return picture;
}

// Adds one photo to the band's sums of weight and weighted colour.
void CompositeRenderer::Accumulate(const Source& s, const QRect& band, float* sums) {
    const QRect covered = s.bounds.intersected(band);
    if (covered.isEmpty()) return;
    const Matrix& m = s.toSource;
    for (int32_t y = covered.top(); y <= covered.bottom(); ++y) {
        float* row = sums + std::size_t(y - band.top()) * band.width() * kSums;
        const double cy = y + 0.5;
        for (int32_t x = covered.left(); x <= covered.right(); ++x) {
            const double cx = x + 0.5;
            const double w = m[6] * cx + m[7] * cy + m[8];
            if (w <= 0) continue;
            const double u = (m[0] * cx + m[1] * cy + m[2]) / w;
            const double v = (m[3] * cx + m[4] * cy + m[5]) / w;
            if (!(u >= 0 && v >= 0 && u < s.width && v < s.height)) continue;
            // Bilinear between pixel centres, clamped at the borders.
            const double px = std::clamp(u - 0.5, 0.0, s.width - 1.0),
                         py = std::clamp(v - 0.5, 0.0, s.height - 1.0);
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
            float* sum = row + std::size_t(x - band.left()) * kSums;
            sum[0] += weight;
            for (int c = 0; c < kCompositeChannels; ++c) sum[1 + c] += weight * sample(*s.planes[c]);
        }
    }
}

}  // namespace vl::host
