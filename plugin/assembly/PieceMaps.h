// The maps between a piece's source frame, where pieces are matched (its
// source raster's local frame: pixel (x, y) covers [x, x + 1) × [y, y + 1),
// at the size the photo was read, whatever the view's zoom), and the canvas,
// where its corners lie. A placement found by matching maps one piece's
// source frame into another's; these turn it into corners and back.
#pragma once

#include "geometry/DoubleQuad.h"
#include "geometry/Homography.h"

namespace vl {

class TPiece;

// The piece's source frame onto the canvas: its source rectangle's corners
// go to the piece's corners.
Homography SourceToCanvas(const TPiece& piece);
// piece's source frame into reference's as the two lie on the canvas now.
Homography LaidOutMapping(const TPiece& reference, const TPiece& piece);
// piece's corners when its source frame maps into reference's by mapping.
DoubleQuad CornersThrough(const TPiece& reference, const TPiece& piece, const Homography& mapping);

}  // namespace vl
