// The least-squares estimate of the eight-parameter pseudo-perspective flow
// field from raster derivatives (Ex, Ey, Et per pixel of a frame): the
// field moves (x, y) by (q0 x + q1 y + q2 + q6 x² + q7 xy, q3 x + q4 y + q5
// + q6 xy + q7 y²), and q minimises the sum of (Ex u + Ey v + Et)² over the
// counted pixels. Each of its eight regressors is a monomial of the
// position times Ex plus a monomial times Ey, so the normal equations are
// sums of the derivative products times monomials of degree four at most:
// they are gathered along each row first, then across the rows.
//
// Positions are those of the derivatives' 2 × 2 blocks (a half pixel right
// of and below their first pixel), taken from the frame's centre in units
// of half its longer side: every monomial then lies within ±1 and the
// equations are well conditioned at any size. (The field is the same in any
// such units: a change of origin and scale only mixes its terms.)
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoubleQuad.h"

namespace vl {

// One row of derivatives and the coverage rows its pixels' 2 × 2 blocks
// read (this row and the one below).
struct DerivativeRow {
    const int16_t* ex;
    const int16_t* ey;
    const int16_t* et;
    const uint8_t* coverage;
    const uint8_t* coverageBelow;
};

class TFlowNormalEquations {
public:
    // A frame of width × height pixels; rows are read in their first columns
    // pixels (a pixel needs the one to its right).
    TFlowNormalEquations(int32_t width, int32_t height, int32_t columns);
    TFlowNormalEquations(const TFlowNormalEquations&) = delete;
    TFlowNormalEquations& operator=(const TFlowNormalEquations&) = delete;

    // Adds row y: the pixels whose 2 × 2 block of coverage (this row and the
    // one below, from that column) is all 255. The derivatives at (x, y)
    // read that block: a block reaching past the coverage would difference
    // against pixels that are not part of the picture.
    void AddRow(int32_t y, const DerivativeRow& row);
    // AddRow of rows y and y + 1, the same sums in the same order, sooner.
    void AddTwoRows(int32_t y, const DerivativeRow& row, const DerivativeRow& rowBelow);
    // Where the solved field moves the corners of (0, 0, width, height); not
    // finite when the equations are singular (the determinant is not
    // examined).
    DoubleQuad MovedCorners() const;

private:
    // The derivative products the sums are made of.
    enum Product { kExEx, kExEy, kEyEy, kExEt, kEyEt, kProducts };
    static constexpr int kMaxDegree = 4;
    static constexpr int kPowers = kMaxDegree + 1;

    double Along(double at, double size) const;

    int32_t width_;
    int32_t height_;
    int32_t columns_;
    double unit_;
    // Power k of column x's position at k × columns + x.
    HostVector<float> powersOfX_;
    // The sums of product p times x^i y^j.
    double moments_[kProducts][kPowers][kPowers] = {};
};

}  // namespace vl
