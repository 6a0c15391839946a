// Feathering of an upper piece's working raster against a lower piece, by
// rectangles when both are plain rectangles and along the geometric seam of
// their outlines otherwise.
#pragma once

#include <cstdint>

namespace vl {

class TPiece;

// Softens upper's working-raster alpha over width pixels where it overlaps
// lower, which lies below it. Nothing without both working rasters.
void BlendWith(TPiece& upper, const TPiece& lower, int32_t width);

}  // namespace vl
