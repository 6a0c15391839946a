// The reference placement of two overlapping photos for tests and
// benchmarks: a brute-force search of the translation with the highest
// normalised cross-correlation, every offset on copies reduced 8 times,
// then refined level by level up to full size, where the peak is read to a
// fraction of a pixel.
#pragma once

#include "geometry/DoublePoint.h"
#include "geometry/Homography.h"
#include "geometry/IntPoint.h"

namespace vl {
class TRaster;
}

namespace vl::test {

struct ReferenceMatch {
    // The second's top-left corner relative to the first's, at full size.
    IntPoint offset;
    // The same with the correlation peak's fraction of a pixel.
    DoublePoint subPixelOffset;
    // -2 when no placement overlaps enough.
    double correlation = -2;
};

// Weighs only placements whose overlap covers at least 15 % of the smaller
// picture; four-byte pictures are read through their luminance.
ReferenceMatch ReferenceSearch(const TRaster& first, const TRaster& second);

// The point of the second picture that shows what the first shows at
// centre: the first's square patch of side patchSide around centre is
// searched for over the second, every whole offset within radius of where
// the translation (second's top-left in the first's frame) puts it, and the
// best correlation is read to a fraction of a pixel. The local reference
// for a placement that is more than a shift.
DoublePoint MatchPatch(const TRaster& first, const TRaster& second, DoublePoint centre,
                       DoublePoint translation, int32_t patchSide, int32_t radius);

// How far mapping (second's frame into first's) is from the local reference
// at the centre of the overlap it makes: the first's 64-pixel patch there
// found in the second by a search of every offset within 12 pixels of where
// mapping puts it.
double LocalReferenceDistance(const Homography& mapping, const TRaster& first, const TRaster& second);

}  // namespace vl::test
