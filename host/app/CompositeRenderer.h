// The finished panorama's pixels: every used photo read at full size,
// warped by the projective map from its full rectangle to its placed corners
// (bilinear), blended with weights that fall off toward each photo's edges
// so that seams are soft. Rendered in bands of rows spread over the
// machine's cores; the blend needs memory for one band per core only.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GainTables.h"
#include "app/PhotoWarp.h"
#include "app/ResultText.h"
#include "services/HostDocument.h"

namespace vl::host {

class CompositeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The write was cancelled through its progress callback.
class CompositeCancelled : public CompositeError {
public:
    using CompositeError::CompositeError;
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
    int PhotoCount() const { return int(photos_.size()); }
    const std::string& PhotoName(int photo) const { return photos_[photo].Name(); }
    // The panorama pixels a photo covers.
    QRect PhotoBounds(int photo) const { return photos_[photo].Bounds(); }
    const std::vector<PhotoWarp>& Photos() const { return photos_; }

    // Exposure gains, one set per photo in Photos() order, applied to every
    // picture rendered from now on.
    void SetGains(const std::vector<ChannelGains>& gains);

    // The area of the panorama with every photo blended; uncovered pixels
    // are transparent (ARGB32) or white (RGB32).
    QImage Render(const QRect& area, bool transparent) const;
    // One photo alone over its bounds, transparent where it is not.
    QImage RenderPhoto(int photo) const;
    // The whole panorama handed over row by row, top first, a few bands at a
    // time: memory for the rows in flight only, whatever the panorama's size.
    // progress, when given, hears the fraction done after each few bands;
    // when it returns false the rendering stops and RenderRows returns false.
    bool RenderRows(bool transparent, const std::function<void(const QRgb* row)>& takeRow,
                    const std::function<bool(double fraction)>& progress = {}) const;

private:
    QImage RenderSources(const QRect& area, const std::vector<int>& photos, bool transparent) const;
    void Accumulate(int photo, const QRect& band, float* sums) const;

    std::vector<PhotoWarp> photos_;
    std::unique_ptr<GainTables> gains_;  // null: the photos as they are
    QSize size_;
};

}  // namespace vl::host
