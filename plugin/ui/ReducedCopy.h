// Small copies of pieces for the strip's thumbnails and the navigator.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

class TPiece;

// A new piece named like piece whose source image is piece's source image
// mapped onto a rectangle of the given height at the origin, keeping the
// aspect ratio.
HostPtr<TPiece> MakeReducedCopy(const TPiece& piece, int32_t height);

}  // namespace vl
