// Direct alignment of two grey pictures: the placement of the second in the
// first's frame is refined by Gauss–Newton steps on the pixels of their
// overlap, coarse to fine, until the second's pixels, warped into the
// first's frame, agree with the first's in the least-squares sense. A gain
// and an offset of the grey values are estimated along with the placement,
// so that a change of exposure between two photos does not pull it, and
// residuals far beyond their spread (a passer-by, a moving wave) weigh less
// (Huber weights). It starts from a placement a pixel or two off at the
// coarsest level used and ends within a few hundredths of a pixel on
// pictures that differ by the model alone.
#pragma once

#include <cstdint>

#include "assembly/TGreyPlane.h"
#include "geometry/Homography.h"

namespace vl {

// The freedom a placement has.
enum class PlaneModel {
    kTranslation,  // a shift: snapping, or a piece that must not turn
    kSimilarity,   // turn, scale and shift: Normal mode
    kHomography,   // a projective map: Perspective mode
};

struct AlignmentReport {
    int32_t iterations = 0;
    // Overlap samples at the finest level in the last iteration.
    int64_t samples = 0;
    // Root mean square of the grey residuals there (0 to 255 scale).
    double residual = 0;
};

// Refines mapping, which takes second's local frame into first's (level-0
// pixels), from level startLevel of the pyramids down to finestLevel.
// Under kTranslation only the shift moves, under kSimilarity the map is
// first made a similarity. Coarse levels where the overlap holds too few
// covered samples are passed over until one holds enough. Returns false,
// leaving mapping as it was, when no level or a finer one than the first
// aligned holds enough, or the steps do not settle.
bool AlignDirectly(const GreyPyramid& first, const GreyPyramid& second, PlaneModel model, int32_t startLevel,
                   Homography& mapping, AlignmentReport* report = nullptr, int32_t finestLevel = 0);

}  // namespace vl
