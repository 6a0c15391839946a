// A used photo's place in the finished panorama: its full-size planes and
// the projective map from panorama pixels back to photo pixels. Pixel
// centres map to pixel centres: panorama pixel (x, y) stands for the point
// (x + 0.5, y + 0.5), photo pixel (u, v) covers [u, u + 1) x [v, v + 1).
// Samples are bilinear between photo pixel centres, clamped at the photo's
// border, so a point just outside the photo takes its edge's colour.
#pragma once

#include <QRect>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "services/HostDocument.h"

namespace vl::host {

class PhotoWarp {
public:
    // A projective map as a 3x3 matrix acting on column vectors (x, y, 1).
    using Matrix = std::array<double, 9>;
    // Corners x0 y0 .. x3 y3: top-left, top-right, bottom-right, bottom-left.
    using Corners = std::array<double, 8>;

    // The photo of a layer placed at corners (in the coordinates the corners
    // are given in); nullopt when the quad is degenerate and covers nothing.
    static std::optional<PhotoWarp> Place(const HostDocument& document, int layer, const Corners& corners);

    // The quad's bounding box in the corners' coordinates: left, top, right,
    // bottom (not finite when a corner is not).
    const std::array<double, 4>& Extent() const { return extent_; }
    // Moves the panorama's origin to (x, y) of the corners' coordinates, for
    // a panorama of the given size.
    void SetOrigin(double x, double y, const QSize& panorama);

    const std::string& Name() const { return name_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The panorama pixels the photo covers (its quad's bounding box).
    const QRect& Bounds() const { return bounds_; }
    const ChannelPlane& Plane(int channel) const { return *planes_[channel]; }
    const ChannelPlane* Alpha() const { return alpha_; }
    // Whether the map is a shift by whole pixels: the photo's pixels are the
    // panorama's, unresampled, at ShiftX(), ShiftY().
    bool IsWholePixelShift() const { return wholeShift_; }
    int32_t ShiftX() const { return shiftX_; }
    int32_t ShiftY() const { return shiftY_; }

    // The photo point that panorama pixel (x, y)'s centre shows; false when
    // the pixel lies beyond the quad's horizon.
    bool SourcePoint(int32_t x, int32_t y, double* u, double* v) const {
        return MapPoint(x + 0.5, y + 0.5, u, v);
    }
    // The photo point at panorama point (x, y), in the same way.
    bool MapPoint(double cx, double cy, double* u, double* v) const {
        const Matrix& m = toSource_;
        const double w = m[6] * cx + m[7] * cy + m[8];
        if (w <= 0) return false;
        *u = (m[0] * cx + m[1] * cy + m[2]) / w;
        *v = (m[3] * cx + m[4] * cy + m[5]) / w;
        return true;
    }
    bool Inside(double u, double v) const { return u >= 0 && v >= 0 && u < width_ && v < height_; }
    // Whether the photo shows photo point (u, v): inside it and, when it has
    // transparency, at least half opaque there.
    bool Shows(double u, double v) const {
        return Inside(u, v) && (!alpha_ || alpha_->Row(int32_t(v))[int32_t(u)] >= kHalfOpaque);
    }
    // The nearest pixel's value of a plane of this photo at photo point (u, v).
    uint8_t Nearest(const ChannelPlane& plane, double u, double v) const {
        return plane.Row(std::clamp(int32_t(v), 0, height_ - 1))[std::clamp(int32_t(u), 0, width_ - 1)];
    }

    // The four pixels around photo point (u, v) and its place between their
    // centres, the same for every plane of the photo.
    struct Footprint {
        int32_t x0, y0, x1, y1;
        float fx, fy;
    };
    Footprint FootprintAt(double u, double v) const {
        const double px = std::clamp(u - 0.5, 0.0, width_ - 1.0),
                     py = std::clamp(v - 0.5, 0.0, height_ - 1.0);
        const int32_t x0 = int32_t(px), y0 = int32_t(py);
        return {x0,
                y0,
                std::min(x0 + 1, width_ - 1),
                std::min(y0 + 1, height_ - 1),
                float(px - x0),
                float(py - y0)};
    }
    // Bilinear sample of a plane of this photo over a footprint, through
    // table (256 entries, one per 8-bit value) when given.
    static float Sample(const ChannelPlane& plane, const Footprint& at, const float* table = nullptr) {
        const uint8_t* r0 = plane.Row(at.y0);
        const uint8_t* r1 = plane.Row(at.y1);
        auto value = [table](uint8_t byte) { return table ? table[byte] : float(byte); };
        const float top = value(r0[at.x0]) + (value(r0[at.x1]) - value(r0[at.x0])) * at.fx;
        const float bottom = value(r1[at.x0]) + (value(r1[at.x1]) - value(r1[at.x0])) * at.fx;
        return top + (bottom - top) * at.fy;
    }

    // A weight that falls off linearly from 1 at the photo's centre to 0 at
    // each of its edges.
    float EdgeWeight(double u, double v) const {
        const float hatU = float(std::min(u, width_ - u) / width_ * 2);
        const float hatV = float(std::min(v, height_ - v) / height_ * 2);
        return hatU * hatV;
    }

private:
    static constexpr uint8_t kHalfOpaque = 128;

    PhotoWarp() = default;

    std::string name_;
    const ChannelPlane* planes_[kCompositeChannels] = {};
    const ChannelPlane* alpha_ = nullptr;  // null when opaque
    int32_t width_ = 0, height_ = 0;
    Matrix toSource_{};  // panorama pixel -> photo pixel
    std::array<double, 4> extent_{};
    QRect bounds_;
    bool wholeShift_ = false;
    int32_t shiftX_ = 0, shiftY_ = 0;
};

}  // namespace vl::host
