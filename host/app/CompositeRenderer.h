// The finished panorama's pixels: every used photo read at full size,
// warped by the projective map from its full rectangle to its placed corners
// (bilinear), blended with weights that fall off toward each photo's edges
// so that seams are soft. Rendered in bands of rows spread over the
// machine's cores; the blend needs memory for one band per core only.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ResultText.h"
#include "services/HostDocument.h"

namespace vl::host {

class CompositeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CompositeRenderer {
public:
    // The used photos of placed, each the document layer of its name; both
    // must outlive the renderer. Throws CompositeError (naming the problem
    // only) when nothing is used, a photo is unknown, corners are not finite
    // or the panorama would be too large.
    CompositeRenderer(const HostDocument& document, const std::vector<PlacedPhoto>& placed);

    // The panorama's size: the bounding box of the used photos.
    QSize Size() const { return size_; }
    int PhotoCount() const { return int(sources_.size()); }
    const std::string& PhotoName(int photo) const { return sources_[photo].name; }
    // The panorama pixels a photo covers.
    QRect PhotoBounds(int photo) const { return sources_[photo].bounds; }

    // The area of the panorama with every photo blended; uncovered pixels
    // are transparent (ARGB32) or white (RGB32).
    QImage Render(const QRect& area, bool transparent) const;
    // One photo alone over its bounds, transparent where it is not.
    QImage RenderPhoto(int photo) const;
    // The whole panorama handed over row by row, top first, a few bands at a
    // time: memory for the rows in flight only, whatever the panorama's size.
    void RenderRows(bool transparent, const std::function<void(const QRgb* row)>& takeRow) const;

private:
    // A projective map as a 3x3 matrix acting on column vectors (x, y, 1).
    using Matrix = std::array<double, 9>;
    struct Source {
        std::string name;
        const ChannelPlane* planes[kCompositeChannels];
        const ChannelPlane* alpha;  // null when opaque
        int32_t width, height;
        Matrix toSource;  // panorama pixel -> photo pixel
        QRect bounds;     // panorama pixels it covers
    };
    QImage RenderSources(const QRect& area, const std::vector<const Source*>& sources,
                         bool transparent) const;
    static void Accumulate(const Source& source, const QRect& band, float* sums);

    std::vector<Source> sources_;
    QSize size_;
};

}  // namespace vl::host
