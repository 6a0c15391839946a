#include "app/PanoramaPreview.h"

#include <algorithm>
#include <cmath>

namespace vl::host {

namespace {

// Samples per side of a preview pixel at most: enough to keep fine texture
// from aliasing into differences between photos.
constexpr int kMaxSamplesPerSide = 3;

}  // namespace

PanoramaPreview::PanoramaPreview(const std::vector<PhotoWarp>& photos, QSize panorama) {
    const double pixels = double(panorama.width()) * panorama.height();
    scale_ = std::min(1.0, std::sqrt(double(kMaxPixels) / pixels));
    size_ = QSize(std::max(1, int(std::ceil(panorama.width() * scale_))),
                  std::max(1, int(std::ceil(panorama.height() * scale_))));
    const int perSide = std::clamp(int(std::ceil(1 / scale_)), 1, kMaxSamplesPerSide);
    const QRect whole(QPoint(0, 0), size_);
    // Panorama coordinates of each preview column's and row's centre and
    // sample points, the same for every photo: worked out once.
    const auto centres = [this](int count) {
        std::vector<double> at(count);
        for (int i = 0; i < count; ++i) at[i] = (i + 0.5) / scale_;
        return at;
    };
    const auto samplePoints = [this, perSide](int count) {
        std::vector<double> at(std::size_t(count) * perSide);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < perSide; ++k)
                at[std::size_t(i) * perSide + k] = (i + (k + 0.5) / perSide) / scale_;
        return at;
    };
    const std::vector<double> centreX = centres(size_.width()), centreY = centres(size_.height());
    const std::vector<double> sampleX = samplePoints(size_.width()), sampleY = samplePoints(size_.height());
    for (const PhotoWarp& warp : photos) {
        const QRect& b = warp.Bounds();
        Photo photo;
        photo.rect = QRect(QPoint(int(std::floor(b.left() * scale_)), int(std::floor(b.top() * scale_))),
                           QPoint(int(std::ceil((b.right() + 1) * scale_)) - 1,
                                  int(std::ceil((b.bottom() + 1) * scale_)) - 1))
                         .intersected(whole);
        photo.samples.resize(std::size_t(photo.rect.width()) * std::max(0, photo.rect.height()));
        Sample* out = photo.samples.data();
        for (int y = photo.rect.top(); y <= photo.rect.bottom(); ++y)
            for (int x = photo.rect.left(); x <= photo.rect.right(); ++x, ++out) {
                *out = Sample{};
                double u, v;
                if (!warp.MapPoint(centreX[x], centreY[y], &u, &v) || !warp.Shows(u, v)) continue;
                out->shown = true;
                out->edgeWeight = warp.EdgeWeight(u, v);
                out->edgeDistance = float(std::min({u, warp.Width() - u, v, warp.Height() - v}));
                int sums[kCompositeChannels] = {};
                int count = 0;
                const double* pointsX = &sampleX[std::size_t(x) * perSide];
                const double* pointsY = &sampleY[std::size_t(y) * perSide];
                for (int j = 0; j < perSide; ++j)
                    for (int i = 0; i < perSide; ++i) {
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
                for (int c = 0; c < kCompositeChannels; ++c)
                    out->value[c] = uint8_t((sums[c] + count / 2) / count);
            }
        photos_.push_back(std::move(photo));
    }
}

}  // namespace vl::host
