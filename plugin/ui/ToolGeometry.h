// Angles, cursors and the selection outline of the tools. Angles are the
// pointer's directions from a piece's centre, measured from +x towards +y (y grows downwards).
#pragma once

#include <cstdint>

#include "geometry/DoublePoint.h"

namespace vl {

// Cursor resources beside the tool table's own.
namespace cursor {
inline constexpr int32_t kPointingHand = 147;  // strip with Select Image
inline constexpr int32_t kClosedHand = 148;    // a thumbnail being dragged
inline constexpr int32_t kZoomIn = 1024;       // magnifier with plus
inline constexpr int32_t kZoomOut = 1023;      // magnifier with minus
inline constexpr int32_t kZoomLimit = 1022;    // plain magnifier
}  // namespace cursor

// The selection outline lies this far outside a piece's bounds: redisplaying
// the bounds grown by it erases the outline.
inline constexpr int32_t kOutlineMargin = 2;

// The angle of v in [0, 2π); 0 for the zero vector.
double PointerAngle(DoublePoint v);

// The pointer angle that makes a rotation drag from startAngle end at a
// multiple of 45 degrees, given the piece's current rotation and the
// pointer's angle.
double SnapRotationTo45(double rotation, double startAngle, double angle);

// The curved double-arrow cursor for the pointer at angle from a piece's
// centre: eight sectors of 45 degrees centred on the axes and diagonals.
int32_t RotateCursorForAngle(double angle);

// The Zoom tool's magnifier at zoom with that many pieces placed: the one of
// the direction a click goes (out while Alt is held), plain where that
// direction has reached its limit or nothing is placed.
int32_t ZoomCursorFor(double zoom, int32_t placed, bool alt);

}  // namespace vl
