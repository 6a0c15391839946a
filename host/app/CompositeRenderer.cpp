/*
 * Warps the placed photos into one panorama and blends them as a weighted mean. The constructor
 * fixes which photos take part, their order and the common origin; every later picture goes
 * through RenderSources, which shares out bands of rows among workers. For each band Accumulate
 * adds every photo's weight and weighted colours to float sums, and the division by the total
 * weight comes last. Gains are optional and affect only pictures rendered after SetGains.
 */
#include "app/CompositeRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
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
// Below the largest int (2^31 - 1), so a width or height that passes the check converts to int
// without overflow.
constexpr double kMaxCompositeSide = 1 << 30;
// Keeps a pixel inside a photo from weighing nothing at the very edge, where it would otherwise be
// taken for uncovered.
constexpr float kMinWeight = 1e-6f;
// Rendering threads at most.
constexpr int kMaxWorkers = 8;
// Weight and three colour sums per pixel.
constexpr int kSums = 4;

// Threads for rendering rows: one per core, at most kMaxWorkers, no more
// than there are bands.
int Workers(int rows) {
    // Rounds up, so 33 rows make two bands.
    const int bands = (rows + kBandRows - 1) / kBandRows;
    // The inner max matters for zero rows: std::clamp needs an upper bound no lower than its lower
    // bound of 1.
    return std::clamp(UsableCores(), 1, std::max(1, std::min(bands, kMaxWorkers)));
}

}  // namespace

// photos_ keeps the order of placed but leaves out unused and degenerate ones, so an index into it
// is not an index into placed. Gains and photo numbers elsewhere follow photos_.
CompositeRenderer::CompositeRenderer(const HostDocument& document, const std::vector<PlacedPhoto>& placed) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const PlacedPhoto& photo : placed) {
        if (!photo.used) continue;
        int layer = 0;
        while (layer < document.LayerCount() && document.LayerName(layer) != photo.name) ++layer;
        if (layer == document.LayerCount()) throw CompositeError("no photo named '" + photo.name + "'");
        auto warp = PhotoWarp::Place(document, layer, photo.corners);
        if (!warp) continue;  // a degenerate quad covers nothing
        const auto& extent = warp->Extent();
        // One infinite or NaN term makes the sum non-finite, so a single test covers all four. It
        // has to come before the min and max below, which would silently pass over a NaN.
        if (!std::isfinite(extent[0] + extent[1] + extent[2] + extent[3]))
            throw CompositeError("the corners of '" + photo.name + "' are not finite");
        minX = std::min(minX, extent[0]), minY = std::min(minY, extent[1]);
        maxX = std::max(maxX, extent[2]), maxY = std::max(maxY, extent[3]);
        photos_.push_back(std::move(*warp));
    }
    if (photos_.empty()) throw CompositeError("no photo was placed");
    // Rounding outward keeps partly covered edge pixels: x from -10.4 to 20.2 gives origin -11 and
    // width 21 + 11 = 32.
    const double originX = std::floor(minX), originY = std::floor(minY);
    const double width = std::ceil(maxX) - originX, height = std::ceil(maxY) - originY;
    // Compared as doubles, before the conversion to int, so that huge extents cannot overflow on
    // the way to the check.
    if (width * height > double(kMaxCompositePixels) || width > kMaxCompositeSide ||
        height > kMaxCompositeSide)
        throw CompositeError("the panorama would be larger than " + std::to_string(kMaxCompositePixels) +
                             " pixels");
    size_ = QSize(int(width), int(height));
    // Panorama pixels count from the origin.
    for (PhotoWarp& photo : photos_) photo.SetOrigin(originX, originY, size_);
}

void CompositeRenderer::SetGains(const std::vector<ChannelGains>& gains) {
    gains_ = std::make_unique<GainTables>(gains);
}

QImage CompositeRenderer::Render(const QRect& area, bool transparent) const {
    std::vector<int> all(photos_.size());
    for (std::size_t photo = 0; photo < all.size(); ++photo) all[photo] = int(photo);
    return RenderSources(area, all, transparent);
}

QImage CompositeRenderer::RenderPhoto(int photo) const {
    return RenderSources(photos_[photo].Bounds(), {photo}, true);
}

