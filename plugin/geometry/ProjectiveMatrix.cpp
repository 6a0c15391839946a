// The standard closed-form construction: the projective map of the unit
// square onto a quadrilateral, composed with a rectangle scaling or with a
// second square map. Adjugates stand in for inverses (the matrices are
// defined up to scale), so nothing is divided by a determinant.
#include "geometry/ProjectiveMatrix.h"

#include <cstdio>

namespace vl {
namespace {

// Below this the quadrilateral counts as a parallelogram (affine map).
constexpr double kAffineTolerance = 1e-13;

void Report(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

// Corner k of the result is vertex order[k], so a caller can start the quadrilateral at another
// vertex without touching the vertices.
DoubleQuad DestinationCorners(const ScanVertices& vertices, const int (&order)[4]) {
    DoubleQuad quad;
    for (int k = 0; k < 4; ++k) {
        const ScanVertex& vertex = vertices[static_cast<std::size_t>(order[k])];
        quad[k] = {vertex.sx, vertex.sy};
    }
    return quad;
}

// Takes u and v as plain source coordinates and ignores q. TQuadMap::Prepare overwrites both with
// homogeneous values after Solve, so this has to run before that.
DoubleQuad SourceCorners(const ScanVertices& vertices) {
    DoubleQuad quad;
    for (int k = 0; k < 4; ++k)
        quad[k] = {vertices[static_cast<std::size_t>(k)].u, vertices[static_cast<std::size_t>(k)].v};
    return quad;
}

}  // namespace

int pmap_square_quad(const DoubleQuad& quad, Matrix3x3& m) {
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    const double px = x0 - x1 + x2 - x3;
    const double py = y0 - y1 + y2 - y3;

    // px and py vanish when the diagonals share a midpoint, x0 + x2 = x1 + x3. The tolerance is
    // absolute, not relative to the size of the quadrilateral.
    if (-kAffineTolerance < px && px < kAffineTolerance && -kAffineTolerance < py && py < kAffineTolerance) {
        m = Matrix3x3{{x1 - x0, y1 - y0, 0, x2 - x1, y2 - y1, 0, x0, y0, 1}};
        return kMapAffine;
    }

    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    // The cross product of the two sides meeting at corner 2, hence zero when corners 1, 2 and 3
    // lie on one line.
    const double del = dx1 * dy2 - dx2 * dy1;
    if (del == 0) {
        Report("pmap_square_quad: bad mapping");
        return kMapBad;
    }
    // g and h are the W terms that bring (1,1) onto corner 2. For (0,0), (2,0), (1,1), (0,1): px =
    // -1, py = 0, del = -1, so g = 0 and h = 1; (1,1) then gives (2, 2, 2), which is the point (1,
    // 1).
    const double g = (px * dy2 - dx2 * py) / del;
    const double h = (dx1 * py - px * dy1) / del;
    m = Matrix3x3{{x1 - x0 + g * x1, y1 - y0 + g * y1, g,  //
                   x3 - x0 + h * x3, y3 - y0 + h * y3, h,  //
                   x0, y0, 1}};
    return kMapProjective;
}

int pmap_quad_rect(double uMin, double vMin, double uMax, double vMax, const DoubleQuad& quad,
                   Matrix3x3& qr) {
    const double du = uMax - uMin;
    const double dv = vMax - vMin;
    if (du == 0 || dv == 0) {
        Report("pmap_quad_rect: null rectangle");
        return kMapBad;
    }
    Matrix3x3 rq;
    const int type = pmap_square_quad(quad, rq);
    if (type == kMapBad) return kMapBad;

    // Rectangle → unit square first: scale rows 0 and 1, then remove the
    // rectangle's origin from the translation row.
    for (int c = 0; c < 3; ++c) {
        rq[0][c] /= du;
        rq[1][c] /= dv;
        // Needs rows 0 and 1 already divided. With uMin = 10 and uMax = 30, u = 30 contributes
        // 30/20 - 10/20 = 1.
        rq[2][c] -= uMin * rq[0][c] + vMin * rq[1][c];
    }
    // rq maps rectangle to quad, so its adjugate maps quad to rectangle. A zero determinant only
    // prints a warning; the type is still returned.
    if (Adjoint3x3(rq, qr) == 0) Report("pmap_quad_rect: warning: determinant=0");
    return type;
}

int pmap_quad_quad(const ScanVertices& vertices, Matrix3x3& st) {
    static constexpr int kInOrder[4] = {0, 1, 2, 3};
    Matrix3x3 ms, sm, mt;
    const int destinationType = pmap_square_quad(DestinationCorners(vertices, kInOrder), ms);
    // If the destination was bad, ms is still the identity it was constructed as, so this call is
    // harmless and the type check below rejects the result.
    if (Adjoint3x3(ms, sm) == 0) Report("pmap_quad_quad: warning: determinant=0");
    const int sourceType = pmap_square_quad(SourceCorners(vertices), mt);
    if (destinationType == kMapBad || sourceType == kMapBad) return kMapBad;
    // Row vectors apply the left factor first: destination to unit square, then unit square to
    // source.
    Multiply3x3(sm, mt, st);
    // With kMapBad excluded the codes are 0 and 1, so the result is projective as soon as either
    // map is.
    return destinationType | sourceType;
}

int pmap_from_vertices(const ScanVertices& v, Matrix3x3& st) {
    static constexpr int kFromTopLeft[4] = {0, 1, 2, 3};
    // Starting at vertex 1 makes the side from corner 0 to corner 1 horizontal in the source, as
    // pmap_quad_rect expects. The bounds may run backwards: source (0,0), (0,5), (8,5), (8,0)
    // passes vMin = 5 and vMax = 0, and dv = -5 works as well.
    static constexpr int kFromTopRight[4] = {1, 2, 3, 0};
    // Edges 0–1 and 2–3 horizontal in the source.
    if (v[0].v == v[1].v && v[2].v == v[3].v && v[1].u == v[2].u && v[3].u == v[0].u)
        return pmap_quad_rect(v[0].u, v[0].v, v[2].u, v[2].v, DestinationCorners(v, kFromTopLeft), st);
    // Edges 0–1 and 2–3 vertical in the source.
    if (v[0].u == v[1].u && v[2].u == v[3].u && v[1].v == v[2].v && v[3].v == v[0].v)
        return pmap_quad_rect(v[1].u, v[1].v, v[3].u, v[3].v, DestinationCorners(v, kFromTopRight), st);
    return pmap_quad_quad(v, st);
}

// The entries are transposed cofactors, and the determinant is row 0 of a times column 0 of b. b
// must not be the same matrix as a, which is read throughout.
double Adjoint3x3(const Matrix3x3& a, Matrix3x3& b) {
    b[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    b[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    b[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    b[0][1] = a[2][1] * a[0][2] - a[2][2] * a[0][1];
    b[1][1] = a[2][2] * a[0][0] - a[2][0] * a[0][2];
    b[2][1] = a[2][0] * a[0][1] - a[2][1] * a[0][0];
    b[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    b[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    b[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    return a[0][0] * b[0][0] + a[0][1] * b[1][0] + a[0][2] * b[2][0];
}

void Multiply3x3(const Matrix3x3& a, const Matrix3x3& b, Matrix3x3& c) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) c[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
}

// Leaves q homogeneous; the caller divides by q[2]. q must not overlap p, whose elements are read
// again for each k.
void Transform3x3(const double p[3], const Matrix3x3& m, double q[3]) {
    for (int k = 0; k < 3; ++k) q[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k];
}

}  // namespace vl
