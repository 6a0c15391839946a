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
                if (!warp.MapPoint((x + 0.5) / scale_, (y + 0.5) / scale_, &u, &v) || !warp.Shows(u, v))
                    continue;
                out->shown = true;
                out->edgeWeight = warp.EdgeWeight(u, v);
                out->edgeDistance = float(std::min({u, warp.Width() - u, v, warp.Height() - v}));
                int sums[kCompositeChannels] = {};
                int count = 0;
                for (int j = 0; j < perSide; ++j)
                    for (int i = 0; i < perSide; ++i) {
                        double su, sv;
                        if (!warp.MapPoint((x + (i + 0.5) / perSide) / scale_,
                                           (y + (j + 0.5) / perSide) / scale_, &su, &sv))
                            continue;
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
