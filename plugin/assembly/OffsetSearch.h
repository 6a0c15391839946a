// Finding the translation between two pictures of the same size: phase
// correlation proposes a cyclic shift, and the ambiguity of a cyclic shift
// (it may stand for the shift minus or plus the picture size on each axis)
// is resolved by the normalised cross-correlation and the overlap area of
// each candidate. Shifts are displacements which, added to the position of
// the second picture's content, bring it onto the first's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/DoublePoint.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TRaster;

// Whether a transform of length n is fast: n below 2 or free of prime
// factors above 11 (trial division by 2, 3, 4, 5, 7, 11 in turn).
bool IsTransformFriendly(int32_t n);

// The largest sub-rectangle of r with transform-friendly width and height,
// keeping r's centre; an odd shrink takes the extra pixel from the left and
// top sides.
IntRect FftFriendlyRect(const IntRect& r);

struct OffsetCandidate {
    IntPoint shift;
    // Overlap of the two pictures' bounds with the first moved by shift.
    int64_t area = 0;
    // Normalised cross-correlation at shift (not a number when undefined).
    double correlation = 0;
};

// The shifts a cyclic shift s of a width × height surface may stand for:
// two when an axis of s is 0 (that axis stays 0), else four, s first.
// Returns how many were written to out.
int32_t CyclicCandidates(IntPoint s, int32_t width, int32_t height, IntPoint out[4]);

// The index of the candidate to believe: the best correlation, unless that
// candidate is also the one with the least overlap and overlaps less than
// 1/40 of the largest overlap; its correlation is then set to -1 and the
// choice moves to a later candidate only for a correlation above the current
// choice's and above the floor with more than twice the least overlap.
std::size_t ChooseCandidate(OffsetCandidate* candidates, std::size_t count);

// The phase-correlation confidence corrected by the chosen candidate's
// correlation: divided by 10 below the correlation floor, then raised to 50
// when it is below 30 and the correlation is above 0.9.
double AdjustedConfidence(double confidence, double correlation);

// The shift between first and second (same size; four-byte rasters are read
// through their luminance), with the confidence in percent. A correlation
// peak at (0, 0) is taken as it is, without weighing candidates.
IntPoint FindOffset(const TRaster& first, const TRaster& second, double& confidence);

// FindOffset's shift and confidence, with the fraction of a pixel read off
// the correlation peak added (see PhaseCorrelate): the shift to within a few
// tenths of a pixel, for a direct alignment to refine.
DoublePoint FindSubPixelOffset(const TRaster& first, const TRaster& second, double& confidence);

}  // namespace vl
