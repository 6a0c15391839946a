// The panorama at a reduced scale, where exposure gains are fitted and seams
// are found: every photo warped on its own onto a grid of at most
// kMaxPixels pixels, each preview pixel the mean of a few samples over the
// panorama pixels it stands for. Panorama pixel (x, y) falls in preview
// pixel (floor(x * Scale()), floor(y * Scale())); small panoramas are
// previewed at full size.
#pragma once

#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

#include "app/PhotoWarp.h"

namespace vl::host {

class PanoramaPreview {
public:
    static constexpr int64_t kMaxPixels = int64_t(1) << 20;

    // One photo at one preview pixel.
    struct Sample {
        std::array<uint8_t, kCompositeChannels> value;  // blue, green, red
        bool shown;                                     // the photo shows the pixel's centre
        float edgeWeight;                               // PhotoWarp::EdgeWeight at the centre
        float edgeDistance;  // photo pixels from the centre to the photo's nearest edge
    };

    PanoramaPreview(const std::vector<PhotoWarp>& photos, QSize panorama);

    double Scale() const { return scale_; }
    QSize Size() const { return size_; }
    int PhotoCount() const { return int(photos_.size()); }
    // The preview pixels a photo's bounds cover.
    const QRect& Rect(int photo) const { return photos_[photo].rect; }
    // The photo at preview pixel (x, y), or null where it shows nothing.
    const Sample* At(int photo, int x, int y) const {
        const Photo& p = photos_[photo];
        // rect is empty or has its corners in order: QRect::contains, inline.
        if (x < p.rect.left() || x > p.rect.right() || y < p.rect.top() || y > p.rect.bottom())
            return nullptr;
        const Sample& sample =
            p.samples[std::size_t(y - p.rect.top()) * p.rect.width() + (x - p.rect.left())];
        return sample.shown ? &sample : nullptr;
    }

private:
    struct Photo {
        QRect rect;
        std::vector<Sample> samples;  // rect's rows, top first
    };

    double scale_;
    QSize size_;
    std::vector<Photo> photos_;
};

}  // namespace vl::host
