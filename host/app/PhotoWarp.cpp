/*
 * Works out where a layer's photo lies in the panorama and how panorama pixels lead back to photo
 * pixels. Place maps the photo's rectangle onto the corner quad, inverts that map and keeps the
 * quad's bounding box, still in the corners' coordinates. SetOrigin then rebases the map to the
 * panorama's origin and derives the pixel bounds and the whole-pixel shift from it. It changes the
 * map in place but not the bounding box, so it belongs once after each Place.
 */
#include "app/PhotoWarp.h"

#include <cmath>

namespace vl::host {

namespace {

using Matrix = PhotoWarp::Matrix;

// A map counts as a whole-pixel shift when it is one to this precision.
constexpr double kShiftTolerance = 1e-9;

// The map from the rectangle (0, 0)-(width, height) onto the quad whose
// corners are top-left, top-right, bottom-right, bottom-left.
Matrix RectangleToQuad(const PhotoWarp::Corners& q, double width, double height) {
    const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
    // Both sums are zero for a parallelogram; g and h then stay 0 and the map is affine.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        // Zero when the last three corners lie on one line. The division then makes g and h
        // infinite or NaN, which Inverse rejects through its determinant.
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
    // The adjugate is the inverse times the determinant. MapPoint divides by w, so the scale
    // cancels, but its sign remains and decides the w <= 0 test.
    const Matrix adjugate = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    const double det = m[0] * adjugate[0] + m[1] * adjugate[3] + m[2] * adjugate[6];
    if (!std::isfinite(det) || std::abs(det) < 1e-300) return std::nullopt;
    return adjugate;
}

bool IsWhole(double value) {
    return std::abs(value - std::round(value)) < kShiftTolerance;
}

}  // namespace

std::optional<PhotoWarp> PhotoWarp::Place(const HostDocument& document, int layer, const Corners& corners) {
    PhotoWarp photo;
    photo.name_ = document.LayerName(layer);
    // Pointers into the document, not copies: the planes must outlive this object.
    for (int c = 0; c < kCompositeChannels; ++c) photo.planes_[c] = &document.Level(layer, Channel(c), 0);
    photo.alpha_ =
        document.HasTransparency(layer) ? &document.Level(layer, Channel::kTransparency, 0) : nullptr;
    photo.width_ = document.LayerWidth(layer);
    photo.height_ = document.LayerHeight(layer);
    const auto inverse = Inverse(RectangleToQuad(corners, photo.width_, photo.height_));
    if (!inverse) return std::nullopt;
    photo.toSource_ = *inverse;
    photo.extent_ = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 4; ++k) {
        photo.extent_[0] = std::min(photo.extent_[0], corners[2 * k]);
        photo.extent_[1] = std::min(photo.extent_[1], corners[2 * k + 1]);
        photo.extent_[2] = std::max(photo.extent_[2], corners[2 * k]);
        photo.extent_[3] = std::max(photo.extent_[3], corners[2 * k + 1]);
    }
    return photo;
}

void PhotoWarp::SetOrigin(double x, double y, const QSize& panorama) {
    Matrix& m = toSource_;
    // Panorama point p is corner point p + (x, y), so the offset goes into the last column. For an
    // unscaled photo with its left edge at 10 and an origin of 4, the offset goes from -10 to -6.
    for (int r = 0; r < 3; ++r) m[3 * r + 2] += m[3 * r] * x + m[3 * r + 1] * y;
    const auto& e = extent_;
    // QRect includes both of its corner points, hence the - 1: edges at 0.4 and 10.2 give columns
    // 0 to 10.
    const QRect covered(QPoint(int(std::floor(e[0] - x)), int(std::floor(e[1] - y))),
                        QPoint(int(std::ceil(e[2] - x)) - 1, int(std::ceil(e[3] - y)) - 1));
    bounds_ = covered.intersected(QRect(QPoint(0, 0), panorama));
    // The map is a shift when its linear part is the identity; the photo's
    // pixels then land on panorama pixels when the shift is whole.
    const double w = m[8];
    // The map has an arbitrary scale, so entries are compared after division by w, which the
    // earlier w > 0 test guards.
    wholeShift_ = std::abs(m[6]) < kShiftTolerance && std::abs(m[7]) < kShiftTolerance && w > 0 &&
                  std::abs(m[0] / w - 1) < kShiftTolerance && std::abs(m[1] / w) < kShiftTolerance &&
                  std::abs(m[3] / w) < kShiftTolerance && std::abs(m[4] / w - 1) < kShiftTolerance &&
                  IsWhole(m[2] / w) && IsWhole(m[5] / w);
    if (wholeShift_) {
        // The map leads from panorama to photo, so the photo's own position is the negated offset:
        // -6 gives ShiftX() 6.
        shiftX_ = -int32_t(std::lround(m[2] / w));
        shiftY_ = -int32_t(std::lround(m[5] / w));
    }
}

}  // namespace vl::host