// Rows reach takeRow on the calling thread and in order, although workers render them. The pointer
// is good only during the call, since the strip's picture is dropped afterwards. With four workers
// a strip is 128 rows, so 300 rows come as 128, 128 and 44.
bool CompositeRenderer::RenderRows(bool transparent, const std::function<void(const QRgb* row)>& takeRow,
                                   const std::function<bool(double fraction)>& progress) const {
    const int rowsAtATime = kBandRows * Workers(size_.height());
    for (int top = 0; top < size_.height(); top += rowsAtATime) {
        const QRect rows(0, top, size_.width(), std::min(rowsAtATime, size_.height() - top));
        const QImage part = Render(rows, transparent);
        Watchdog::Beat();
        for (int y = 0; y < part.height(); ++y) takeRow(reinterpret_cast<const QRgb*>(part.constScanLine(y)));
        // QRect's bottom is its last row, hence the + 1, which makes the final fraction exactly 1.
        // Rows handed over before a cancel are not taken back.
        if (progress && !progress(double(rows.bottom() + 1) / size_.height())) return false;
    }
    return true;
}

QImage CompositeRenderer::RenderSources(const QRect& area, const std::vector<int>& photos,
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
        // Allocated once per worker and reused from band to band, which is why it is cleared
        // before each band.
        std::vector<float> sums(std::size_t(kBandRows) * width * kSums);
        // The atomic increment hands each index to one worker only. The failed flag is read
        // between bands, so a band under way is completed.
        for (int index = nextBand++; index < bands && !failed; index = nextBand++) {
            const int bandTop = area.top() + index * kBandRows;
            const QRect band(area.left(), bandTop, width, std::min(kBandRows, area.bottom() + 1 - bandTop));
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int photo : photos) Accumulate(photo, band, sums.data());
            for (int y = 0; y < band.height(); ++y) {
                // The picture is not shared with another QImage, so scanLine does not detach and
                // workers can write their separate rows at once.
                auto* out = reinterpret_cast<QRgb*>(picture.scanLine(bandTop - area.top() + y));
                const float* sum = sums.data() + std::size_t(y) * width * kSums;
                for (int x = 0; x < width; ++x, sum += kSums) {
                    // Either no photo covers the pixel or those that do are fully transparent
                    // there; dividing would be by zero.
                    if (sum[0] <= 0) {
                        out[x] = background;
                        continue;
                    }
                    // Weights 0.75 and 0.25 on values 100 and 200 sum to 125 over a weight of 1,
                    // giving 125. The result is opaque: a photo's alpha shifts the mix between
                    // photos but does not make the pixel translucent.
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
void CompositeRenderer::Accumulate(int photo, const QRect& band, float* sums) const {
    const PhotoWarp& p = photos_[photo];
    const QRect covered = p.Bounds().intersected(band);
    if (covered.isEmpty()) return;
    const ChannelPlane* alpha = p.Alpha();
    for (int32_t y = covered.top(); y <= covered.bottom(); ++y) {
        float* row = sums + std::size_t(y - band.top()) * band.width() * kSums;
        for (int32_t x = covered.left(); x <= covered.right(); ++x) {
            double u, v;
            // Bounds is a rectangle around a quad that may be slanted, so pixels in its corners
            // can miss the photo.
            if (!p.SourcePoint(x, y, &u, &v) || !p.Inside(u, v)) continue;
            // Found once and shared by the alpha and all colour planes, which must be sampled at
            // the same place.
            const PhotoWarp::Footprint at = p.FootprintAt(u, v);
            float weight = std::max(p.EdgeWeight(u, v), kMinWeight);
            // Applied after the minimum weight, so an alpha of 0 still brings the weight to 0.
            if (alpha) weight *= PhotoWarp::Sample(*alpha, at) / 255.0f;
            float* sum = row + std::size_t(x - band.left()) * kSums;
            sum[0] += weight;
            for (int c = 0; c < kCompositeChannels; ++c)
                sum[1 + c] +=
                    weight * PhotoWarp::Sample(p.Plane(c), at, gains_ ? gains_->Table(photo, c) : nullptr);
        }
    }
}

}  // namespace vl::host
