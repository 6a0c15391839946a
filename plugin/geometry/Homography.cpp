/*
 * Builds, combines and applies projective maps for row vectors. After and Inverse finish through
 * Normalised, and failures travel as NaN values instead of error codes, so callers have to test
 * the results.
 */
#include "geometry/Homography.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

Homography Homography::FromSimilarity(const Similarity& s) {
    Homography h;
    h.m = Matrix3x3{{s.a, s.b, 0, -s.b, s.a, 0, s.tx, s.ty, 1}};
    return h;
}

Homography Homography::FromRectangle(double width, double height, const DoubleQuad& quad) {
    Homography onto;
    if (pmap_square_quad(quad, onto.m) == kMapBad)
        std::fill(std::begin(onto.m.a), std::end(onto.m.a), std::numeric_limits<double>::quiet_NaN());
    // Shrinks the rectangle to the unit square, which onto then carries to the quad; with width
    // 200, x = 200 becomes 1. Width and height must not be zero.
    Homography toSquare;
    toSquare.m[0][0] = 1 / width;
    toSquare.m[1][1] = 1 / height;
    return onto.After(toSquare);
}

Homography Homography::Scaling(double factor) {
    Homography h;
    h.m[0][0] = h.m[1][1] = factor;
    return h;
}

DoublePoint Homography::Map(DoublePoint p) const {
    const double in[3] = {p.x, p.y, 1};
    double out[3];
    Transform3x3(in, m, out);
    if (out[2] == 0)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {out[0] / out[2], out[1] / out[2]};
}

DoubleQuad Homography::Map(const DoubleQuad& quad) const {
    DoubleQuad mapped;
    for (int k = 0; k < 4; ++k) mapped[k] = Map(quad[k]);
    return mapped;
}

Homography Homography::After(const Homography& other) const {
    Homography h;
    // With row vectors the map applied first stands on the left, hence other.m before m.
    Multiply3x3(other.m, m, h.m);
    return h.Normalised();
}

Homography Homography::Inverse() const {
    Homography h;
    // The adjoint is the inverse times the determinant, a factor that cancels when Map divides by
    // W.
    if (Adjoint3x3(m, h.m) == 0)
        std::fill(std::begin(h.m.a), std::end(h.m.a), std::numeric_limits<double>::quiet_NaN());
    return h.Normalised();
}

Homography Homography::Normalised() const {
    const double w = m[2][2];
    if (w == 0 || w == 1) return *this;
    Homography h = *this;
    for (double& v : h.m.a) v /= w;
    return h;
}

double CornerDistance(const Homography& a, const Homography& b, double width, double height) {
    double largest = 0;
    for (const DoublePoint corner :
         {DoublePoint{0, 0}, DoublePoint{width, 0}, DoublePoint{width, height}, DoublePoint{0, height}}) {
        const double d = (a.Map(corner) - b.Map(corner)).Length();
        // std::max would keep largest when compared with NaN and so hide a failed map.
        if (std::isnan(d)) return d;
        largest = std::max(largest, d);
    }
    return largest;
}

}  // namespace vl
