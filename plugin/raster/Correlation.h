// The parts of phase correlation shared by the complex-raster form and the
// fast form for real pictures: reading the peak off a correlation surface,
// turning it into a shift, and correlating two grey pictures with real-input
// transforms (half the spectrum), which gives the same shift and confidence
// as TComplexRaster::Correlate up to rounding.
#pragma once

#include <cstdint>

#include "geometry/DoublePoint.h"
#include "geometry/IntPoint.h"

namespace vl {

class TRaster;

// Reads the peak of a width × height surface whose value (x, y) is
// surface[(y × width + x) × stride]: the first maximum in row order, then the
// largest value outside the 5 × 5 block around it. Returns the shift the
// peak stands for and sets confidence = 100 − second / peak × 100; a surface
// that is not a number everywhere gives (0, 0) and confidence 0, and one with
// no position outside the block confidence 0.
IntPoint ReadCorrelationPeak(const float* surface, int32_t stride, int32_t width, int32_t height,
                             double& confidence);

// Phase correlation of two one-byte rasters of the same size (their pixels
// only; bounds are ignored), with the result of TComplexRaster::Correlate.
IntPoint PhaseCorrelate(const TRaster& first, const TRaster& second, double& confidence);

// The same shift and confidence, and in fraction the part of a pixel (each
// axis within ±0.5) by which the true displacement differs from the shift:
// the vertex of a parabola through the peak and its two neighbours on that
// axis (the surface wraps around). A peak without a curved neighbourhood
// (not a number, flat, or a surface 1 wide) gives 0 on that axis.
IntPoint PhaseCorrelate(const TRaster& first, const TRaster& second, double& confidence,
                        DoublePoint& fraction);

// The vertex of the parabola through (−1, before), (0, peak), (1, after)
// relative to 0, clamped to ±0.5; 0 when the three do not bend downwards.
double ParabolaVertex(float before, float peak, float after);

}  // namespace vl
