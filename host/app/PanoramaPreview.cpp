#include "app/PanoramaPreview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::host {

namespace {

// Samples per side of a preview pixel at most: enough to keep fine texture
// from aliasing into differences between photos.
constexpr int kMaxSamplesPerSide = 3;

// Panorama coordinates of a preview line's pixel centres.
std::vector<double> Centres(int count, double scale) {
    std::vector<double> at(count);
    for (int i = 0; i < count; ++i) at[i] = (i + 0.5) / scale;
    return at;
}

// Panorama coordinates of a preview line's sample points, perSide a pixel.
std::vector<double> SamplePoints(int count, int perSide, double scale) {
    std::vector<double> at(std::size_t(count) * perSide);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < perSide; ++k)
            at[std::size_t(i) * perSide + k] = (i + (k + 0.5) / perSide) / scale;
    return at;
}

// The preview pixels of rect as one photo shows them, kPerSide by kPerSide
// samples a pixel, into out (rect's rows, top first). The lines' points are
// the whole preview's.
template <int kPerSide>
void PreviewPhoto(const PhotoWarp& warp, const QRect& rect, const std::vector<double>& centreX,
                  const std::vector<double>& centreY, const std::vector<double>& sampleX,
                  const std::vector<double>& sampleY, PanoramaPreview::Sample* out) {
    constexpr int kAll = kPerSide * kPerSide;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x, ++out) {
            *out = PanoramaPreview::Sample{};
            double u, v;
            if (!warp.MapPoint(centreX[x], centreY[y], &u, &v) || !warp.Shows(u, v)) continue;
            out->shown = true;
            out->edgeWeight = warp.EdgeWeight(u, v);
            out->edgeDistance = float(std::min({u, warp.Width() - u, v, warp.Height() - v}));
            if constexpr (kPerSide == 1) {
                // The one sample point is the centre.
                for (int c = 0; c < kCompositeChannels; ++c)
                    out->value[c] = warp.Nearest(warp.Plane(c), u, v);
                continue;
            }
            int sums[kCompositeChannels] = {};
            int count = 0;
            const double* pointsX = &sampleX[std::size_t(x) * kPerSide];
            const double* pointsY = &sampleY[std::size_t(y) * kPerSide];
            for (int j = 0; j < kPerSide; ++j)
                for (int i = 0; i < kPerSide; ++i) {
                    double su, sv;
                    if (!warp.MapPoint(pointsX[i], pointsY[j], &su, &sv)) continue;
                    for (int c = 0; c < kCompositeChannels; ++c)
                        sums[c] += warp.Nearest(warp.Plane(c), su, sv);
                    ++count;
                }
            if (count == 0) {  // beyond the horizon all but at the centre
                out->shown = false;
                continue;
            }
            // Rounded to the nearest, halves up; every sample counted is the
            // common case, and a division by a constant.
            for (int c = 0; c < kCompositeChannels; ++c)
                out->value[c] =
                    uint8_t(count == kAll ? (sums[c] + kAll / 2) / kAll : (sums[c] + count / 2) / count);
        }
}

}  // namespace

PanoramaPreview::PanoramaPreview(const std::vector<PhotoWarp>& photos, QSize panorama) {
    const double pixels = double(panorama.width()) * panorama.height();
    scale_ = std::min(1.0, std::sqrt(double(kMaxPixels) / pixels));
    size_ = QSize(std::max(1, int(std::ceil(panorama.width() * scale_))),
                  std::max(1, int(std::ceil(panorama.height() * scale_))));
    const int perSide = std::clamp(int(std::ceil(1 / scale_)), 1, kMaxSamplesPerSide);
    const QRect whole(QPoint(0, 0), size_);
    // The same points for every photo.
    const std::vector<double> centreX = Centres(size_.width(), scale_),
                              centreY = Centres(size_.height(), scale_);
    const std::vector<double> sampleX = SamplePoints(size_.width(), perSide, scale_),
                              sampleY = SamplePoints(size_.height(), perSide, scale_);
    const auto preview = perSide == 1   ? PreviewPhoto<1>
                         : perSide == 2 ? PreviewPhoto<2>
                                        : PreviewPhoto<kMaxSamplesPerSide>;
    for (const PhotoWarp& warp : photos) {
        const QRect& b = warp.Bounds();
        Photo photo;
        photo.rect = QRect(QPoint(int(std::floor(b.left() * scale_)), int(std::floor(b.top() * scale_))),
                           QPoint(int(std::ceil((b.right() + 1) * scale_)) - 1,
                                  int(std::ceil((b.bottom() + 1) * scale_)) - 1))
                         .intersected(whole);
        photo.samples.resize(std::size_t(photo.rect.width()) * std::max(0, photo.rect.height()));
        preview(warp, photo.rect, centreX, centreY, sampleX, sampleY, photo.samples.data());
        photos_.push_back(std::move(photo));
    }
}

}  // namespace vl::host
