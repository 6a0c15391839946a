// The Gaussian pyramid of a raster: level 0 is the raster, each further
// level the one below smoothed with the 5 × 5 kernel and halved. The system
// builds them with PyramidBorder::kMidGrey.
#pragma once

#include "raster/TBasePyramid.h"

namespace vl {

class TRaster;

class TGaussPyramid : public TBasePyramid<unsigned char> {
public:
    // Builds every level from raster (one or four bytes per pixel, every
    // column stored). The level count starts at the raster's and is lowered
    // until the top level is at least 6 × 6; a raster smaller than that
    // gets level 0 alone.
    TGaussPyramid(const TRaster& raster, PyramidBorder borderMode);

private:
    // Level L from level L − 1, whose border must be filled.
    void Reduce(int32_t level);
};

}  // namespace vl
