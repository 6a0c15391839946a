/*
 * Solves the projective map between two arbitrary quadrilaterals as one 8×8 linear system. The
 * constructor only stores the corner pairs; the base class's Prepare later copies the destination
 * corners into vertices_ and calls Solve, which leaves the destination → source matrix in
 * forward_.
 */
#include "geometry/TFullQuadMap.h"

#include <algorithm>

#include "geometry/LinearAlgebra.h"

namespace vl {

TFullQuadMap::TFullQuadMap(const DoubleQuad& source, const DoubleQuad& destination) {
    // Keeps Prepare from replacing the u and v set below with the corners of srcRect_. The base
    // constructor's Reset has just set the flag to true.
    useRect_ = false;
    quad_ = destination;
    DoublePoint low = source[0], high = source[0];
    for (int k = 0; k < 4; ++k) {
        ScanVertex& vertex = vertices_[static_cast<std::size_t>(k)];
        vertex.u = static_cast<float>(source[k].x);
        vertex.v = static_cast<float>(source[k].y);
        low = {std::min(low.x, source[k].x), std::min(low.y, source[k].y)};
        high = {std::max(high.x, source[k].x), std::max(high.y, source[k].y)};
    }
    const IntPoint lowRounded = low.Rounded(), highRounded = high.Rounded();
    // The edges are rounded, not the size: x from 10.4 to 20.6 gives 10 and 21, a width of 11.
    srcRect_ = IntRect{lowRounded.x, lowRounded.y, highRounded.x, highRounded.y}.MovedTo({0, 0});
}

// The eight coefficients of source → destination from the four point
// correspondences, then the adjugate for destination → source.
int TFullQuadMap::Solve() {
    constexpr int kUnknowns = 8;
    double a[kUnknowns * kUnknowns];
    double rhs[kUnknowns];
    for (int i = 0; i < 4; ++i) {
        const ScanVertex& vertex = vertices_[static_cast<std::size_t>(i)];
        const double u = vertex.u, v = vertex.v, x = vertex.sx, y = vertex.sy;
        // x · (g·u + h·v + 1) = a·u + b·v + c made linear in the unknowns, with the ninth
        // coefficient fixed at 1; yRow does the same for y with d, e, f.
        const double xRow[kUnknowns] = {u, v, 1, 0, 0, 0, -x * u, -x * v};
        const double yRow[kUnknowns] = {0, 0, 0, u, v, 1, -y * u, -y * v};
        std::copy(xRow, xRow + kUnknowns, a + i * kUnknowns);
        std::copy(yRow, yRow + kUnknowns, a + (i + 4) * kUnknowns);
        rhs[i] = x;
        rhs[i + 4] = y;
    }
    const double determinant = InvertMatrix8x8(a);

    double h[kUnknowns];
    for (int r = 0; r < kUnknowns; ++r) {
        h[r] = 0;
        for (int c = 0; c < kUnknowns; ++c) h[r] += a[r * kUnknowns + c] * rhs[c];
    }
    const double ha = h[0], hb = h[1], hc = h[2], hd = h[3], he = h[4], hf = h[5], hg = h[6], hh = h[7];
    // Written transposed because points are row vectors. A pure shift by 3 in x (ha = he = 1, hc =
    // 3, the rest 0) gives the last row (-3, 0, 1).
    forward_ = Matrix3x3{{he - hh * hf, hg * hf - hd, hd * hh - hg * he,  //
                          hc * hh - hb, ha - hc * hg, hb * hg - ha * hh,  //
                          hb * hf - hc * he, hc * hd - ha * hf, ha * he - hb * hd}};
    // A parallelogram is also reported as kMapProjective. On a zero determinant a holds no
    // inverse, so forward_ has no meaning.
    return determinant == 0 ? kMapBad : kMapProjective;
}

}  // namespace vl
