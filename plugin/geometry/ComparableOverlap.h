// The smallest overlap of two pictures that is worth comparing: narrower or
// lower than this, the common strip is too thin to match or refine on.
#pragma once

#include <cstdint>

#include "geometry/IntRect.h"

namespace vl {

inline constexpr int32_t kMinimumOverlapSide = 6;

constexpr bool IsComparableOverlap(const IntRect& overlap) {
    return overlap.Width() >= kMinimumOverlapSide && overlap.Height() >= kMinimumOverlapSide;
}

}  // namespace vl
