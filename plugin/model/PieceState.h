// Where a piece lies and how it is transformed, as kept by a canvas snapshot.
// The names are the pieces' own texts; a state owns nothing.
#pragma once

#include "geometry/DoubleQuad.h"

namespace vl {

struct PieceState {
    const char* name = nullptr;
    // Name of the piece's warp-to piece; null when it has none.
    const char* warpToName = nullptr;
    double rotation = 0.0;
    double scale = 1.0;
    DoubleQuad corners;
    bool warped = false;
};

// Same pointer, or both non-null and equal byte for byte.
bool SameName(const char* a, const char* b) noexcept;

}  // namespace vl
