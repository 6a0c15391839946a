// The host's rectangles (top, left, bottom, right) and the plug-in's
// IntRect (left, top, right, bottom) for the same pixels.
#pragma once

#include "VLTypes.h"
#include "geometry/IntRect.h"

namespace vl {

inline IntRect FromHost(const VLHostRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}
inline VLHostRect ToHost(const IntRect& r) {
    return {r.top, r.left, r.bottom, r.right};
}

}  // namespace vl
