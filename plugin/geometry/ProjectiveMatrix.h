// The closed-form projective maps between the unit square, rectangles and
// quadrilaterals, and the 3×3 products they are built from. Matrices act on
// row vectors: (x, y, 1) · M = (X, Y, W), the mapped point is (X / W, Y / W).
// Matrices are defined up to scale, so adjugates serve as inverses. The
// pmap_* routines report trouble as one line on the standard error stream
// and return a map type code.
#pragma once

#include <array>

#include "geometry/DoubleQuad.h"

namespace vl {

// A row-major 3×3 matrix; m[r][c] is row r, column c.
struct Matrix3x3 {
    double a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    constexpr double* operator[](int row) { return a + 3 * row; }
    constexpr const double* operator[](int row) const { return a + 3 * row; }
    constexpr bool operator==(const Matrix3x3&) const = default;
};

// One corner of a scanned quadrilateral, or an interpolated point on it, in
// single precision: the destination position, the homogeneous source point
// (u, v, q) and, in interpolated points only, invQ = 1 / q. The source
// position is (u · invQ, v · invQ).
struct ScanVertex {
    float sx = 0;
    float sy = 0;
    float q = 0;
    float invQ = 0;
    float u = 0;
    float v = 0;
};

using ScanVertices = std::array<ScanVertex, 4>;

// Map type codes returned by the pmap_* routines.
inline constexpr int kMapBad = -1;
inline constexpr int kMapAffine = 0;
inline constexpr int kMapProjective = 1;

// Unit square → quad: corner i of quad is the image of (0,0), (1,0), (1,1),
// (0,1). Returns kMapAffine for a parallelogram, kMapProjective otherwise,
// kMapBad (m untouched) when corners 1, 2 and 3 are collinear.
int pmap_square_quad(const DoubleQuad& quad, Matrix3x3& m);

// quad → rectangle: corner 0 ↦ (uMin, vMin), 1 ↦ (uMax, vMin), 2 ↦ (uMax,
// vMax), 3 ↦ (uMin, vMax). Returns kMapBad for a null rectangle or a bad quad.
int pmap_quad_rect(double uMin, double vMin, double uMax, double vMax, const DoubleQuad& quad, Matrix3x3& qr);

// Destination quadrilateral (sx, sy) → source quadrilateral (u, v) of the
// four vertices.
int pmap_quad_quad(const ScanVertices& vertices, Matrix3x3& st);

// Destination → source of the four vertices: the rectangle form when the
// source is an axis-aligned rectangle (exact float comparisons), the general
// quadrilateral form otherwise.
int pmap_from_vertices(const ScanVertices& vertices, Matrix3x3& st);

// b := the classical adjugate of a (a · b = det(a) · I); returns det(a).
double Adjoint3x3(const Matrix3x3& a, Matrix3x3& b);
// c := a · b. c may not alias a or b.
void Multiply3x3(const Matrix3x3& a, const Matrix3x3& b, Matrix3x3& c);
// q := p · m for the row vector p.
void Transform3x3(const double p[3], const Matrix3x3& m, double q[3]);

}  // namespace vl
