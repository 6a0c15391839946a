// The warps the perspective flow measures with. A sampler holds a picture
// and where it counts; a warp carries it through a projective map into a
// target rectangle: each target pixel is the picture bilinearly interpolated
// at the map's source position and rounded to nearest, and it counts where
// every source pixel it takes a share from counts (and the target counts,
// when a target coverage is given).
//
// Source positions are computed for every pixel afresh from the map: each
// row's start in double precision, the way along the row in single. They
// are right to about 1e-4 pixel and never drift. (The warps that draw the
// canvas step the position along a row in single precision, which drifts by
// about a hundredth of a pixel over a few hundred pixels: too much for a
// flow that settles to a hundredth.) Positions within 1/1024 pixel of a
// pixel's column or row are taken as on it, so that a map solved from
// corners on pixel positions reads those pixels alone. Pixels are warped
// eight or four at once where the processor allows, each exactly as alone.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntRect.h"
#include "raster/TMonoRaster.h"

namespace vl {

class TQuadMap;

// What a warp gives, both over the target rectangle.
struct FlowWarp {
    HostPtr<TMonoRaster> picture;   // 0 where coverage is
    HostPtr<TMonoRaster> coverage;  // 255 where picture stands for the source, else 0
};

class TFlowSampler : public THostObject {
public:
    // picture: one byte per pixel, any bounds (a warp needs 2 × 2 pixels to
    // give any). coverage, with the same bounds, is 255 where the picture
    // counts; null when all of it counts. Both are read here only.
    TFlowSampler(const TMonoRaster& picture, const TMonoRaster* coverage);
    TFlowSampler(const TFlowSampler&) = delete;
    TFlowSampler& operator=(const TFlowSampler&) = delete;

    // The picture warped through map (source → target, positions in the
    // frames of the rasters' bounds) over target. targetCoverage, when
    // given, lies over target and is non-zero where the target counts.
    FlowWarp Warp(TQuadMap& map, const IntRect& target, const TMonoRaster* targetCoverage) const;

private:
    IntRect bounds_;
    // Row-major over bounds_: the picture's values, and a large negative
    // value where it does not count.
    HostVector<float> samples_;
};

}  // namespace vl
